/*
 * Implements the recipient box: an editable combo box whose drop-down model shows every entry, and
 * a separate match list window that shows the entries matching the typed text. Text the box sets
 * itself goes through SetTextQuietly under a TextGuard, and the textEdited handler emits TextTyped
 * only while no guard is set. The drop-down takes two steps: showPopup only emits
 * DropDownRequested, and the strip later calls ShowDropDownNow. KeyFilter answers the band's key
 * rule: it steers the match list with Up and Down, and turns a released Enter into SendRequested
 * unless IgnoreNextEnter was set.
 */
#include "toolbar/ac_edit.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>

#include "toolbar/ac_list_wnd.h"

namespace shell = platform::shell;

namespace {
// Process-wide, not per box: while one box holds a guard, every box's ChangingText answers true.
bool g_changingText = false;
}  // namespace

// The previous value is saved and restored by the destructor, so nested guards (SetEntries calling
// SetTextQuietly) keep the flag set until the outermost guard ends.
CACEdit::TextGuard::TextGuard() : m_wasSet(g_changingText) { g_changingText = true; }
CACEdit::TextGuard::~TextGuard() { g_changingText = m_wasSet; }
bool CACEdit::ChangingText() { return g_changingText; }

CACEdit::CACEdit(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    m_dropDownModel = new RecipientMatchModel(this);
    setModel(m_dropDownModel);
    // The match list completes; the combo box's own inline completion would scan every
    // entry on each key and fight it.
    setCompleter(nullptr);
    m_entries = std::make_shared<const RecipientEntries>();
    m_matchList = new CACListWnd(this);
    connect(m_matchList, &CACListWnd::EntryPicked, this, &CACEdit::TakeEntry);

    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!ChangingText()) {
            emit TextTyped(text);
        }
    });
    connect(this, &QComboBox::currentIndexChanged, this, &CACEdit::SelectionChanged);
}

CACEdit::~CACEdit() { delete m_matchList; }

void CACEdit::SetTextQuietly(const QString& text, int caret) {
    TextGuard guard;
    lineEdit()->setText(text);
    // A negative caret means the end, and a caret past the end is clamped: for text "abc", caret 7
    // puts the caret at 3.
    lineEdit()->setCursorPosition(caret < 0 ? text.size() : std::min(caret, static_cast<int>(text.size())));
}

void CACEdit::SetEntries(std::shared_ptr<const RecipientEntries> entries) {
    if (!entries) {
        entries = std::make_shared<const RecipientEntries>();
    }
    // Compares pointers, not contents: the same shared list changes nothing, while an equal but
    // separate list resets the model.
    if (entries == m_entries) {
        return;
    }
    TextGuard guard;
    // setCurrentIndex(-1) clears an editable combo box's text, so the text and the caret are saved
    // first and put back quietly afterwards.
    const QString text = lineEdit()->text();
    const int caret = lineEdit()->cursorPosition();
    m_entries = std::move(entries);
    m_dropDownModel->Show(m_entries, {0, m_entries->Size()});
    setCurrentIndex(-1);
    SetTextQuietly(text, caret);
}

void CACEdit::ClearEntries() {
    SetEntries(nullptr);
    m_matchList->HideList();
}

void CACEdit::ShowMatchesFor(const QString& text) {
    // Match answers a range of the entries; when the range is empty, ShowMatches hides the list.
    m_matchList->ShowMatches(m_entries, m_entries->Match(text.toStdU16String()));
}

void CACEdit::TakeEntry(const QString& entry) {
    SetTextQuietly(entry);
    lineEdit()->setFocus(Qt::OtherFocusReason);
}

void CACEdit::ShowDropDownNow() {
    m_matchList->HideList();
    // Calls the base class directly, because the override only emits DropDownRequested.
    QComboBox::showPopup();
}

void CACEdit::showPopup() { emit DropDownRequested(); }

int CACEdit::KeyFilter(const shell::KeyMessage& key) {
    const std::uint32_t code = key.virtualKey;
    if (key.kind == shell::KeyMessage::Kind::Pressed) {
        // Up and Down steer the match list only while it shows; otherwise they fall through to the
        // dispatch below and reach the combo box.
        if ((code == shell::VK_DOWN || code == shell::VK_UP) && m_matchList->isVisible()) {
            const QString entry = m_matchList->MoveSelection(code == shell::VK_DOWN ? 1 : -1);
            if (!entry.isEmpty()) {
                SetTextQuietly(entry);
            }
            return 0;
        }
        if (code == shell::VK_ESCAPE || code == shell::VK_RETURN) {
            m_matchList->HideList();
            QComboBox::hidePopup();
            return 0;
        }
    } else if (code == shell::VK_RETURN) {
        // IgnoreNextEnter swallows exactly one Enter release, and the flag is cleared here, so the
        // next release sends.
        if (m_ignoreNextEnter) {
            m_ignoreNextEnter = false;
        } else {
            emit SendRequested();
        }
        return 0;
    }
    // Tab, pressed or released, is left to the browser; every other key is sent on to its own
    // target and reported as taken.
    if (code == shell::VK_TAB) {
        return 1;
    }
    if (key.window != nullptr && key.event != nullptr) {
        QCoreApplication::sendEvent(key.window, key.event);
    }
    return 0;
}

void CACEdit::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);  // hands the focus and the caret to the inner edit
    emit FocusGained();
}

void CACEdit::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    // Opening the drop-down moves the focus into it; the box keeps its work.
    if (event->reason() != Qt::PopupFocusReason) {
        m_matchList->HideList();
        emit FocusLost();
    }
}
