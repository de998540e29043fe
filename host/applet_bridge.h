#pragma once

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "platform/shell/com_ptr.h"
#include "platform/shell/dispatch.h"

namespace bandhost {

class AppletHost;
class BrowserPage;

// Longest text argument a page may pass (the applet itself keeps 10,239 characters).
inline constexpr qsizetype kMaxAppletArgumentLength = 65536;

// The arguments of a page's call as the applet takes them: strings, booleans, whole
// numbers that fit 32 bits and null. Anything else (objects, arrays, fractions, texts
// over kMaxAppletArgumentLength, more than two arguments) gives nothing and the reason.
std::optional<std::vector<platform::shell::Variant>> AppletArguments(const QJsonValue& arguments, QString& problem);

// One page's end of the web channel ("bandhostApplet"): takes the calls its frames'
// bridge scripts make, asks the AppletHost whether the calling site may make them and
// hands the allowed ones to the page's applet object, made on the first call.
class AppletBridge : public QObject {
    Q_OBJECT
public:
    // Calls of one page waiting for the user's answer.
    static constexpr std::size_t kMaxWaitingCalls = 16;

    AppletBridge(AppletHost& host, BrowserPage* page);
    ~AppletBridge() override;

    // From the page's bridge script: origin of the calling frame, method name, arguments.
    Q_INVOKABLE void invoke(const QJsonValue& origin, const QJsonValue& method, const QJsonValue& arguments);

    std::size_t WaitingCalls() const { return m_waiting.size(); }

signals:
    // A site not yet allowed or denied wants to call the applet.
    void PermissionNeeded(const QString& site);
    // A call was refused or failed; text is for the window's status line.
    void CallRefused(const QString& text);

private:
    struct Call {
        QString site;
        std::u16string method;
        std::vector<platform::shell::Variant> arguments;
    };

    void Deliver(Call call);
    void OnSiteDecided(const QString& site, bool allowed);
    void DropWaiting();

    AppletHost& m_host;
    QPointer<BrowserPage> m_page;
    platform::shell::ComPtr<platform::shell::IDispatch> m_applet;
    std::deque<Call> m_waiting;
};

}  // namespace bandhost
