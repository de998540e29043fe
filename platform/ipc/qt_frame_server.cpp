/*
 * Serves a LocalEndpoint on the Qt event loop. The listen notifier triggers AcceptWaiting, which
 * takes same-user connections up to kMaxConnections and gives each a FrameReader, a read notifier
 * and a single-shot deadline. ReadFrom drains the socket into the reader; once the frame is
 * complete it calls the handler and may send the answer. Drop ends each connection, whatever the
 * outcome, and lets accepting resume. m_connections owns the connections, and the lambdas hold raw
 * pointers that Drop looks up before acting.
 */
#include "platform/ipc/qt_frame_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/ipc/copy_data_frame.h"
#include "platform/trace/trace.h"

namespace platform::ipc {

struct QtFrameServer::Connection {
    int fd = -1;
    FrameReader reader;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> deadline;

    ~Connection() {
        // The notifier goes before the descriptor it watches is closed.
        notifier.reset();
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

QtFrameServer::QtFrameServer(std::string traceName, int deadlineMs, Handler handler, QObject* parent)
    : QObject(parent), m_traceName(std::move(traceName)), m_deadlineMs(deadlineMs), m_handler(std::move(handler)) {}

QtFrameServer::~QtFrameServer() {
    // Connections go first, then the listen notifier, and only then is the listening socket closed
    // and its file removed.
    m_connections.clear();
    delete m_listenNotifier.data();
    m_endpoint.Close();
}

bool QtFrameServer::Open(std::string_view name) {
    if (!m_endpoint.Open(name)) {
        return false;
    }
    // Parented to the server. The listening socket does not block, so each activation accepts
    // until AcceptSameUser returns -1.
    m_listenNotifier = new QSocketNotifier(m_endpoint.Fd(), QSocketNotifier::Read, this);
    connect(m_listenNotifier, &QSocketNotifier::activated, this, [this] { AcceptWaiting(); });
    return true;
}

void QtFrameServer::AcceptWaiting() {
    while (m_connections.size() < kMaxConnections) {
        const int fd = m_endpoint.AcceptSameUser();
        if (fd < 0) {
            break;
        }
        auto connection = std::make_unique<Connection>();
        Connection* raw = connection.get();
        raw->fd = fd;
        // Unparented: the Connection owns it through unique_ptr.
        raw->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(raw->notifier.get(), &QSocketNotifier::activated, this, [this, raw] { ReadFrom(raw); });
        raw->deadline = std::make_unique<QTimer>();
        raw->deadline->setSingleShot(true);
        connect(raw->deadline.get(), &QTimer::timeout, this, [this, raw] {
            trace::Line(m_traceName + ": sender too slow, connection closed");
            Drop(raw);
        });
        // The deadline counts from the accept and covers the whole frame, not each read.
        raw->deadline->start(m_deadlineMs);
        m_connections.push_back(std::move(connection));
    }
    // With every slot taken, the rest wait in the listen queue until one is free.
    m_listenNotifier->setEnabled(m_connections.size() < kMaxConnections);
}

void QtFrameServer::ReadFrom(Connection* connection) {
    std::uint8_t buffer[4096];
    for (;;) {
        // Reads until the socket would block, so every byte that has arrived is fed before control
        // returns to the loop.
        const ssize_t got = ::recv(connection->fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        // 0 means the sender closed before the frame was complete; any other error also ends the
        // connection.
        if (got <= 0) {
            Drop(connection);
            return;
        }
        const auto state = connection->reader.Feed(buffer, static_cast<std::size_t>(got));
        if (state == FrameReader::State::Refused) {
            trace::Line(m_traceName + " refused: " + connection->reader.RefusalReason());
            Drop(connection);
            return;
        }
        if (state == FrameReader::State::Complete) {
            // Without a handler the answer is 0. A nullopt from the handler sends nothing, and the
            // peer sees only the close.
            const std::optional<std::uint32_t> result = m_handler ? m_handler(connection->reader.Text()) : 0u;
            if (result) {
                // Four bytes always fit an empty socket buffer.
                std::uint8_t answer[kCountBytes];
                PutNumber(*result, answer);
                ::send(connection->fd, answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            // One frame per connection: after the answer the connection is closed.
            Drop(connection);
            return;
        }
    }
}

void QtFrameServer::Drop(Connection* connection) {
    // Returns at once when the connection is already gone, as when its deadline and its read both
    // fire before the first Drop.
    auto found = std::find_if(m_connections.begin(), m_connections.end(),
                              [connection](const auto& held) { return held.get() == connection; });
    if (found == m_connections.end()) {
        return;
    }
    // A notifier may not be deleted inside its own signal; it goes once control is back
    // in the event loop, and its descriptor with it, so that no new connection gets the
    // number while the old notifier still watches it.
    std::unique_ptr<Connection> gone = std::move(*found);
    m_connections.erase(found);
    gone->notifier->setEnabled(false);
    gone->deadline->stop();
    ::shutdown(gone->fd, SHUT_RDWR);
    QSocketNotifier* notifier = gone->notifier.release();
    // The descriptor is set to -1 so that ~Connection leaves it alone; the lambda closes it once
    // the notifier is destroyed.
    connect(notifier, &QObject::destroyed, [fd = std::exchange(gone->fd, -1)] { ::close(fd); });
    notifier->deleteLater();
    // The deadline timer may itself be the sender of the current signal, so it too is deleted
    // later.
    gone->deadline.release()->deleteLater();
    // A slot is free now, so accepting resumes; the QPointer check covers a listen notifier that
    // is already gone.
    if (m_listenNotifier) {
        m_listenNotifier->setEnabled(true);
    }
}

}  // namespace platform::ipc
