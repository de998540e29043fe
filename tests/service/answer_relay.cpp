/*
 * Runs a loopback HTTP server on a free port that sends each POST to /mcg/mcg on to the dev
 * service's port. It answers with the service's status and body, passed through the current
 * rewrite when one is set. The constructor starts the server thread and the destructor stops and
 * joins it. The rewrite is replaced under a mutex, so a test can change it while requests are
 * being served. The free functions are ready-made rewrites that put a prolog in front, add a stray
 * end tag or insert a bare ampersand.
 */
#include "tests/service/answer_relay.h"

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "devservice/testing/dev_service_fixture.h"
#include "platform/codepage/codepage.h"

namespace relaystrip::test {

class AnswerRelay::Impl {
public:
    explicit Impl(int servicePort) : m_servicePort(servicePort) {
        m_server.Post("/mcg/mcg", [this](const httplib::Request& request, httplib::Response& response) {
            Forward(request, response);
        });
        // bind_to_any_port gives a non-positive value on failure; m_port then stays non-positive,
        // no thread starts and Started() reports false.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0) return;
        m_thread = std::thread([this] {
            m_server.listen_after_bind();
            // Set when the listen loop returns, so the wait below also ends if the loop quits
            // before is_running ever turns true.
            m_finished = true;
        });
        // stop() only takes effect once the loop runs, so wait until it does.
        while (!m_server.is_running() && !m_finished) std::this_thread::yield();
    }

    ~Impl() {
        m_server.stop();
        if (m_thread.joinable()) m_thread.join();
    }

    void Forward(const httplib::Request& request, httplib::Response& response) {
        httplib::Client client("127.0.0.1", m_servicePort);
        httplib::Result answer =
            client.Post(request.target.c_str(), request.body, request.get_header_value("Content-Type").c_str());
        // A service that cannot be reached leaves no result, and the relay then answers 502 with
        // an empty body.
        if (!answer) {
            response.status = 502;
            return;
        }
        Rewrite rewrite;
        {
            std::lock_guard lock(m_mutex);
            // Copied under the lock so the rewrite runs outside it and a concurrent SetRewrite
            // cannot replace it mid-call.
            rewrite = m_rewrite;
        }
        response.status = answer->status;
        response.set_content(rewrite ? rewrite(answer->body) : answer->body, "text/xml");
    }

    int m_servicePort;
    int m_port = -1;
    httplib::Server m_server;
    std::thread m_thread;
    std::atomic<bool> m_finished = false;
    std::mutex m_mutex;
    Rewrite m_rewrite;
};

AnswerRelay::AnswerRelay(const devservice::DevServiceFixture& service)
    : m_impl(std::make_unique<Impl>(service.Port())) {}

AnswerRelay::~AnswerRelay() = default;

bool AnswerRelay::Started() const { return m_impl->m_port > 0; }

std::u16string AnswerRelay::ServerValue() const {
    return platform::codepage::Utf8ToUtf16("http://127.0.0.1:" + std::to_string(m_impl->m_port) + "/mcg/mcg");
}

void AnswerRelay::SetRewrite(Rewrite rewrite) {
    std::lock_guard lock(m_impl->m_mutex);
    m_impl->m_rewrite = std::move(rewrite);
}

std::string WithProlog(const std::string& body) {
    return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- answer -->\n<?trace id=\"7\"?>\n\t" + body;
}

std::string WithUnmatchedEndTag(const std::string& body) { return body + "</response>"; }

std::string WithBareAmpersand(const std::string& body) {
    // Finds where the first element name ends: for "<answer failed=...", find('<') is 0, the
    // search starts at 1 and stops at the space at 7, giving "<answer note=\"fish & chips\"
    // failed=...". With no name end found, the ampersand is appended instead.
    const std::size_t nameEnd = body.find_first_of(" />", body.find('<') + 1);
    if (nameEnd == std::string::npos) return body + " & ";
    return body.substr(0, nameEnd) + " note=\"fish & chips\"" + body.substr(nameEnd);
}

}  // namespace relaystrip::test
