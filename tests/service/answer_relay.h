#pragma once

#include <functional>
#include <memory>
#include <string>

namespace devservice {
class DevServiceFixture;
}

namespace relaystrip::test {

// A loopback relay in front of a dev service that hands every answer back rewritten
// (a declaration put in front, the text broken). The dev service still decides each
// request, stores the message, refuses or fails; only the bytes of its answer change on
// the way back, so the toolbar meets answers the dev service itself never writes.
class AnswerRelay {
public:
    using Rewrite = std::function<std::string(const std::string& body)>;

    explicit AnswerRelay(const devservice::DevServiceFixture& service);  // listens at once
    ~AnswerRelay();
    AnswerRelay(const AnswerRelay&) = delete;
    AnswerRelay& operator=(const AnswerRelay&) = delete;

    bool Started() const;
    // The Server value that sends the toolbar through the relay.
    std::u16string ServerValue() const;
    // Answers pass unchanged until a rewrite is set.
    void SetRewrite(Rewrite rewrite);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

// Rewrites the tests share: what a service may put before the root element, and two
// ways a text stops being XML.
std::string WithProlog(const std::string& body);  // byte-order mark, declaration, comment, instruction
std::string WithUnmatchedEndTag(const std::string& body);
std::string WithBareAmpersand(const std::string& body);

}  // namespace relaystrip::test
