#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QPlainTextEdit;
class TextTable;

// The larger editing pop-up of the strip's message box (second operator profile): a
// multi-line edit laid over the band, as wide as the band and 150 pixels high. Each
// change shows the strip's counter for the text; when the edit loses the focus the text
// goes back into the message box and the pop-up destroys itself.
class CSMSTextDialog final : public QWidget {
    Q_OBJECT

public:
    struct Hooks {
        std::function<void(const QString& text)> writeBack;        // into the strip's message box
        std::function<void(const QString& counter)> showCounter;  // the strip's counter label
    };

    // True when the message box opens the pop-up: Toolbar.sms.horizontalScroll is
    // "false" in any letter case.
    static bool Wanted(TextTable& texts);

    // Creates and shows the pop-up over band (on band's window, at band's top left) with
    // the message box's text, and gives it the focus. The pop-up owns itself.
    static CSMSTextDialog* Open(QWidget* band, const QString& text, TextTable& texts, Hooks hooks);

    QPlainTextEdit* Editor() const { return m_edit; }
    int Limit() const { return m_limit; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CSMSTextDialog(QWidget* band, const QString& text, TextTable& texts, Hooks hooks);
    void OnTextChanged();
    void Finish();

    QPlainTextEdit* m_edit = nullptr;
    Hooks m_hooks;
    QString m_placeholder;
    int m_limit = 0;
    bool m_finished = false;
    QPointer<QWidget> m_band;
};
