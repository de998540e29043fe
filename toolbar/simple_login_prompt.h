#pragma once

#include <QDialog>

#include "platform/ui/prompts.h"

class QLineEdit;

// A plain login dialog: user name, a password that is not echoed, and the error line
// when the last try was refused. It only collects what was typed.
class CSimpleLoginPrompt : public QDialog {
    Q_OBJECT

public:
    CSimpleLoginPrompt(const platform::ui::LoginRequest& request, QWidget* parent);
    // Shows the dialog modally and answers what was typed.
    platform::ui::LoginAnswer Ask();

private:
    QLineEdit* m_userName = nullptr;
    QLineEdit* m_password = nullptr;
};
