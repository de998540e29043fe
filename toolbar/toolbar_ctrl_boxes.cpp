// The strip's side of its two boxes: building them, the counter, mirroring their texts
// into the other strips, the log-in option's rules for the recipient box and its
// address-book fetch, and the key rule that chooses which box answers.
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "config/user_settings.h"
#include "service/login_session.h"
#include "toolbar/ac_list_wnd.h"
#include "toolbar/module_context.h"
#include "toolbar/strip_commands.h"
#include "toolbar/strip_dialogs.h"
#include "toolbar/toolbar_ctrl.h"

using namespace toolbar;
namespace shell = platform::shell;

namespace {

// One point size for both branches of CounterFont, so the counter keeps its size whichever family
// is found.
constexpr double kCounterPointSize = 8.2;
// Height of the editor OpenSmsTextPopup places at the message box's top-left corner; its width
// follows the box.
constexpr int kPopupEditorHeight = 150;

// A label's text as a control's name: "Text:" names the box "Text".
QString NameFromLabel(const QString& label) {
    // Every trailing colon is chopped after trimming, so "Text::" also gives "Text"; a space
    // between two colons stops the loop, and the final trim removes it.
    QString name = label.trimmed();
    while (name.endsWith(QLatin1Char(':'))) {
        name.chop(1);
    }
    return name.trimmed();
}

// Tahoma where the desktop has it, the desktop's own font otherwise, at the counter's size.
QFont CounterFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(kCounterPointSize);
    // QFontInfo reports the family actually matched, so a missing Tahoma shows as a different
    // name; the application font is then used, with the size applied again because it carries its
    // own.
    if (QFontInfo(font).family() != QStringLiteral("Tahoma")) {
        font = QApplication::font();
        font.setPointSizeF(kCounterPointSize);
    }
    return font;
}

}  // namespace

void CKBToolBarCtrl::MakeBoxes() {
    AccountContext account = m_module.Account();

    // m_textLabel is used below for the buddy, and m_recipientLabel likewise, so both labels must
    // exist before MakeBoxes runs.
    m_messageBox = new CKBEdit(account.texts, this);
    m_messageBox->setObjectName(QStringLiteral("messageBox"));
    m_messageBox->setAccessibleName(NameFromLabel(Text(u"CorvaneToolbar.text.label")));
    m_messageBox->setAccessibleDescription(Text(u"CorvaneToolbar.text.inputbox"));
    m_messageBox->setToolTip(Text(u"CorvaneToolbar.text.inputbox"));
    m_textLabel->setBuddy(m_messageBox);

    // The counter starts from the box's current counter text; CounterChanged keeps the text and
    // the accessible name in step afterwards, so the announced value is always the shown one.
    m_counter = new QLabel(m_messageBox->CounterText(), this);
    m_counter->setObjectName(QStringLiteral("counter"));
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // "12/160(1)" reads the same whatever the direction of the text around it.
    m_counter->setLayoutDirection(Qt::LeftToRight);
    m_counter->setTextFormat(Qt::PlainText);
    m_counter->setFont(CounterFont());
    // Announced as what it says; the description tells what it counts.
    m_counter->setAccessibleName(m_messageBox->CounterText());
    m_counter->setAccessibleDescription(NameFromLabel(Text(u"CorvaneToolbar.text.label")));
    m_counter->setToolTip(Text(u"CorvaneToolbar.text.inputbox"));
    connect(m_messageBox, &CKBEdit::CounterChanged, this, [this](const QString& counter) {
        m_counter->setText(counter);
        m_counter->setAccessibleName(counter);
    });
    // Both boxes report gaining focus to the band, so the host learns that the strip holds the
    // keyboard.
    connect(m_messageBox, &CKBEdit::FocusGained, this, [this] { m_band.FocusGained(); });
    // Leaving the message box pushes its state to every other strip through RefreshMessageBox.
    connect(m_messageBox, &CKBEdit::FocusLost, this, [this] {
        RefreshMessageBox();
        update();
    });
    connect(m_messageBox, &CKBEdit::TabPressed, this, &CKBToolBarCtrl::FocusRecipientBox);
    connect(m_messageBox, &CKBEdit::PopupEditorRequested, this, &CKBToolBarCtrl::OpenSmsTextPopup);

    m_recipientBox = new CACEdit(this);
    m_recipientBox->setObjectName(QStringLiteral("recipientBox"));
    m_recipientBox->setWindowTitle(QStringLiteral("Contacts"));
    m_recipientBox->setAccessibleName(NameFromLabel(Text(u"CorvaneToolbar.to.label")));
    m_recipientBox->setAccessibleDescription(Text(u"CorvaneToolbar.contacts.button"));
    m_recipientBox->setToolTip(Text(u"CorvaneToolbar.to.label"));
    // The combo, its inner edit and its match list take one accessible name, so every part
    // announces the same box.
    m_recipientBox->lineEdit()->setObjectName(QStringLiteral("recipientEdit"));
    m_recipientBox->lineEdit()->setAccessibleName(m_recipientBox->accessibleName());
    m_recipientBox->MatchList()->setAccessibleName(m_recipientBox->accessibleName());
    m_recipientLabel->setBuddy(m_recipientBox);
    connect(m_recipientBox, &CACEdit::FocusGained, this, [this] { m_band.FocusGained(); });
    connect(m_recipientBox, &CACEdit::FocusLost, this, &CKBToolBarCtrl::RecipientFocusLost);
    connect(m_recipientBox, &CACEdit::SelectionChanged, this, &CKBToolBarCtrl::ApplyCallButtonRule);
    connect(m_recipientBox, &CACEdit::TextTyped, this, &CKBToolBarCtrl::RecipientTyped);
    connect(m_recipientBox, &CACEdit::DropDownRequested, this, &CKBToolBarCtrl::RecipientDropDown);
    // Enter in the recipient box sends through the same command path as the send button.
    connect(m_recipientBox, &CACEdit::SendRequested, this, [this] { RunCommand(kCmdSendSms); });
}

// --- The message box ---------------------------------------------------------------

void CKBToolBarCtrl::SetMessageTyped(const QString& text) { m_messageBox->ShowTyped(text); }

void CKBToolBarCtrl::RefreshMessageBox() {
    // The box settles its own state first, so the other strips copy a settled placeholder or typed
    // text; each strip is then repainted.
    m_messageBox->RefreshOwn();
    for (CKBToolBarCtrl* other : m_module.LiveStrips()) {
        if (other == this) {
            continue;
        }
        if (m_messageBox->IsPlaceholder()) {
            other->m_messageBox->ShowPlaceholder();
        } else {
            other->m_messageBox->ShowTyped(m_messageBox->text());
        }
        other->update();
    }
    update();
}

void CKBToolBarCtrl::OpenSmsTextPopup(const QString& text) {
    // Global position of the box, its width, kPopupEditorHeight tall: a 200-wide box at screen
    // (300,40) gives a 200x150 rectangle at (300,40).
    const QRect placement(m_messageBox->mapToGlobal(QPoint(0, 0)), QSize(m_messageBox->width(), kPopupEditorHeight));
    m_dialogs->OpenSmsTextPopup(m_band, placement, text.toStdU16String());
}

// --- The recipient box -------------------------------------------------------------

void CKBToolBarCtrl::RecipientListFiller() {
    // Filling from the shared entries counts as logged in: the session flag is set before the
    // entries go in.
    m_module.Account().session.SetLoggedIn(true);
    m_recipientBox->SetEntries(SharedRecipientEntries());
}

void CKBToolBarCtrl::RecipientTyped(const QString& typed) {
    CACEdit::TextGuard guard;
    ApplyCallButtonRule();
    AccountContext account = m_module.Account();
    const int option = account.settings.LoginOption();
    QLineEdit* edit = m_recipientBox->lineEdit();
    // The caret is saved first and restored last, so whatever clearing and matching do to the
    // edit, typing continues at the same place.
    const int caret = edit->cursorPosition();
    // A typing fetch starts only when not logged in, under option 2, with no fetch running and the
    // pause allowing it; being logged in instead lifts the pause.
    if (account.session.IsLoggedIn()) {
        m_module.FetchPause().Lift();  // logged in since the last failure: the service is worth asking again
    } else if (option == 2 && !m_fetchRunning && m_module.FetchPause().TypingMayFetch()) {
        StartTypingFetch();
    }
    // Under option 1 the entries are cleared on every keystroke before matching, so no address
    // book stays in the box between keystrokes.
    if (option == 1) {
        m_recipientBox->ClearEntries();
    }
    m_recipientBox->ShowMatchesFor(typed);
    edit->setCursorPosition(caret);
}

void CKBToolBarCtrl::StartTypingFetch() {
    // The address book is fetched beside the user's typing: the box keeps its text, its
    // focus and its keys, and the strip stays usable. Its entries arrive when they come.
    m_fetchRunning = true;
    m_fetchBesideTyping = true;
    // The guarded pointer lets the callback notice that the strip was destroyed before the fetch
    // returned; it then does nothing.
    QPointer<CKBToolBarCtrl> self(this);
    auto done = [self](RecipientFetchResult result) {
        if (!self) {
            return;
        }
        self->m_fetchRunning = false;
        self->m_fetchBesideTyping = false;
        // Any result other than 1 is a failure and starts the pause, so typing does not fetch
        // again until it ends or a log-in lifts it.
        if (result.result != 1) {
            self->m_module.FetchPause().Start();  // said once by the fetch; not again for a while
            return;
        }
        self->m_module.FetchPause().Lift();
        CACEdit& box = *self->m_recipientBox;
        // Entries go in only if the box is still empty and the session logged in, so a list filled
        // meanwhile is not overwritten.
        if (!box.HasEntries() && self->m_module.Account().session.IsLoggedIn()) {
            box.SetEntries(result.entries);
        }
        // Matches are refreshed only while the user is still in the box, so a late result opens no
        // list elsewhere.
        if (box.lineEdit()->hasFocus()) {
            CACEdit::TextGuard guard;
            box.ShowMatchesFor(box.currentText());
        }
    };
    // When the fetch cannot be started, done runs at once with a default result, so the running
    // flags are cleared either way.
    if (!m_commands->FetchRecipientContacts(done)) {
        done(RecipientFetchResult{});
    }
}

void CKBToolBarCtrl::RecipientDropDown() {
    // The arrow does nothing while any fetch runs, including one that typing started.
    if (m_fetchRunning) {
        return;
    }
    AccountContext account = m_module.Account();
    const int option = account.settings.LoginOption();
    bool hasEntries = m_recipientBox->HasEntries();
    // Option 1 forces a fresh fetch on every drop-down: the session is marked logged out and the
    // entries present are ignored.
    if (option == 1) {
        account.session.SetLoggedIn(false);
        hasEntries = false;
    }
    const QString text = m_recipientBox->currentText();
    QPointer<CKBToolBarCtrl> self(this);
    // Runs once the list is ready, at once or after the fetch; it restores focus and the captured
    // text, hides the old match list, re-enables the box unless locked, and opens the drop-down
    // only if entries exist. Option 1 logs out again so the next use asks again.
    auto finish = [self, option, text](bool) {
        if (!self) {
            return;
        }
        if (option == 1) {
            self->m_module.Account().session.SetLoggedIn(false);
        }
        CACEdit& box = *self->m_recipientBox;
        box.lineEdit()->setFocus(Qt::OtherFocusReason);
        box.SetTextQuietly(text);
        box.MatchList()->HideList();
        box.setEnabled(!self->m_locked);
        if (box.HasEntries()) {
            box.ShowDropDownNow();
        }
    };
    // Entries already present or a logged-in session need no fetch.
    if (hasEntries || account.session.IsLoggedIn()) {
        RecipientListFiller();
        finish(true);
        return;
    }
    // Clearing first lets the fetch's callback find the box empty and install the fetched entries.
    m_recipientBox->ClearEntries();
    StartRecipientFetch(finish);
}

void CKBToolBarCtrl::StartRecipientFetch(std::function<void(bool gotList)> after) {
    if (m_fetchRunning) {
        return;
    }
    m_fetchRunning = true;  // first: disabling the box takes its focus, which is no loss of the user's
    // Busy disables every button and both boxes until the callback calls SetBusy(false).
    SetBusy(true);
    QPointer<CKBToolBarCtrl> self(this);
    auto done = [self, after](RecipientFetchResult result) {
        if (!self) {
            return;
        }
        // Fetched entries replace nothing: they go in only on success, into an empty box, with the
        // session logged in.
        if (result.result == 1 && !self->m_recipientBox->HasEntries() &&
            self->m_module.Account().session.IsLoggedIn()) {
            self->m_recipientBox->SetEntries(result.entries);
        }
        // Cleared before after runs, so after and anything it triggers see no fetch running.
        self->m_fetchRunning = false;
        if (result.result == 1) {
            self->m_module.FetchPause().Lift();
        }
        self->SetBusy(false);
        // after learns only whether result was 1; a failed drop-down fetch does not start the
        // typing pause, unlike a typing fetch.
        after(result.result == 1);
    };
    if (!m_commands->FetchRecipientContacts(done)) {
        done(RecipientFetchResult{});
    }
}

void CKBToolBarCtrl::RecipientFocusLost() {
    // A blocking fetch or a busy strip disables the box, which takes its focus; that loss is
    // ignored so text and entries survive. A typing fetch disables nothing, so a real loss still
    // counts.
    if ((m_fetchRunning && !m_fetchBesideTyping) || m_busy) {
        return;  // the strip went busy under the user; the box gets its text and focus back
    }
    m_recipientBox->MatchList()->HideList();
    const bool promptEveryUse = m_module.Account().settings.LoginOption() == 1;
    const QString text = m_recipientBox->currentText();
    // Only non-empty text is copied to the other strips, so leaving an empty box does not wipe
    // theirs.
    if (!text.isEmpty()) {
        for (CKBToolBarCtrl* other : m_module.LiveStrips()) {
            if (other != this) {
                other->m_recipientBox->SetTextQuietly(text);
                other->update();
            }
        }
    }
    if (promptEveryUse) {
        m_recipientBox->ClearEntries();  // the text stays
    }
    update();
}

void CKBToolBarCtrl::ShowFetchText(const std::u16string& text) {
    if (m_fetchBesideTyping) {
        return;  // the box holds what the user is typing
    }
    m_recipientBox->SetTextQuietly(QString::fromStdU16String(text));
}

// --- What the flows see (platform::ui::StripView) -----------------------------------

std::u16string CKBToolBarCtrl::MessageText() { return m_messageBox ? m_messageBox->text().toStdU16String() : u""; }

std::u16string CKBToolBarCtrl::RecipientText() {
    return m_recipientBox ? m_recipientBox->currentText().toStdU16String() : u"";
}

void CKBToolBarCtrl::SetSendEnabled(bool enabled) {
    // Index 2 is the button this method drives; a locked strip keeps it disabled whatever the flow
    // asks.
    if (m_buttons[2] != nullptr && !m_locked) {
        m_buttons[2]->setEnabled(enabled);
    }
}

void CKBToolBarCtrl::SetBusy(bool busy) {
    // Recorded before anything is disabled, so RecipientFocusLost, run when disabling takes focus,
    // already sees the strip busy.
    m_busy = busy;
    if (busy) {
        for (QToolButton* button : m_buttons) {
            if (button != nullptr) {
                button->setEnabled(false);
            }
        }
        m_messageBox->setEnabled(false);
        m_recipientBox->setEnabled(false);
        return;
    }
    // A locked strip stays fully disabled after the busy spell ends.
    if (m_locked) {
        return;
    }
    // Unlike the boxes, the buttons are not enabled directly; ApplyLook is run again for them.
    ApplyLook();
    m_messageBox->setEnabled(true);
    m_recipientBox->setEnabled(true);
}

void CKBToolBarCtrl::EmptyMessageBox() { m_messageBox->EmptyBox(); }

void CKBToolBarCtrl::EmptyRecipientBox() { m_recipientBox->SetTextQuietly(QString()); }

void CKBToolBarCtrl::ResetMessageBox() { RefreshMessageBox(); }

void CKBToolBarCtrl::RefreshRecipientEntries() {
    // After a send: the entries follow the address book the send's log-in step left.
    if (m_module.Account().session.IsLoggedIn()) {
        // Without a log-in the entries are left as they are.
        m_recipientBox->SetEntries(SharedRecipientEntries());
    }
}

void CKBToolBarCtrl::FocusRecipientBox() {
    // A hidden box takes no focus, so Tab from the message box then does nothing.
    if (m_recipientBox != nullptr && m_recipientBox->isVisible()) {
        m_recipientBox->lineEdit()->setFocus(Qt::TabFocusReason);
    }
}

void CKBToolBarCtrl::IgnoreNextEnter() { m_recipientBox->IgnoreNextEnter(); }


// --- Keys ----------------------------------------------------------------------------

bool CKBToolBarCtrl::HasFocusInBoxes() const {
    const QWidget* focus = QApplication::focusWidget();
    // Focus may sit on the combo or on its inner edit; both count as the recipient box.
    return focus != nullptr && (focus == m_messageBox || focus == m_recipientBox || focus == m_recipientBox->lineEdit());
}

int CKBToolBarCtrl::KeyFilter(const shell::KeyMessage& key) {
    // The key message's own window is preferred; the application's focus widget is used only when
    // the message names none.
    const QWidget* focus = key.window != nullptr ? key.window : QApplication::focusWidget();
    if (focus != nullptr && (focus == m_recipientBox || focus == m_recipientBox->lineEdit())) {
        return m_recipientBox->KeyFilter(key);
    }
    if (focus != m_messageBox) {
        return 1;  // a button or the logo: the browser and Qt's own focus chain handle it
    }
    // Only the message box is left here, and it decides for itself whether the key is taken.
    return m_messageBox->KeyFilter(key);
}
