#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/composer_view.h"
#include "platform/ui/message_box.h"
#include "platform/ui/prompts.h"
#include "platform/ui/strip_view.h"

// Views as a real toolkit's widgets are: no locks, to be touched on the UI thread only.
// Every call is written to a plain transcript (so a call from another thread is a data
// race that ThreadSanitizer reports) and also counted when it comes from the wrong
// thread (so the normal build notices too). Using one after it is destroyed is a
// use-after-free that AddressSanitizer reports.
namespace relaystrip::test {

class UiThreadCheck {
public:
    explicit UiThreadCheck(std::vector<std::string>& transcript) : m_transcript(transcript) {}

    void Called(std::string line) {
        if (std::this_thread::get_id() != m_uiThread) {
            ++m_wrongThreadCalls;
        }
        m_transcript.push_back(std::move(line));
    }
    template <class T>
    T Answer(std::string line, T value) {
        Called(std::move(line));
        return value;
    }
    int WrongThreadCalls() const { return m_wrongThreadCalls.load(); }

private:
    std::vector<std::string>& m_transcript;
    const std::thread::id m_uiThread = std::this_thread::get_id();
    std::atomic<int> m_wrongThreadCalls{0};
};

class UiThreadStrip final : public platform::ui::StripView {
public:
    UiThreadStrip(std::vector<std::string>& transcript, std::u16string message)
        : m_check(transcript), m_message(std::move(message)) {}
    int WrongThreadCalls() const { return m_check.WrongThreadCalls(); }

    std::u16string MessageText() override { return m_check.Answer("message text", m_message); }
    std::u16string RecipientText() override { return m_check.Answer("recipient text", std::u16string(u"912345678")); }
    void SetSendEnabled(bool enabled) override { m_check.Called(enabled ? "send enabled" : "send disabled"); }
    void SetBusy(bool busy) override { m_check.Called(busy ? "busy" : "not busy"); }
    void EmptyMessageBox() override { m_check.Called("empty message box"); }
    void EmptyRecipientBox() override { m_check.Called("empty recipient box"); }
    void ResetMessageBox() override { m_check.Called("reset message box"); }
    void RefreshRecipientEntries() override { m_check.Called("refresh recipient entries"); }
    void FocusRecipientBox() override { m_check.Called("focus recipient box"); }
    void IgnoreNextEnter() override { m_check.Called("ignore next enter"); }
    void OpenSmsComposer(const std::u16string&, const std::u16string&) override { m_check.Called("open composer"); }

private:
    UiThreadCheck m_check;
    std::u16string m_message;
};

class UiThreadComposer final : public platform::ui::ComposerView {
public:
    explicit UiThreadComposer(std::vector<std::string>& transcript) : m_check(transcript) {}
    int WrongThreadCalls() const { return m_check.WrongThreadCalls(); }

    bool IsVisible() override { return m_check.Answer("visible?", true); }
    std::u16string Text() override { return m_check.Answer("text", std::u16string(u"Ola")); }
    std::u16string Recipients() override { return m_check.Answer("recipients", std::u16string(u"Ana;")); }
    std::u16string Subject() override { return m_check.Answer("subject", std::u16string(u"Ferias")); }
    bool HasPicture() override { return m_check.Answer("picture?", true); }
    void SetRecipients(const std::u16string&) override { m_check.Called("set recipients"); }
    void SetStatusLine(const std::u16string& text) override {
        m_check.Called("status " + std::string(text.begin(), text.end()));
    }
    void SetSendEnabled(bool enabled) override {
        m_check.Called(enabled ? "composer send enabled" : "composer send disabled");
    }
    void FocusRecipients() override { m_check.Called("focus recipients"); }
    void Close() override { m_check.Called("close"); }

private:
    UiThreadCheck m_check;
};

// Boxes answer with a fixed button; prompts confirm and log in as "ana". While a prompt
// is open, whileOpen (when set) runs: a test makes it run the UI queue, as a modal
// dialog's own loop does.
class UiThreadDialogs final : public platform::ui::MessageBoxes, public platform::ui::Prompts {
public:
    explicit UiThreadDialogs(std::vector<std::string>& transcript) : m_check(transcript) {}
    int WrongThreadCalls() const { return m_check.WrongThreadCalls(); }

    std::function<void()> whileOpen;

    platform::ui::Answer Show(const platform::ui::MessageBox& box) override {
        m_check.Called("box " + std::string(box.text.begin(), box.text.end()));
        return platform::ui::Answer::Retry;
    }
    platform::ui::LoginAnswer AskLogin(const platform::ui::LoginRequest&) override {
        m_check.Called("login dialog");
        return {true, u"ana", u"segredo"};
    }
    bool Confirm(platform::ui::Confirmation) override {
        m_check.Called("confirm open");
        if (whileOpen) {
            whileOpen();
        }
        m_check.Called("confirm closed");
        return true;
    }

private:
    UiThreadCheck m_check;
};

}  // namespace relaystrip::test
