#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ipc/qt_frame_server.h"
#include "platform/shell/automation_request.h"

// bandhost's automation endpoint (platform/shell/automation_request.h): accepts
// connections of this user on the local endpoint "bandhost", reads one request frame
// each without blocking the UI thread, and answers with the handler's number. A
// connection that sends too much, a malformed frame or a request that does not parse,
// or that takes too long, is closed without an answer and changes nothing.
namespace bandhost {

class AutomationEndpoint : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<std::uint32_t(const platform::shell::AutomationRequest& request)>;

    // How long one client may take to deliver its request.
    static constexpr int kRequestDeadlineMs = 5000;
    static constexpr std::size_t kMaxConnections = platform::ipc::QtFrameServer::kMaxConnections;

    explicit AutomationEndpoint(Handler handler, QObject* parent = nullptr);

    // False with ErrorText() set when the endpoint cannot be opened.
    bool Open();
    const std::string& ErrorText() const { return m_server.ErrorText(); }
    const platform::ipc::LocalEndpoint& Endpoint() const { return m_server.Endpoint(); }

private:
    Handler m_handler;
    platform::ipc::QtFrameServer m_server;
};

}  // namespace bandhost
