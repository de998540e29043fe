/*
 * Implements the command line of a development service. RunCommandLine checks the command word,
 * parses every option against one shared name table, requires --db for every command except
 * make-certificate, and dispatches to one handler per command. Each handler checks its own
 * required options, opens the Store, makes one change or listing, and prints a one-line report to
 * out or a reason to err. serve alone keeps running: a separate thread waits for SIGINT or SIGTERM
 * and stops the server, while the main thread runs it.
 */
#include "devservice/cli.h"

#include <csignal>
#include <ctime>
#include <fstream>
#include <optional>
#include <pthread.h>
#include <thread>

#include "devservice/dev_server.h"
#include "platform/cmdline/option_parser.h"
#include "devservice/service_logic.h"
#include "devservice/store.h"

namespace devservice {

namespace {

// Exit codes: success, a failure while doing the work (such as a store that cannot be opened), and
// a malformed command line. A missing or bad option always gives kUsage.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

using platform::cmdline::Options;

// Every option of every command; a command ignores the ones it has no use for.
const platform::cmdline::OptionNames kOptionNames{
    {"db", "listen", "tls-cert", "tls-key", "files", "country-code", "login", "password", "file", "current",
     "minimum", "url", "timestamp", "fault", "answer", "reason", "cert", "key"},
    {"public", "relay"},
    false};

// "--name value" pairs and bare "--flag"s after the command word.
bool ParseCommandOptions(const std::vector<std::string>& args, Options& options, std::ostream& err) {
    // Parsing starts after the command word, which stays in args[0].
    options = platform::cmdline::ParseOptions(args, kOptionNames, 1);
    switch (options.error) {
        case platform::cmdline::OptionError::None:
            return true;
        case platform::cmdline::OptionError::MissingValue:
            err << "missing value for " << options.errorWord << "\n";
            return false;
        case platform::cmdline::OptionError::UnknownOption:
            err << "unknown option " << options.errorWord << "\n";
            return false;
        // UnexpectedWord leaves the switch, so the message after it is also the fallback for any
        // error value the switch does not name.
        case platform::cmdline::OptionError::UnexpectedWord:
            break;
    }
    err << "unexpected argument: " << options.errorWord << "\n";
    return false;
}

bool Require(const Options& options, std::initializer_list<const char*> names, std::ostream& err) {
    for (const char* name : names) {
        // Stops at the first missing option, so only one is reported per run.
        if (options.Value(name) == nullptr) {
            err << "missing --" << name << "\n";
            return false;
        }
    }
    return true;
}

std::unique_ptr<Store> OpenStore(const Options& options, std::ostream& err) {
    std::string error;
    // Every caller has already required --db, so Value("db") is dereferenced without a check.
    auto store = Store::Open(*options.Value("db"), &error);
    if (!store) err << "cannot open " << *options.Value("db") << ": " << error << "\n";
    return store;
}

std::vector<std::string> SplitFields(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = line.find(separator, start);
        // When no separator remains, npos as the length takes the rest of the line. Example:
        // "a;;b" gives "a", "" and "b", and an empty line gives one empty field.
        fields.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return fields;
}

bool IsLoopback(const std::string& host) {
    // Any host beginning with "127." counts, covering the whole IPv4 loopback block. No name other
    // than localhost is resolved.
    return host == "127.0.0.1" || host == "::1" || host == "localhost" || host.rfind("127.", 0) == 0;
}

std::string TimeText(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // gmtime_r gives UTC to match the Z suffix. The 20-character result fits the 32-byte buffer.
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// Serves until SIGINT or SIGTERM. The signals are taken by a thread of their own, so
// stopping happens outside any signal handler.
int Serve(const Options& options, std::ostream& out, std::ostream& err) {
    // Port 0 leaves the choice of port to the system, and the port actually bound is printed from
    // dev->Port() below.
    const std::string listen = options.ValueOr("listen", "127.0.0.1:0");
    // rfind keeps an IPv6 host's own colons in the host. Example: "[::1]:8080" gives host "[::1]"
    // and port "8080", while ":8080" is rejected by the colon == 0 test.
    const std::size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        err << "--listen wants HOST:PORT\n";
        return kUsage;
    }
    ServerOptions server;
    server.host = listen.substr(0, colon);
    // Brackets are stripped only when both are present with something between them, so "[::1]"
    // becomes "::1", which IsLoopback accepts.
    if (server.host.size() > 2 && server.host.front() == '[' && server.host.back() == ']') {
        server.host = server.host.substr(1, server.host.size() - 2);
    }
    const std::string portText = listen.substr(colon + 1);
    // Only an all-digit text of one to five digits reaches stoi, so stoi cannot throw here.
    // Example: "65536" passes the digit test and is then rejected by the 65535 bound.
    if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(portText) > 65535) {
        err << "bad port: " << portText << "\n";
        return kUsage;
    }
    server.port = std::stoi(portText);
    // A non-loopback host needs --public, so by default the service listens only on this machine.
    if (!IsLoopback(server.host) && !options.Flag("public")) {
        err << "refusing to listen on " << server.host << " without --public\n";
        return kUsage;
    }
    server.tlsCertificate = options.ValueOr("tls-cert", "");
    server.tlsKey = options.ValueOr("tls-key", "");
    // Both TLS files or neither. One without the other is a usage error.
    if (server.tlsCertificate.empty() != server.tlsKey.empty()) {
        err << "--tls-cert and --tls-key go together\n";
        return kUsage;
    }
    server.filesFolder = options.ValueOr("files", "");
    server.countryCode = options.ValueOr("country-code", "+351");

    auto store = OpenStore(options, err);
    if (!store) return kFailed;

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigset_t previous;
    // Any thread started after this point inherits the mask, so SIGINT and SIGTERM stay pending
    // for sigwait instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &signals, &previous);

    std::string error;
    auto dev = DevServer::Create(*store, server, &error);
    if (!dev) {
        // Each exit after the mask change restores the previous mask, here and at the end of
        // Serve.
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        err << error << "\n";
        return kFailed;
    }
    out << "corvane-devservice listening on " << (dev->IsTls() ? "https" : "http") << "://" << server.host << ":"
        << dev->Port() << "/" << std::endl;

    // The waiter captures by reference and is joined before Serve returns, so signals, dev and
    // store outlive it.
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&signals, &signal);
        dev->Stop();
    });
    dev->Run();
    // Run also ends when the listener fails; wake the waiter so it can be joined.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return kOk;
}

int AddAccount(const Options& options, std::istream& in, std::ostream& out, std::ostream& err) {
    if (!Require(options, {"login"}, err)) return kUsage;
    std::string password;
    // A --password on the command line wins. Otherwise the first line of standard input is the
    // password, and an empty line gives an empty password.
    if (const std::string* given = options.Value("password")) {
        password = *given;
    } else if (!std::getline(in, password)) {
        err << "no password given\n";
        return kUsage;
    }
    // Drops a trailing carriage return, so a password from CRLF input does not end in \r.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    auto store = OpenStore(options, err);
    if (!store) return kFailed;
    // The key comes from the login and the country code (default "+351"), the same way in every
    // command. An account added here is found by the other commands only with the same
    // --country-code.
    const std::string key = LoginKey(*options.Value("login"), options.ValueOr("country-code", "+351"));
    if (!store->AddAccount(key, password)) {
        err << "cannot add the account\n";
        return kFailed;
    }
    out << "account " << key << "\n";
    return kOk;
}

int ImportContacts(const Options& options, std::ostream& out, std::ostream& err) {
    if (!Require(options, {"login", "file"}, err)) return kUsage;
    // The file is opened before the store, so an unreadable file fails before the database is
    // opened. Binary mode keeps any \r, which the loop removes itself.
    std::ifstream file(*options.Value("file"), std::ios::binary);
    if (!file) {
        err << "cannot read " << *options.Value("file") << "\n";
        return kFailed;
    }
    auto store = OpenStore(options, err);
    if (!store) return kFailed;
    const std::string key = LoginKey(*options.Value("login"), options.ValueOr("country-code", "+351"));
    if (!store->Account(key)) {
        err << "no account " << key << "\n";
        return kFailed;
    }
    std::string line;
    int lineNumber = 0;
    int imported = 0;
    while (std::getline(file, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines and lines starting with # are skipped.
        if (line.empty() || line.front() == '#') continue;
        const auto fields = SplitFields(line, ';');
        // Exactly six fields are required, so an extra ; inside a name fails the line. The import
        // stops there, and contacts from earlier lines stay stored.
        if (fields.size() != 6) {
            err << "line " << lineNumber << ": want nick;im;given;family;home;work\n";
            return kFailed;
        }
        ContactRecord contact;
        contact.nick = fields[0];
        contact.im = fields[1];
        contact.given = fields[2];
        contact.family = fields[3];
        // Each contact gets one home and one work fixed number, even when that field is empty.
        contact.phones = {{-1, "home:fixed", fields[4]}, {-1, "work:fixed", fields[5]}};
        // A result of zero or below counts as failure.
        if (store->AddContact(key, contact) <= 0) {
            err << "line " << lineNumber << ": cannot store the contact\n";
            return kFailed;
        }
        ++imported;
    }
    out << "imported " << imported << " contacts\n";
    return kOk;
}

int SetVersion(const Options& options, std::ostream& out, std::ostream& err) {
    if (!Require(options, {"current", "minimum", "url"}, err)) return kUsage;
    auto store = OpenStore(options, err);
    if (!store) return kFailed;
    // --timestamp is optional and empty when absent. The other three values were required above.
    store->SetVersionInfo({*options.Value("current"), *options.Value("minimum"), *options.Value("url"),
                           options.ValueOr("timestamp", "")});
    out << "version answer set\n";
    return kOk;
}

int SetFault(const Options& options, std::ostream& out, std::ostream& err) {
    if (!Require(options, {"fault"}, err)) return kUsage;
    // An unknown fault name is a usage error, reported before the store is opened.
    const auto fault = ParseFault(*options.Value("fault"));
    if (!fault) {
        err << "unknown fault " << *options.Value("fault") << "\n";
        return kUsage;
    }
    auto store = OpenStore(options, err);
    if (!store) return kFailed;
    // --relay sets the fault for the video relay only, --login sets it for one account, and with
    // neither it applies to every request.
    if (options.Flag("relay")) {
        if (options.Value("login") != nullptr) {
            err << "--relay and --login cannot be combined: the relay has no accounts\n";
            return kUsage;
        }
        store->SetRelayFault(*fault);
        out << "fault " << FaultName(*fault) << " for the video relay\n";
        return kOk;
    }
    if (const std::string* login = options.Value("login")) {
        const std::string key = LoginKey(*login, options.ValueOr("country-code", "+351"));
        // False means no account has this key.
        if (!store->SetFault(key, *fault)) {
            err << "no account " << key << "\n";
            return kFailed;
        }
        out << "fault " << FaultName(*fault) << " for " << key << "\n";
    } else {
        store->SetGlobalFault(*fault);
        out << "fault " << FaultName(*fault) << " for every request\n";
    }
    return kOk;
}

int SetMmsAnswer(const Options& options, std::ostream& out, std::ostream& err) {
    if (!Require(options, {"login", "answer"}, err)) return kUsage;
    const auto answer = ParseMmsAnswer(*options.Value("answer"));
    if (!answer) {
        err << "unknown answer " << *options.Value("answer") << "\n";
        return kUsage;
    }
    auto store = OpenStore(options, err);
    if (!store) return kFailed;
    const std::string key = LoginKey(*options.Value("login"), options.ValueOr("country-code", "+351"));
    // --reason defaults to "1" when not given.
    if (!store->SetMmsAnswer(key, *answer, options.ValueOr("reason", "1"))) {
        err << "no account " << key << "\n";
        return kFailed;
    }
    out << "MMS answer " << MmsAnswerName(*answer) << " for " << key << "\n";
    return kOk;
}

int ListOutbox(const Options& options, std::ostream& out, std::ostream& err) {
    auto store = OpenStore(options, err);
    if (!store) return kFailed;
    // Lists SMS, then MMS, then video requests, each in the order the store returns them, with
    // times in UTC.
    for (const SmsRecord& sms : store->SmsOutbox()) {
        out << "SMS " << sms.id << " " << TimeText(sms.time) << " account=" << sms.account << " to=" << sms.recipients
            << " text=" << sms.text << "\n";
    }
    for (const MmsRecord& mms : store->MmsOutbox()) {
        out << "MMS " << mms.id << " " << TimeText(mms.time) << " account=" << mms.account << " from=" << mms.from
            << " to=";
        // The comma goes before every recipient but the first, so "a,b,c" has no spaces.
        for (std::size_t i = 0; i < mms.to.size(); ++i) out << (i ? "," : "") << mms.to[i];
        out << " subject=" << mms.subject << "\n";
        for (const MmsPartRecord& part : mms.parts) {
            // Only the size of each part's data is printed, not its contents.
            out << "  part " << part.name << " " << part.contentType << " " << part.data.size() << " bytes\n";
        }
    }
    for (const VideoRequestRecord& video : store->VideoRequests()) {
        out << "VIDEO " << video.id << " " << TimeText(video.time) << " site=" << video.downloadSite
            << " to=" << video.smsRecipient << " url=" << video.videoUrl << "\n";
    }
    return kOk;
}

int MakeCertificate(const Options& options, std::ostream& out, std::ostream& err) {
    if (!Require(options, {"cert", "key"}, err)) return kUsage;
    std::string error;
    // The error text on failure comes from WriteSelfSignedCertificate.
    if (!WriteSelfSignedCertificate(*options.Value("cert"), *options.Value("key"), &error)) {
        err << error << "\n";
        return kFailed;
    }
    out << "certificate " << *options.Value("cert") << "\n";
    return kOk;
}

void Usage(std::ostream& err) {
    err << "usage: corvane-devservice COMMAND --db FILE [options]\n"
           "  serve --listen 127.0.0.1:PORT [--tls-cert F --tls-key F] [--files DIR] [--country-code C] [--public]\n"
           "  add-account --login LOGIN [--password P]\n"
           "  import-contacts --login LOGIN --file BOOK   (nick;im;given;family;home;work per line)\n"
           "  set-version --current V --minimum V --url URL [--timestamp T]\n"
           "  set-fault [--login LOGIN | --relay] --fault none|refuse|500|empty|stall|close|trickle\n"
           "  set-mms-answer --login LOGIN --answer accept|refuse-200|refuse-500 [--reason R]\n"
           "  outbox\n"
           "  make-certificate --cert F --key F   (no --db)\n";
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    // With no arguments the usage goes to err with kUsage. An explicit help request also prints to
    // err but returns kOk.
    if (args.empty() || args[0] == "--help" || args[0] == "help") {
        Usage(err);
        return args.empty() ? kUsage : kOk;
    }
    Options options;
    // Options are parsed before the command is recognised, so a bad option is reported even for an
    // unknown command.
    if (!ParseCommandOptions(args, options, err)) return kUsage;
    const std::string& command = args[0];
    // make-certificate opens no store, so it is dispatched before the --db check.
    if (command == "make-certificate") return MakeCertificate(options, out, err);
    static const char* const kCommands[] = {"serve", "add-account", "import-contacts", "set-version",
                                            "set-fault", "set-mms-answer", "outbox"};
    bool known = false;
    // A command is known only if it equals one of these names exactly.
    for (const char* c : kCommands) known = known || command == c;
    if (!known) {
        err << "unknown command " << command << "\n";
        Usage(err);
        return kUsage;
    }
    if (!Require(options, {"db"}, err)) return kUsage;
    if (command == "serve") return Serve(options, out, err);
    if (command == "add-account") return AddAccount(options, in, out, err);
    if (command == "import-contacts") return ImportContacts(options, out, err);
    if (command == "set-version") return SetVersion(options, out, err);
    if (command == "set-fault") return SetFault(options, out, err);
    if (command == "set-mms-answer") return SetMmsAnswer(options, out, err);
    // outbox is the only command left after the checks above, so it is handled last without a
    // test.
    return ListOutbox(options, out, err);
}

}  // namespace devservice
