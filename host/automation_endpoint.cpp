#include "host/automation_endpoint.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/ipc/copy_data_frame.h"
#include "platform/trace/trace.h"

namespace bandhost {

namespace ipc = platform::ipc;

struct AutomationEndpoint::Connection {
    int fd = -1;
    ipc::FrameReader reader;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> deadline;

    ~Connection() {
        notifier.reset();
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

AutomationEndpoint::AutomationEndpoint(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)) {}

AutomationEndpoint::~AutomationEndpoint() {
    m_connections.clear();
    delete m_listenNotifier.data();
    m_endpoint.Close();
}

bool AutomationEndpoint::Open() {
    if (!m_endpoint.Open(platform::shell::kAutomationEndpointName)) {
        return false;
    }
    m_listenNotifier = new QSocketNotifier(m_endpoint.Fd(), QSocketNotifier::Read, this);
    connect(m_listenNotifier, &QSocketNotifier::activated, this, [this] { AcceptWaiting(); });
    return true;
}

void AutomationEndpoint::AcceptWaiting() {
    while (m_connections.size() < kMaxConnections) {
        const int fd = m_endpoint.AcceptSameUser();
        if (fd < 0) {
            break;
        }
        auto connection = std::make_unique<Connection>();
        Connection* raw = connection.get();
        raw->fd = fd;
        raw->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(raw->notifier.get(), &QSocketNotifier::activated, this, [this, raw] { ReadFrom(raw); });
        raw->deadline = std::make_unique<QTimer>();
        raw->deadline->setSingleShot(true);
        connect(raw->deadline.get(), &QTimer::timeout, this, [this, raw] {
            platform::trace::Line(std::string_view("bandhost: automation request too slow, connection closed"));
            Drop(raw);
        });
        raw->deadline->start(kRequestDeadlineMs);
        m_connections.push_back(std::move(connection));
    }
    // With every slot taken, the rest wait in the listen queue until one is free.
    m_listenNotifier->setEnabled(m_connections.size() < kMaxConnections);
}

void AutomationEndpoint::ReadFrom(Connection* connection) {
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(connection->fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (got <= 0) {
            Drop(connection);
            return;
        }
        const auto state = connection->reader.Feed(buffer, static_cast<std::size_t>(got));
        if (state == ipc::FrameReader::State::Refused) {
            platform::trace::Line("bandhost: automation request refused: " + connection->reader.RefusalReason());
            Drop(connection);
            return;
        }
        if (state == ipc::FrameReader::State::Complete) {
            const auto request = platform::shell::ParseAutomationRequest(connection->reader.Text());
            if (!request) {
                platform::trace::Line(std::string_view("bandhost: automation request refused: not a request"));
                Drop(connection);
                return;
            }
            const std::uint32_t result = m_handler ? m_handler(*request) : 0;
            // Four bytes always fit an empty socket buffer.
            std::uint8_t answer[ipc::kCountBytes];
            ipc::PutNumber(result, answer);
            ::send(connection->fd, answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
            Drop(connection);
            return;
        }
    }
}

void AutomationEndpoint::Drop(Connection* connection) {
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
    connect(notifier, &QObject::destroyed, [fd = std::exchange(gone->fd, -1)] { ::close(fd); });
    notifier->deleteLater();
    gone->deadline.release()->deleteLater();
    if (m_listenNotifier) {
        m_listenNotifier->setEnabled(true);
    }
}

}  // namespace bandhost
