#pragma once

#include <QComboBox>
#include <QPointer>
#include <memory>

#include "contacts/recipient_entries.h"
#include "platform/shell/qt_input_object.h"

class CACListWnd;
class RecipientMatchModel;

// The strip's recipient box: an editable combo box whose entries are the address
// book's labels, in sorted order, with a match list that completes what is typed.
// The strip decides what typing, the drop-down and the loss of focus lead to (log-in
// option, address-book fetch, other strips); the box keeps the entries, the match list,
// the key rule and the ignore-next-Enter flag. UI thread only.
class CACEdit final : public QComboBox {
    Q_OBJECT

public:
    // While set, text changes are the box's own (or the strip's) and not the user's
    // typing. One flag for the whole process.
    class TextGuard {
    public:
        TextGuard();
        ~TextGuard();
        TextGuard(const TextGuard&) = delete;
        TextGuard& operator=(const TextGuard&) = delete;

    private:
        bool m_wasSet;
    };
    static bool ChangingText();

    explicit CACEdit(QWidget* parent);
    ~CACEdit() override;

    // The key rule the band's TranslateAcceleratorIO asks: 0 the box took the key, 1 the
    // browser may process it.
    int KeyFilter(const platform::shell::KeyMessage& key);

    // Replaces the entries; the text and the caret stay as they are.
    void SetEntries(std::shared_ptr<const RecipientEntries> entries);
    void ClearEntries();
    bool HasEntries() const { return m_entries && !m_entries->Empty(); }
    const std::shared_ptr<const RecipientEntries>& Entries() const { return m_entries; }

    // Shows the entries that begin with text (in capitals) in the match list; hides it
    // when none do.
    void ShowMatchesFor(const QString& text);
    CACListWnd* MatchList() const { return m_matchList; }

    // Puts a text into the box without counting it as typed; the caret goes to
    // caret, or to the end when it is negative.
    void SetTextQuietly(const QString& text, int caret = -1);

    void IgnoreNextEnter() { m_ignoreNextEnter = true; }
    bool IgnoringNextEnter() const { return m_ignoreNextEnter; }

    // The drop-down itself, once the strip has prepared the entries.
    void ShowDropDownNow();
    // Asks the strip first (DropDownRequested); it calls ShowDropDownNow.
    void showPopup() override;

signals:
    void FocusGained();
    void FocusLost();
    // The user changed the text (typing, pasting, an input method).
    void TextTyped(const QString& text);
    void SelectionChanged();
    void DropDownRequested();
    // Enter released in the box.
    void SendRequested();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void TakeEntry(const QString& entry);

    std::shared_ptr<const RecipientEntries> m_entries;
    RecipientMatchModel* m_dropDownModel = nullptr;
    CACListWnd* m_matchList = nullptr;  // a top-level window of its own: deleted with the box
    bool m_ignoreNextEnter = false;
};
