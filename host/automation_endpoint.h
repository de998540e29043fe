#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ipc/local_endpoint.h"
#include "platform/shell/automation_request.h"

class QSocketNotifier;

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

    static constexpr int kRequestDeadlineMs = 5000;
    static constexpr std::size_t kMaxConnections = 8;

    explicit AutomationEndpoint(Handler handler, QObject* parent = nullptr);
    ~AutomationEndpoint() override;

    // False with ErrorText() set when the endpoint cannot be opened.
    bool Open();
    const std::string& ErrorText() const { return m_endpoint.ErrorText(); }
    const platform::ipc::LocalEndpoint& Endpoint() const { return m_endpoint; }

private:
    struct Connection;

    void AcceptWaiting();
    void ReadFrom(Connection* connection);
    void Drop(Connection* connection);

    Handler m_handler;
    platform::ipc::LocalEndpoint m_endpoint;
    QPointer<QSocketNotifier> m_listenNotifier;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

}  // namespace bandhost
