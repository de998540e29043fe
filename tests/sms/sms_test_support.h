#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/text_table.h"
#include "devservice/testing/dev_service_fixture.h"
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

// A loopback port nothing listens on: one the system handed out and that was closed
// again at once, so a connection to it is refused.
inline int ClosedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// The ways a send can fail to reach the service, each set up by its own step: the
// Server value a send then uses and the faults of the dev service.
struct UnreachableService {
    const char* name;
    std::function<std::u16string(devservice::DevServiceFixture& service)> server;
};

inline std::vector<UnreachableService> UnreachableServices(const std::string& account) {
    return {
        {"connection refused on a closed loopback port",
         [](devservice::DevServiceFixture&) {
             return platform::codepage::Utf8ToUtf16("http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) +
                                                    "/mcg/mcg");
         }},
        {"a host name that does not resolve",
         [](devservice::DevServiceFixture&) { return std::u16string(u"http://relaystrip-service.invalid/mcg/mcg"); }},
        {"a service that never answers",
         [account](devservice::DevServiceFixture& service) {
             TextTable::Instance().Set(u"Toolbar.timeout", u"300");
             service.SetFault(account, devservice::Fault::Stall);
             return service.BaseUrl16();
         }},
        {"a connection closed without an answer",
         [account](devservice::DevServiceFixture& service) {
             service.SetFault(account, devservice::Fault::CloseConnection);
             return service.BaseUrl16();
         }},
    };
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
