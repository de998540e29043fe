#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ipc/local_endpoint.h"

class QSocketNotifier;

namespace platform::ipc {

// A local endpoint served on the Qt event loop: accepts connections of this user, reads
// one frame from each without ever blocking the thread, and sends back the number the
// handler answers for the frame's text. A connection that sends too much, a malformed
// frame or takes longer than the deadline, and a frame the handler refuses (nullopt),
// is closed without an answer. At most kMaxConnections are read at once; more wait in
// the listen queue. Thread of the object only.
class QtFrameServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<std::optional<std::uint32_t>(const std::u16string& text)>;

    static constexpr std::size_t kMaxConnections = 8;

    // traceName starts the trace lines about refused and slow senders.
    QtFrameServer(std::string traceName, int deadlineMs, Handler handler, QObject* parent = nullptr);
    ~QtFrameServer() override;

    // Opens the endpoint of that name; false with ErrorText() set.
    bool Open(std::string_view name);
    const std::string& ErrorText() const { return m_endpoint.ErrorText(); }
    const LocalEndpoint& Endpoint() const { return m_endpoint; }

private:
    struct Connection;

    void AcceptWaiting();
    void ReadFrom(Connection* connection);
    void Drop(Connection* connection);

    std::string m_traceName;
    int m_deadlineMs;
    Handler m_handler;
    LocalEndpoint m_endpoint;
    QPointer<QSocketNotifier> m_listenNotifier;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

}  // namespace platform::ipc
