/*
 * Turns the calls a page's bridge script makes over the web channel into calls on the page's
 * applet object. invoke checks the calling frame's site, the method name and the arguments, then
 * asks the AppletHost for the site's access. Allowed calls go to Deliver, which makes the applet
 * object on the first call. Calls of an undecided site wait in m_waiting until OnSiteDecided
 * delivers or drops them, and a new page load drops every waiting call.
 */
#include "host/applet_bridge.h"

#include <QJsonArray>
#include <QWebEnginePage>
#include <cmath>
#include <limits>

#include "host/applet_host.h"
#include "host/applet_sites.h"
#include "host/browser_page.h"
#include "platform/trace/trace.h"

namespace bandhost {

namespace com = platform::com;
namespace shell = platform::shell;

namespace {

// The applet's longest method name is far shorter; anything longer is not a name.
constexpr qsizetype kMaxMethodNameLength = 64;
// No method of the applet takes more.
constexpr qsizetype kMaxArguments = 2;

// Copies the UTF-16 code units as they are, text.size() of them: there is no conversion, so a
// surrogate pair stays a pair.
std::u16string ToU16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

void Trace(const QString& text) { platform::trace::Line("bandhost: " + text.toStdString()); }

}  // namespace

// Checks the list first, then each element in order. The first element that does not fit ends the
// conversion with problem set. An empty array is fine and gives no arguments.
std::optional<std::vector<shell::Variant>> AppletArguments(const QJsonValue& arguments, QString& problem) {
    if (!arguments.isArray()) {
        problem = QStringLiteral("the arguments are not a list");
        return std::nullopt;
    }
    const QJsonArray list = arguments.toArray();
    if (list.size() > kMaxArguments) {
        problem = QStringLiteral("too many arguments");
        return std::nullopt;
    }
    std::vector<shell::Variant> converted;
    for (const QJsonValue& argument : list) {
        switch (argument.type()) {
            case QJsonValue::String: {
                const QString text = argument.toString();
                if (text.size() > kMaxAppletArgumentLength) {
                    problem = QStringLiteral("a text argument is too long");
                    return std::nullopt;
                }
                converted.emplace_back(ToU16(text));
                break;
            }
            case QJsonValue::Bool:
                converted.emplace_back(argument.toBool());
                break;
            case QJsonValue::Double: {
                const double number = argument.toDouble();
                // JSON gives every number as a double, so wholeness and range are checked before
                // the cast. For example, 3.0 becomes 3, while 3.5 fails the trunc test, 2147483648
                // fails the upper bound, and NaN fails isfinite.
                if (!std::isfinite(number) || std::trunc(number) != number ||
                    number < std::numeric_limits<std::int32_t>::min() ||
                    number > std::numeric_limits<std::int32_t>::max()) {
                    problem = QStringLiteral("a number argument is not a 32-bit whole number");
                    return std::nullopt;
                }
                converted.emplace_back(static_cast<std::int32_t>(number));
                break;
            }
            case QJsonValue::Null:
                converted.emplace_back(std::monostate{});
                break;
            default:
                problem = QStringLiteral("an argument is an object or a list");
                return std::nullopt;
        }
    }
    return converted;
}

// The page is the bridge's parent, so the bridge goes with the page. Every bridge of this host
// hears every SiteDecided, so an answer given in one window also settles that site's calls waiting
// here.
AppletBridge::AppletBridge(AppletHost& host, BrowserPage* page) : QObject(page), m_host(host), m_page(page) {
    connect(&m_host, &AppletHost::SiteDecided, this, &AppletBridge::OnSiteDecided);
    // Calls of a page the user has left are not delivered once its site is allowed.
    connect(page, &QWebEnginePage::loadStarted, this, &AppletBridge::DropWaiting);
}

AppletBridge::~AppletBridge() = default;

// The checks run in a fixed order, and the first one that fails ends the call. A bad method name
// is only traced; refusals for a missing site or bad arguments also reach the status line through
// CallRefused.
void AppletBridge::invoke(const QJsonValue& origin, const QJsonValue& method, const QJsonValue& arguments) {
    if (!m_page) {
        return;
    }
    // An origin that is not a string counts as having no site.
    const QString site = origin.isString() ? SiteOfOrigin(origin.toString()) : QString();
    if (site.isEmpty()) {
        Trace(QStringLiteral("applet call refused: the calling frame has no site of its own"));
        emit CallRefused(tr("A page without an address of its own tried to use the toolbar; it was refused."));
        return;
    }
    if (!method.isString() || method.toString().isEmpty() || method.toString().size() > kMaxMethodNameLength) {
        Trace(QStringLiteral("applet call from %1 refused: no method name").arg(site));
        return;
    }
    QString problem;
    auto converted = AppletArguments(arguments, problem);
    if (!converted) {
        Trace(QStringLiteral("applet call from %1 refused: %2").arg(site, problem));
        emit CallRefused(tr("%1 called the toolbar with arguments it does not take; the call was refused.").arg(site));
        return;
    }
    // The site stays with the call so that OnSiteDecided can match it to the user's answer.
    Call call{site, ToU16(method.toString()), std::move(*converted)};
    switch (m_host.AccessFor(site)) {
        case AppletHost::Access::Allowed:
            Deliver(std::move(call));
            return;
        case AppletHost::Access::Denied:
            Trace(QStringLiteral("applet call from %1 refused: the user denied the site").arg(site));
            emit CallRefused(tr("%1 may not hand anything to the toolbar (you denied it).").arg(site));
            return;
        case AppletHost::Access::Ask:
            // Each queued call emits PermissionNeeded. With 16 calls already waiting, the next one
            // is refused and only traced.
            if (m_waiting.size() >= kMaxWaitingCalls) {
                Trace(QStringLiteral("applet call from %1 refused: too many calls wait for the user").arg(site));
                return;
            }
            m_waiting.push_back(std::move(call));
            emit PermissionNeeded(site);
            return;
    }
}

// Keeps the applet object in m_applet for the page's later calls. A failed creation leaves
// m_applet null, so the next call tries again. The callback runs with the call's outcome and
// reports only failures.
void AppletBridge::Deliver(Call call) {
    if (!m_applet) {
        std::string error;
        m_applet = m_host.CreateApplet(error);
        if (!m_applet) {
            Trace(QString::fromStdString(error));
            emit CallRefused(tr("The page asked for the toolbar, but its page applet is not installed properly."));
            return;
        }
    }
    // The site is copied before the call's arguments are moved, because the callback still needs
    // it.
    const QString site = call.site;
    const bool queued = m_host.Call(m_applet, call.method, std::move(call.arguments), this,
                                    [this, site](com::HRESULT result) {
                                        if (com::Failed(result)) {
                                            // The code is printed as eight lowercase hex digits,
                                            // so 5 reads 00000005.
                                            Trace(QStringLiteral("applet call from %1 failed: 0x%2")
                                                      .arg(site)
                                                      .arg(static_cast<quint32>(result), 8, 16, QLatin1Char('0')));
                                            emit CallRefused(tr("%1 called the toolbar in a way it does not take; "
                                                                "the call was refused.")
                                                                 .arg(site));
                                        }
                                    });
    // Call gives false when the host does not take the call; the page then gets no status message.
    if (!queued) {
        Trace(QStringLiteral("applet call from %1 dropped: too many calls waiting").arg(site));
    }
}

// m_waiting is swapped out first, so the loop can put other sites' calls back while it walks the
// old list, and they keep their order. The decided site's calls are delivered in arrival order
// when allowed, and dropped silently when denied.
void AppletBridge::OnSiteDecided(const QString& site, bool allowed) {
    std::deque<Call> waiting;
    waiting.swap(m_waiting);
    for (Call& call : waiting) {
        if (call.site != site) {
            m_waiting.push_back(std::move(call));
        } else if (allowed) {
            Deliver(std::move(call));
        }
    }
}

// Clears the waiting calls of every site on each new load; calls already delivered are not
// affected.
void AppletBridge::DropWaiting() { m_waiting.clear(); }

}  // namespace bandhost
