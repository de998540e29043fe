/*
 * Runs one posted closure and keeps any exception it throws from leaving: a standard exception's
 * text is traced, and anything else is traced without one.
 */
#include "platform/ui/ui_dispatcher.h"

#include <exception>
#include <string>

#include "platform/trace/trace.h"

namespace platform::ui {

void RunPostedWork(const std::function<void()>& work) noexcept {
    try {
        work();
    } catch (const std::exception& error) {
        trace::Line(std::string("work posted to the UI thread ended by an exception: ") + error.what());
    } catch (...) {
        trace::Line(std::string_view("work posted to the UI thread ended by an exception"));
    }
}

}  // namespace platform::ui
