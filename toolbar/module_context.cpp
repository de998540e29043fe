/*
 * Implements the pause that stops typing-driven address-book fetches after a failure, together
 * with the module context's strip list and dialogs. The pause keeps only its start time:
 * TypingMayFetch answers false until kLength has passed on the chosen clock, then clears the
 * start. Strips are held through QPointer, so destroyed ones read as null and are skipped.
 */
#include "toolbar/module_context.h"

#include <algorithm>

#include "toolbar/strip_dialogs.h"
#include "toolbar/toolbar_ctrl.h"

void RecipientFetchPause::SetClock(Clock clock) {
    m_clock = std::move(clock);
    // Times taken on another clock cannot be compared with the new one, so a new clock also ends
    // any pause.
    m_since.reset();
}

std::chrono::steady_clock::time_point RecipientFetchPause::Now() const {
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

void RecipientFetchPause::Start() { m_since = Now(); }

bool RecipientFetchPause::TypingMayFetch() {
    // For a pause started at 100 s, a check at 130 s answers false; a check at 160 s answers true
    // and clears the start, so later checks pass without a new Start.
    if (m_since && Now() - *m_since < kLength) {
        return false;
    }
    m_since.reset();
    return true;
}

ModuleContext::ModuleContext(TextTable& texts, AccountSource account, AddressBookCheck& addressBook,
                             platform::tasks::TaskRunner& runner, std::shared_ptr<platform::ui::UiDispatcher> ui)
    : m_texts(texts),
      m_account(std::move(account)),
      m_addressBook(addressBook),
      m_runner(runner),
      m_ui(std::move(ui)),
      m_settingWrites(runner, "strip setting writes"),
      m_dialogs(std::make_shared<TracingStripDialogs>()) {}

ModuleContext::~ModuleContext() = default;

bool ModuleContext::AddStrip(CKBToolBarCtrl* strip) {
    // Pruning happens only here; LiveStrips also skips null entries.
    std::erase_if(m_strips, [](const QPointer<CKBToolBarCtrl>& entry) { return entry.isNull(); });
    m_strips.emplace_back(strip);
    // exchange answers the old flag, so only the first strip ever added gets true, even after it
    // has gone.
    return !std::exchange(m_hadStrip, true);
}

std::vector<CKBToolBarCtrl*> ModuleContext::LiveStrips() const {
    std::vector<CKBToolBarCtrl*> live;
    for (const auto& entry : m_strips) {
        if (!entry.isNull() && entry->Built()) {
            live.push_back(entry.data());
        }
    }
    return live;
}

std::shared_ptr<StripDialogs> ModuleContext::Dialogs() const { return m_dialogs; }

void ModuleContext::SetDialogs(std::shared_ptr<StripDialogs> dialogs) {
    // A null argument brings back a fresh TracingStripDialogs, so Dialogs never answers null.
    m_dialogs = dialogs ? std::move(dialogs) : std::make_shared<TracingStripDialogs>();
}
