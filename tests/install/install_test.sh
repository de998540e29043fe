#!/usr/bin/env bash
# Installs this build into a staged root, registers the modules there as the package's
# postinst does, runs the installed programs as an unprivileged user against a dev
# service, and unregisters and removes it all again.
#
#   install_test.sh BUILD_FOLDER SOURCE_FOLDER
#
# The run as a user: uid/gid 65534 through setpriv (no account is made), with a home in
# the staged root. That user may read the machine hive but not write it, so whatever the
# toolbar writes under HKLM lands in the user's virtual store.
set -uo pipefail

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the install test needs root (to own the machine hive and run a second user)"
  exit 77
fi
if ! command -v setpriv >/dev/null; then
  echo "SKIP: setpriv (util-linux) is not installed"
  exit 77
fi

passed=0
failed=0
check() {  # check NAME COMMAND...
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok - $name"
  else
    failed=$((failed + 1))
    echo "FAIL - $name"
  fi
}
contains() { grep -qF -- "$2" <<<"$1"; }
lacks() { ! grep -qiF -- "$2" <<<"$1"; }

work=$(mktemp -d)
service_pid=""
cleanup() {
  [ -z "$service_pid" ] || kill "$service_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
stage=$work/root
usr=$stage/usr
export ORLIX_MACHINE_HIVE=$stage/var/lib/orlix-software/machine-registry.db
# The sanitizer build's leak report at exit is not what these runs are for.
export ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0

# Root's view of the machine hive: with a user hive of its own (root may write the
# machine hive, so no virtual store is involved).
root_reg() { ORLIX_USER_HIVE=$work/root-user.db "$usr/bin/orlix-reg" "$@"; }

echo "# install into $stage"
if ! DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL - cmake --install"
  exit 1
fi
for file in bin/bandhost bin/bandopener bin/hiveload bin/orlix-reg bin/orlix-regmodule bin/relaystrip-cli \
  bin/relaystrip-browser bin/relaystrip-tel lib/relaystrip/relaystrip-registration \
  lib/relaystrip/plugins/librelaystrip.so lib/relaystrip/plugins/libfennick.so \
  share/relaystrip/languages/pt_PT.lang share/relaystrip/languages/en_UK.lang share/relaystrip/user-settings.rgs \
  share/applications/example.corvane.Relaystrip.desktop share/applications/example.corvane.Relaystrip.Call.desktop \
  share/metainfo/example.corvane.Relaystrip.metainfo.xml \
  share/icons/hicolor/scalable/apps/example.corvane.Relaystrip.svg; do
  check "installed $file" test -s "$usr/$file"
done
for program in bin/bandhost bin/relaystrip-cli bin/relaystrip-browser bin/relaystrip-tel lib/relaystrip/relaystrip-registration; do
  check "$program is executable" test -x "$usr/$program"
done

call_entry=$(cat "$usr/share/applications/example.corvane.Relaystrip.Call.desktop")
check "the call entry handles tel:" contains "$call_entry" "MimeType=x-scheme-handler/tel;"
check "the call entry starts an installed program" test -x "$usr/bin/$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' <<<"$call_entry")"
browser_entry=$(cat "$usr/share/applications/example.corvane.Relaystrip.desktop")
check "the browser entry starts an installed program" test -x "$usr/bin/$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' <<<"$browser_entry")"
if command -v desktop-file-validate >/dev/null; then
  for entry in "$usr"/share/applications/*.desktop; do
    check "desktop-file-validate $(basename "$entry")" desktop-file-validate "$entry"
  done
else
  echo "# desktop-file-validate not installed: the entries' syntax is not validated"
fi
if command -v appstreamcli >/dev/null; then
  check "appstreamcli validate" appstreamcli validate --no-net "$usr/share/metainfo/example.corvane.Relaystrip.metainfo.xml"
else
  echo "# appstreamcli not installed: the metainfo is not validated"
fi

echo "# register as root"
check "registration succeeds" "$usr/lib/relaystrip/relaystrip-registration" register
band='{669695BC-A811-4A9D-8CDF-BA8C795F261C}'
applet='{AE6D587F-AA1D-462A-BB67-ADF36B479E84}'
check "the band's module is the installed one" \
  contains "$(root_reg query "HKCR\\CLSID\\$band\\InprocServer32")" "/usr/lib/relaystrip/plugins/librelaystrip.so"
check "the applet's module is the installed one" \
  contains "$(root_reg query "HKCR\\CLSID\\$applet\\InprocServer32")" "/usr/lib/relaystrip/plugins/libfennick.so"
check "the band is listed as a toolbar" \
  contains "$(root_reg query 'HKLM\Software\Microsoft\Internet Explorer\Toolbar')" "$band"
check "the machine hive is root's and readable by all" \
  test "$(stat -c '%U %a' "$ORLIX_MACHINE_HIVE")" = "root 644"

# The stand-in softphone: records its argument and its working folder.
softphone=$stage/opt/softphone
mkdir -p "$softphone" "$work/calls"
chmod 777 "$work/calls"
cat >"$softphone/Calloria.exe" <<SOFTPHONE
#!/bin/sh
printf '%s\n' "\$*" >"$work/calls/args"
pwd >"$work/calls/folder"
SOFTPHONE
chmod 755 "$softphone/Calloria.exe"
root_reg add 'HKLM\SOFTWARE\Orlix-Software\Calloria' /v Path /d "$softphone/" /f >/dev/null

echo "# the dev service with an account and its address book"
db=$work/service/devservice.db
mkdir -m 700 "$work/service"
login=912345678@sms.corvane.example
"$build/bin/corvane-devservice" add-account --db "$db" --login "$login" --password demo-password >/dev/null
"$build/bin/corvane-devservice" import-contacts --db "$db" --login "$login" \
  --file "$source/resources/demo/address_book.txt" >/dev/null
"$build/bin/corvane-devservice" serve --db "$db" --listen 127.0.0.1:0 >"$work/service/out" 2>&1 &
service_pid=$!
address=""
for _ in $(seq 200); do
  address=$(sed -n 's/.*listening on \(http[^ ]*\)$/\1/p' "$work/service/out")
  [ -n "$address" ] && break
  kill -0 "$service_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$address" ]; then
  cat "$work/service/out"
  echo "FAIL - the dev service did not start"
  exit 1
fi

echo "# as the unprivileged user 65534"
home=$work/home
mkdir -p "$home/run"
cp "$source/resources/demo/numbers.html" "$work/numbers.html"
chmod 644 "$work/numbers.html"
chown -R 65534:65534 "$home"
chmod 700 "$home" "$home/run"
as_user() {
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" ORLIX_MACHINE_HIVE="$ORLIX_MACHINE_HIVE" \
    LANG=pt_PT.UTF-8 QT_QPA_PLATFORM=offscreen ASAN_OPTIONS="$ASAN_OPTIONS" "$@"
}
user_reg() { as_user "$usr/bin/orlix-reg" "$@"; }
settings='HKCU\SOFTWARE\Orlix-Software\Relaystrip'
common='HKLM\SOFTWARE\Orlix-Software\Common'

check "the desktop entry's program starts bandhost" as_user "$usr/bin/relaystrip-browser" --help >/dev/null
first_run=$(user_reg query "$settings")
check "its first run wrote the installation folder" contains "$first_run" "/usr/share/relaystrip/"
check "its first run chose the language of the locale" contains "$first_run" "Portuguese"
user_reg add "$settings" /v Server /d "${address}mcg/mcg" /f >/dev/null
user_reg add "$settings" /v LoginOption /d 2 /f >/dev/null

check "the user logs in" as_user sh -c "echo demo-password | '$usr/bin/relaystrip-cli' login --user 912345678 --password-stdin >/dev/null"
check "the saved password stays in the user's own hive" \
  contains "$(user_reg query "$settings" /v Password)" "Password"
check "the user's hive is the user's alone" \
  test "$(stat -c '%u %a' "$home/.config/orlix-software/user-registry.db")" = "65534 600"
# The operator's start-up profile keeps credential sharing off, so the toolbar publishes
# no token here; what a program of this user (the softphone) writes into the sharing key
# goes to the user's virtual store, and the machine hive stays as root left it.
check "the user may write the sharing key" user_reg add "$common" /v running /d dp /f
check "the user reads it back" contains "$(user_reg query "$common" /v running)" "dp"
check "it went to the user's virtual store" \
  contains "$(user_reg query 'HKCU\Software\Classes\VirtualStore\MACHINE\SOFTWARE\Orlix-Software\Common' /v running)" "dp"
check "the machine hive itself was not written" lacks "$(root_reg query "$common" 2>&1)" "running"

picture=$home/bandhost.png
as_user env RELAYSTRIP_DEBUG=1 "$usr/bin/bandhost" --screenshot "$picture" "file://$work/numbers.html" \
  >"$work/bandhost.out" 2>&1
status=$?
check "bandhost runs the page and saves its window" test "$status" -eq 0 -a -s "$picture"
check "bandhost loaded the band without complaint" lacks "$(cat "$work/bandhost.out")" "band {"
# Each strip opens its page-message endpoint in the user's runtime folder.
check "the window showed the strip" test -d "$home/run/relaystrip/Fennick2_Caption"

# tel: addresses from other programs reach the softphone, with the shared log-in.
check "a tel: address starts the softphone" as_user "$usr/bin/relaystrip-tel" 'tel:+351%20912-000-111;phone-context=x'
check "the softphone gets the number" \
  grep -qx "tel://+351912000111@sms.corvane.example" "$work/calls/args"
check "the softphone runs in its folder" test "$(cat "$work/calls/folder" 2>/dev/null)" = "${softphone}"
rm -f "$work/calls/args"
as_user "$usr/bin/relaystrip-tel" 'tel:;$(touch /tmp/x)' >/dev/null 2>&1
check "an address without a number is refused" test $? -eq 2 -a ! -e "$work/calls/args"
as_user "$usr/bin/relaystrip-tel" 'https://example.invalid/' >/dev/null 2>&1
check "an address of another scheme is refused" test $? -eq 2 -a ! -e "$work/calls/args"

echo "# unregister and remove as root"
check "unregistration succeeds" "$usr/lib/relaystrip/relaystrip-registration" unregister
root_reg delete 'HKLM\SOFTWARE\Orlix-Software\Calloria' /f >/dev/null
left=$( (root_reg export HKCR -; root_reg export HKLM -) 2>&1)
for name in "$band" "$applet" '{3277CD27-4001-4EF8-9D96-C6CA745AC2F9}' '{1EE221BD-A327-4635-A182-936A1D43A836}' \
  REVoz FennickActiveX Relaystrip librelaystrip libfennick; do
  check "no key or value of $name is left" lacks "$left" "$name"
done
# The manifest names the files as installed, without the staging root.
sed "s|^|$stage|" "$build/install_manifest.txt" | xargs -d '\n' rm -f
check "every installed file is gone" test -z "$(find "$usr" -type f)"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
