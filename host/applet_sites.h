#pragma once

#include <QString>
#include <QUrl>
#include <optional>
#include <string_view>

// Which sites may hand text and pictures to the toolbar through the page applet without
// asking: the operator's own (a machine setting under bandhost's key) and those the user
// allowed once (remembered per user). Every other site asks first.
namespace bandhost {

// HKLM: bandhost's own key; value kOperatorSitesValue (a string) lists the operator's
// sites, separated by ";" or spaces. Each is "scheme://host[:port]"; a host "*.name"
// stands for name and every name under it, a port "*" for any port, no port for the
// scheme's usual one.
inline constexpr std::u16string_view kHostKey = u"Software\\Orlix-Software\\bandhost";
inline constexpr std::u16string_view kOperatorSitesValue = u"AppletOperatorSites";
// When the value is missing: the operator's domain and the loopback address the demo
// serves its pages from.
inline constexpr std::u16string_view kDefaultOperatorSites =
    u"https://*.corvane.example;http://*.corvane.example;http://127.0.0.1:*";
// HKCU: one DWORD value (1) per site the user allowed, named by its origin.
inline constexpr std::u16string_view kAllowedSitesKey = u"Software\\Orlix-Software\\bandhost\\AppletAllowedSites";

// "scheme://host:port" of an address (port only when it is not the scheme's usual
// one), "file://" for local files; empty for an address that names no site (opaque
// origins such as data: or sandboxed frames).
QString SiteOf(const QUrl& address);
// The same for an origin text as a page reports it ("null" gives empty).
QString SiteOfOrigin(const QString& origin);

// Whether site (as SiteOf gives it) is on the list.
bool SiteListContains(const QString& list, const QString& site);

// The operator's list: the machine setting, or the default when it is missing.
QString OperatorSites();
bool IsOperatorSite(const QString& site);

bool IsRememberedSite(const QString& site);
// False when the hive could not be written (the choice then holds for this run only).
bool RememberSite(const QString& site);

}  // namespace bandhost
