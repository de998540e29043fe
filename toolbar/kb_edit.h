#pragma once

#include <QLineEdit>
#include <QString>

#include "platform/shell/qt_input_object.h"

class TextTable;

// The strip's message box: a one-line SMS text with a placeholder while empty and a
// live character counter. It also decides which keys the browser may keep while it has
// the focus. UI thread only.
//
// The placeholder is the box's real text (the quick send reads it and treats it as an
// empty message), drawn in the desktop's disabled-text colour; typed text is black on
// white. The counter follows the committed text: typed keys, pasted text, input methods
// (a pre-edit text counts once it is committed) and assistive tools that set the text
// alike. Only the box's own placeholder is not a message.
class CKBEdit final : public QLineEdit {
    Q_OBJECT

public:
    // The process-wide length from which gaining the focus under the pointer opens the
    // pop-up editor; each opening sets it to the length of the text handed over.
    static constexpr int kInitialPopupThreshold = 255;
    static int PopupThreshold();
    static void SetPopupThreshold(int length);

    // Reads the placeholder, the text limit and the scrolling switch from texts.
    CKBEdit(TextTable& texts, QWidget* parent);

    // The key rule the band's TranslateAcceleratorIO asks: 0 the box took the key (and
    // sent it on to itself where the rule says so), 1 the browser may process it.
    int KeyFilter(const platform::shell::KeyMessage& key);

    bool IsPlaceholder() const { return m_placeholder; }
    // The text as typed: empty while the placeholder shows.
    QString TypedText() const { return m_placeholder ? QString() : text(); }
    QString CounterText() const { return m_counterText; }
    int TextLimit() const { return m_limit; }

    // The typed state with this text (black, counter updated).
    void ShowTyped(const QString& text);
    // The placeholder state (its colour, the counter at "0/160(1)").
    void ShowPlaceholder();
    // Emptied without the placeholder (the quick send does this before its refresh).
    void EmptyBox();
    // This box's part of the refresh: an empty box shows the placeholder again.
    void RefreshOwn();
    // Opens the pop-up editor when the box does not scroll (Toolbar.sms.horizontalScroll
    // "false"): the threshold becomes the text's length and PopupEditorRequested asks the
    // strip to show it over the box.
    void OpenPopupEditor();

signals:
    void CounterChanged(const QString& counterText);
    void FocusGained();
    void FocusLost();
    // Tab: the focus moves on to the recipient box.
    void TabPressed();
    void PopupEditorRequested(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ShowCounterFor(int length);
    void SetTextColour(const QColor& colour);
    bool WouldNotFit(const QKeyEvent* event) const;
    // Toolbar.sms.horizontalScroll is anything but "false" (any case); read at each use.
    bool Scrolls() const;

    TextTable& m_texts;  // the account's: process-wide, or a test's own that outlives the strip
    QString m_placeholderText;
    int m_limit = 32767;
    bool m_placeholder = false;
    bool m_ownChange = false;  // the box is putting its placeholder in
    QString m_counterText;
};
