#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ipc/local_endpoint.h"

class QSocketNotifier;
class QTimer;

// A strip's endpoint for the page's message (see platform/ipc): accepts connections of
// this user, reads one frame each without ever blocking the UI thread, answers TRUE as
// soon as the frame is whole and then hands the text on. A connection that sends too
// much, sends a malformed frame or takes too long is closed without an answer.
class CPageMessageEndpoint : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const std::u16string& text)>;

    // How long one sender may take to deliver its frame.
    static constexpr int kFrameDeadlineMs = 5000;
    // Connections read at the same time; more wait in the listen queue.
    static constexpr std::size_t kMaxConnections = 8;

    CPageMessageEndpoint(Handler handler, QObject* parent = nullptr);
    ~CPageMessageEndpoint() override;

    // Opens the endpoint named by the strip's window text; false with ErrorText() set.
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
