#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/text_table.h"
#include "messaging/sms_dispatch.h"
#include "platform/codepage/codepage.h"
#include "platform/tasks/task_runner.h"
#include "tests/support/recording_ui.h"

namespace relaystrip::test {

// The test's own runner for quick-send workers, and the outcomes the flows reported,
// split by where they ended: on a worker (the send ran) or on the test's thread.
// Declare it after everything the flows use, so that it joins its workers first.
class Workers {
public:
    platform::tasks::TaskRunner runner;

    std::function<void(SendReport)> Recorder() {
        return [this, caller = std::this_thread::get_id()](SendReport report) {
            std::lock_guard lock(m_mutex);
            (std::this_thread::get_id() == caller ? m_onCaller : m_onWorker).push_back(std::move(report));
        };
    }
    // Waits for every worker, then answers how many quick sends ran on one so far.
    std::size_t Ran() {
        runner.WaitIdle();
        std::lock_guard lock(m_mutex);
        return m_onWorker.size();
    }
    std::vector<SendReport> Reports() {
        runner.WaitIdle();
        std::lock_guard lock(m_mutex);
        std::vector<SendReport> all = m_onCaller;
        all.insert(all.end(), m_onWorker.begin(), m_onWorker.end());
        return all;
    }

private:
    std::mutex m_mutex;
    std::vector<SendReport> m_onWorker;
    std::vector<SendReport> m_onCaller;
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
