#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "config/text_table.h"
#include "messaging/sms_dispatch.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/recording_ui.h"

namespace relaystrip::test {

// Starts each quick-send worker on a thread of its own when the test asks, and waits
// for it, so the flow runs off the calling thread and the test sees it finish.
class Workers {
public:
    ~Workers() { Run(); }
    WorkerStarter Starter() {
        return [this](std::function<void()> work) { m_pending.push_back(std::move(work)); };
    }
    std::size_t Pending() const { return m_pending.size(); }
    void Run() {
        std::vector<std::function<void()>> pending;
        pending.swap(m_pending);
        for (auto& work : pending) {
            std::thread(std::move(work)).join();
        }
    }

private:
    std::vector<std::function<void()>> m_pending;
};

inline std::string Utf8Text(std::u16string_view key) {
    return platform::codepage::Utf16ToUtf8(TextTable::Instance().Get(key));
}

inline std::string BoxLine(std::string_view icon, std::u16string_view captionKey, std::string_view text) {
    return "box " + std::string(icon) + ": " + Utf8Text(captionKey) + " | " + std::string(text);
}

inline std::string BoxLine(std::string_view icon, std::u16string_view captionKey, std::u16string_view textKey) {
    return BoxLine(icon, captionKey, Utf8Text(textKey));
}

inline std::string ConnectionBoxLine() {
    return BoxLine("error", u"application.name", u"CorvaneToolbar.sendSMS.connectionError.caption");
}

// n distinct mobile numbers, each followed by ";".
inline std::u16string NumberList(int n) {
    std::u16string list;
    for (int i = 0; i < n; ++i) {
        std::u16string digits = platform::codepage::Utf8ToUtf16(std::to_string(913000000 + i));
        list += digits + u";";
    }
    return list;
}

}  // namespace relaystrip::test
