#include "band/page_message_endpoint.h"

#include <utility>

#include "platform/ipc/copy_data_frame.h"

CPageMessageEndpoint::CPageMessageEndpoint(Handler handler, QObject* parent)
    : QObject(parent),
      m_handler(std::move(handler)),
      m_server("Page message", kFrameDeadlineMs, [this](const std::u16string& text) {
          // The answer goes before the handler runs: the sender never waits for the
          // log-in step.
          QMetaObject::invokeMethod(
              this,
              [this, text] {
                  if (m_handler) {
                      m_handler(text);
                  }
              },
              Qt::QueuedConnection);
          return std::optional<std::uint32_t>(platform::ipc::kAnswerTrue);
      }) {}

bool CPageMessageEndpoint::Open() { return m_server.Open(platform::ipc::kStripWindowText); }
