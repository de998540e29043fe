#pragma once

#include <QDialog>

#include "platform/ui/prompts.h"

class QDialogButtonBox;
class QLabel;
class TextTable;

// The composer's two questions: before an empty message is sent (CConfirmDialog) and
// before unsent content is thrown away (CSendMsgExitConfirmation). Title, text and both
// buttons come from the language texts; the exclamation icon beside the text. OK is the
// default button (Enter), Escape and the close box answer Cancel.
class ComposerConfirmationDialog : public QDialog {
    Q_OBJECT

public:
    ComposerConfirmationDialog(platform::ui::Confirmation question, TextTable& texts, QWidget* parent);

    QDialogButtonBox* Buttons() const { return m_buttons; }
    QLabel* TextLabel() const { return m_text; }

private:
    QLabel* m_text = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};

class CConfirmDialog final : public ComposerConfirmationDialog {
public:
    CConfirmDialog(TextTable& texts, QWidget* parent)
        : ComposerConfirmationDialog(platform::ui::Confirmation::SendEmptyMessage, texts, parent) {}
};

class CSendMsgExitConfirmation final : public ComposerConfirmationDialog {
public:
    CSendMsgExitConfirmation(TextTable& texts, QWidget* parent)
        : ComposerConfirmationDialog(platform::ui::Confirmation::DiscardChanges, texts, parent) {}
};

// Asks the question modally over owner; true when the user pressed OK. What the
// toolbar's Prompts::Confirm calls.
bool AskComposerConfirmation(platform::ui::Confirmation question, TextTable& texts, QWidget* owner);
