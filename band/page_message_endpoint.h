#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "platform/ipc/qt_frame_server.h"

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
    static constexpr std::size_t kMaxConnections = platform::ipc::QtFrameServer::kMaxConnections;

    CPageMessageEndpoint(Handler handler, QObject* parent = nullptr);

    // Opens the endpoint named by the strip's window text; false with ErrorText() set.
    bool Open();
    const std::string& ErrorText() const { return m_server.ErrorText(); }
    const platform::ipc::LocalEndpoint& Endpoint() const { return m_server.Endpoint(); }

private:
    Handler m_handler;
    platform::ipc::QtFrameServer m_server;
};
