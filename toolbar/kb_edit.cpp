#include "toolbar/kb_edit.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <algorithm>

#include "config/text_table.h"
#include "toolbar/strip_rules.h"

namespace shell = platform::shell;

namespace {

int g_popupThreshold = CKBEdit::kInitialPopupThreshold;

// The desktop's disabled-text colour, read once, as the placeholder's colour.
const QColor& PlaceholderColour() {
    static const QColor colour = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    return colour;
}

// A key that types a letter (the counter's look-ahead counts it before it lands).
bool IsLetterKey(const QKeyEvent* event) {
    const int key = event->key();
    return key > 0 && key < 0x100 && QChar(key).isLetter();
}

bool TypesText(const QKeyEvent* event) {
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return !event->text().isEmpty() && event->text().at(0).isPrint() && (event->modifiers() & commands) == 0;
}

void Dispatch(const shell::KeyMessage& key) {
    if (key.window != nullptr && key.event != nullptr) {
        QCoreApplication::sendEvent(key.window, key.event);
    }
}

}  // namespace

int CKBEdit::PopupThreshold() { return g_popupThreshold; }
void CKBEdit::SetPopupThreshold(int length) { g_popupThreshold = length; }

CKBEdit::CKBEdit(TextTable& texts, QWidget* parent) : QLineEdit(parent), m_texts(texts) {
    m_placeholderText = QString::fromStdU16String(texts.Get(u"CorvaneToolbar.text.inputbox"));
    const long limit = texts.GetNumber(u"Toolbar.sms.limit.text");
    if (limit > 0) {
        m_limit = static_cast<int>(std::min<long>(limit, 32767));
    }
    setMaxLength(m_limit);
    QPalette boxPalette = palette();
    boxPalette.setColor(QPalette::Base, Qt::white);
    setPalette(boxPalette);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (m_placeholder && !m_ownChange) {
            // Text that arrived by any other way than the keyboard (an assistive tool's
            // set-text, dictation, an on-screen keyboard, a script) is the user's message:
            // shown and counted as typed, or the strip would take it for an empty box.
            m_placeholder = false;
            SetTextColour(Qt::black);
            // A tool that inserted beside the placeholder rather than replacing it
            // meant its words alone.
            const QString now = text();
            if (now.size() > m_placeholderText.size() && !m_placeholderText.isEmpty() &&
                (now.startsWith(m_placeholderText) || now.endsWith(m_placeholderText))) {
                m_ownChange = true;
                setText(now.startsWith(m_placeholderText) ? now.mid(m_placeholderText.size())
                                                          : now.left(now.size() - m_placeholderText.size()));
                m_ownChange = false;
            }
        }
        ShowCounterFor(TypedText().size());
    });
    ShowPlaceholder();
}

void CKBEdit::ShowCounterFor(int length) {
    const QString counter = QString::fromStdU16String(toolbar::CounterText(static_cast<std::size_t>(std::max(length, 0))));
    if (counter != m_counterText) {
        m_counterText = counter;
        emit CounterChanged(counter);
    }
}

void CKBEdit::SetTextColour(const QColor& colour) {
    QPalette boxPalette = palette();
    boxPalette.setColor(QPalette::Text, colour);
    setPalette(boxPalette);
}

void CKBEdit::ShowTyped(const QString& typed) {
    m_placeholder = false;
    SetTextColour(Qt::black);
    setText(typed);
    ShowCounterFor(typed.size());
}

void CKBEdit::ShowPlaceholder() {
    m_placeholder = true;
    SetTextColour(PlaceholderColour());
    m_ownChange = true;
    setText(m_placeholderText);
    m_ownChange = false;
    ShowCounterFor(0);
}

void CKBEdit::EmptyBox() { ShowTyped(QString()); }

void CKBEdit::RefreshOwn() {
    if (m_placeholder || text().isEmpty()) {
        ShowPlaceholder();
    } else {
        ShowCounterFor(text().size());
    }
}

bool CKBEdit::Scrolls() const {
    return QString::fromStdU16String(m_texts.Get(u"Toolbar.sms.horizontalScroll"))
               .compare(QStringLiteral("false"), Qt::CaseInsensitive) != 0;
}

void CKBEdit::OpenPopupEditor() {
    if (Scrolls()) {
        return;
    }
    SetPopupThreshold(TypedText().size());
    emit PopupEditorRequested(TypedText());
}

int CKBEdit::KeyFilter(const shell::KeyMessage& key) {
    const bool released = key.kind == shell::KeyMessage::Kind::Released;
    const std::uint32_t code = key.virtualKey;
    if (released && code == shell::VK_RETURN) {
        return 0;
    }
    if (code == shell::VK_BACK || (code >= shell::VK_END && code <= shell::VK_DOWN) || code == shell::VK_DELETE) {
        Dispatch(key);
        return 0;
    }
    if (code == shell::VK_TAB) {
        emit TabPressed();
        return 0;
    }
    return 1;
}

bool CKBEdit::WouldNotFit(const QKeyEvent* event) const {
    // A box that does not scroll takes no more text than it can show, as the
    // platform's edit without automatic scrolling did; the pop-up editor takes over.
    if (hasSelectedText() || Scrolls()) {
        return false;
    }
    const QMargins margins = textMargins();
    const int room = contentsRect().width() - margins.left() - margins.right() - 4;
    return fontMetrics().horizontalAdvance(text() + event->text()) > room;
}

void CKBEdit::keyPressEvent(QKeyEvent* event) {
    const int length = TypedText().size();
    ShowCounterFor(length < m_limit && IsLetterKey(event) ? length + 1 : length);
    if (TypesText(event) && !hasSelectedText() && (length >= m_limit || WouldNotFit(event))) {
        // The text limit is reached: the key adds nothing, the pop-up editor may open.
        event->accept();
        ShowCounterFor(length);
        OpenPopupEditor();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CKBEdit::keyReleaseEvent(QKeyEvent* event) {
    ShowCounterFor(TypedText().size());
    QLineEdit::keyReleaseEvent(event);
}

void CKBEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    emit FocusGained();
    const int lengthBefore = text().size();  // the placeholder's own length while it shows
    if (m_placeholder) {
        ShowTyped(QString());
    } else {
        selectAll();
    }
    if (rect().contains(mapFromGlobal(QCursor::pos())) && lengthBefore >= PopupThreshold()) {
        OpenPopupEditor();
    }
}

void CKBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason) {
        return;  // the box's own context menu: the user is still working in it
    }
    RefreshOwn();
    emit FocusLost();
}
