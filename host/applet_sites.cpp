#include "host/applet_sites.h"

#include <QRegularExpression>
#include <QStringList>

#include "platform/registry/registry.h"

namespace bandhost {

namespace reg = platform::registry;

namespace {

// Copies the UTF-16 code units as they stand, with no conversion, into the form the registry calls
// take.
std::u16string ToU16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

QString FromU16(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// One parsed list entry. For a "file" rule only the scheme is used, since any local file matches
// it.
struct SiteRule {
    QString scheme;
    QString host;      // without the "*." of a wildcard
    bool subdomains = false;
    int port = -1;     // -1: the scheme's usual port
    bool anyPort = false;
};

std::optional<SiteRule> ParseRule(const QString& text) {
    const qsizetype schemeEnd = text.indexOf(QStringLiteral("://"));
    // A result of 0 means the entry starts with "://" and names no scheme; -1 means there is no
    // "://" at all.
    if (schemeEnd <= 0) {
        return std::nullopt;
    }
    SiteRule rule;
    rule.scheme = text.left(schemeEnd).toLower();
    QString rest = text.mid(schemeEnd + 3);
    if (rest.endsWith(QLatin1Char('/'))) {
        rest.chop(1);
    }
    if (rule.scheme == QStringLiteral("file")) {
        return rest.isEmpty() ? std::optional(rule) : std::nullopt;
    }
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    // The last colon separates a port unless the text ends in "]". In that case it is a bracketed
    // IPv6 host whose colons belong to the address, such as "[::1]".
    if (colon >= 0 && !rest.endsWith(QLatin1Char(']'))) {
        const QString port = rest.mid(colon + 1);
        rest = rest.left(colon);
        if (port == QStringLiteral("*")) {
            rule.anyPort = true;
        } else {
            bool ok = false;
            // toInt fails on empty text, so "host:" is rejected, as is any port outside 1..65535.
            rule.port = port.toInt(&ok);
            if (!ok || rule.port <= 0 || rule.port > 65535) {
                return std::nullopt;
            }
        }
    }
    // Only a leading "*." is a wildcard; any "*" left in the host rejects the rule below.
    if (rest.startsWith(QStringLiteral("*."))) {
        rule.subdomains = true;
        rest = rest.mid(2);
    }
    rule.host = rest.toLower();
    if (rule.host.isEmpty() || rule.host.contains(QLatin1Char('*')) || rule.host.contains(QLatin1Char('/'))) {
        return std::nullopt;
    }
    return rule;
}

bool RuleMatches(const SiteRule& rule, const QUrl& site) {
    if (site.scheme() != rule.scheme) {
        return false;
    }
    if (rule.scheme == QStringLiteral("file")) {
        return true;
    }
    const QString host = site.host();
    const bool hostMatches =
        host == rule.host || (rule.subdomains && host.endsWith(QLatin1Char('.') + rule.host));
    if (!hostMatches) {
        return false;
    }
    return rule.anyPort || site.port(-1) == rule.port;
}

}  // namespace

QString SiteOf(const QUrl& address) {
    if (!address.isValid() || address.isRelative()) {
        return {};
    }
    const QString scheme = address.scheme().toLower();
    if (scheme == QStringLiteral("file")) {
        return QStringLiteral("file://");
    }
    if ((scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) || address.host().isEmpty()) {
        return {};
    }
    QUrl site;
    site.setScheme(scheme);
    site.setHost(address.host());
    const int usual = scheme == QStringLiteral("https") ? 443 : 80;
    // port(usual) gives usual when no port is written, so an explicit usual port and no port give
    // the same text.
    if (address.port(usual) != usual) {
        site.setPort(address.port());
    }
    return site.toString(QUrl::FullyEncoded);
}

QString SiteOfOrigin(const QString& origin) {
    if (origin == QStringLiteral("file://")) {
        return origin;
    }
    const QUrl url(origin, QUrl::StrictMode);
    // An origin is a scheme, a host and a port, nothing more.
    if (!url.path().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
        return {};
    }
    return SiteOf(url);
}

bool SiteListContains(const QString& list, const QString& site) {
    if (site.isEmpty()) {
        return false;
    }
    const QUrl siteUrl = site == QStringLiteral("file://") ? QUrl(QStringLiteral("file:///")) : QUrl(site);
    static const QRegularExpression kSeparators(QStringLiteral("[;\\s]+"));
    for (const QString& entry : list.split(kSeparators, Qt::SkipEmptyParts)) {
        const auto rule = ParseRule(entry);
        if (rule && RuleMatches(*rule, siteUrl)) {
            return true;
        }
    }
    return false;
}

// Any read failure gives the default list. A value that exists but is not a string gives an empty
// list, so then no site is the operator's.
QString OperatorSites() {
    reg::Value value;
    if (reg::GetValue(reg::Root::LocalMachine, kHostKey, kOperatorSitesValue, value) != reg::kSuccess) {
        return FromU16(kDefaultOperatorSites);
    }
    return FromU16(value.AsString().value_or(std::u16string()));
}

bool IsOperatorSite(const QString& site) { return SiteListContains(OperatorSites(), site); }

// Only a DWORD of exactly 1 counts as remembered; any other number or type, or a failed read, does
// not.
bool IsRememberedSite(const QString& site) {
    if (site.isEmpty()) {
        return false;
    }
    reg::Value value;
    return reg::GetValue(reg::Root::CurrentUser, kAllowedSitesKey, ToU16(site), value) == reg::kSuccess &&
           value.AsDword().value_or(0) == 1;
}

// The key is created first and then the site's value is set to 1; failure of either step returns
// false. An empty site is never stored.
bool RememberSite(const QString& site) {
    return !site.isEmpty() && reg::CreateKey(reg::Root::CurrentUser, kAllowedSitesKey) == reg::kSuccess &&
           reg::SetValue(reg::Root::CurrentUser, kAllowedSitesKey, ToU16(site), reg::Value::Dword(1)) ==
               reg::kSuccess;
}

}  // namespace bandhost
