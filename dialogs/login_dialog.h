#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "platform/ui/prompts.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TextTable;

// The log-in dialog: user name, a password that is never echoed nor prefilled, the error
// line when the caller's last try was refused, and the link to the account page. It only
// collects what was typed; the log-in step that asked stores the credentials. UI thread
// only (a worker asks through PromptsProxy).
class CLoginDiag : public QDialog {
    Q_OBJECT

public:
    // Called with the account page's address (Toolbar.account.url) after a click on the
    // link has ended the dialog; the toolbar shows that page in the browser window.
    using AddressOpener = std::function<void(const std::u16string& address)>;

    // Both edits, like the stored values, hold at most this many characters.
    static constexpr int kMaxFieldCharacters = 254;

    CLoginDiag(const platform::ui::LoginRequest& request, TextTable& texts, QWidget* parent,
               AddressOpener openAccountPage = {});

    // Shows the dialog modally and answers what was typed (confirmed only after the
    // log-in button). The password is wiped from the edit before returning. Make the
    // dialog on the heap: when its parent window is closed while it runs, it goes with
    // the window and the answer is a cancelled log-in.
    platform::ui::LoginAnswer Ask();

private:
    void OnLogin();
    void OnAccountLink();

    TextTable& m_texts;
    AddressOpener m_openAccountPage;
    QLineEdit* m_userName = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_passwordTooLong = nullptr;
};
