/*
 * Wraps a frame server that hands each received request text to the handler once it parses as an
 * automation request. Text that does not parse is traced and gets no answer. With no handler set,
 * a parsed request is answered with 0.
 */
#include "host/automation_endpoint.h"

#include <utility>

#include "platform/trace/trace.h"

namespace bandhost {

AutomationEndpoint::AutomationEndpoint(Handler handler, QObject* parent)
    : QObject(parent),
      m_handler(std::move(handler)),
      m_server("bandhost: automation request", kRequestDeadlineMs,
               [this](const std::u16string& text) -> std::optional<std::uint32_t> {
                   const auto request = platform::shell::ParseAutomationRequest(text);
                   if (!request) {
                       platform::trace::Line(std::string_view("bandhost: automation request refused: not a request"));
                       return std::nullopt;
                   }
                   return m_handler ? m_handler(*request) : 0u;
               }) {}

bool AutomationEndpoint::Open() { return m_server.Open(platform::shell::kAutomationEndpointName); }

}  // namespace bandhost
