/*
 * Builds a modal login dialog from a LoginRequest and reads back what was typed. The constructor
 * lays out an information line, a user-name field and a masked password field, an error line shown
 * only when the request asks for it, and login and cancel buttons tied to accept and reject. Every
 * visible text comes from TextTable keys. Ask runs the dialog and fills a LoginAnswer, leaving it
 * default-constructed when the dialog is cancelled or destroyed.
 */
#include "toolbar/simple_login_prompt.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/text_table.h"

namespace {
// Looks the key up in the shared text table and converts the UTF-16 result to a QString.
QString Text(std::u16string_view key) { return QString::fromStdU16String(TextTable::Instance().Get(key)); }
}  // namespace

CSimpleLoginPrompt::CSimpleLoginPrompt(const platform::ui::LoginRequest& request, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("loginPrompt"));
    setWindowTitle(Text(u"loginform.window.title"));
    auto* layout = new QVBoxLayout(this);
    auto* information = new QLabel(Text(u"loginform.informationlabel.label"), this);
    information->setWordWrap(true);
    layout->addWidget(information);

    auto* form = new QFormLayout();
    // The user name is prefilled from the request, while the password field always starts empty.
    // Focus later goes to the password field only when a name was prefilled.
    m_userName = new QLineEdit(QString::fromStdU16String(request.userName), this);
    m_userName->setObjectName(QStringLiteral("loginUserName"));
    m_userName->setAccessibleName(Text(u"loginform.username.label"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("loginPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setAccessibleName(Text(u"loginform.password.label"));
    form->addRow(Text(u"loginform.username.label"), m_userName);
    form->addRow(Text(u"loginform.password.label"), m_password);
    layout->addLayout(form);

    auto* error = new QLabel(Text(u"loginform.error.label"), this);
    error->setObjectName(QStringLiteral("loginError"));
    QPalette errorPalette = error->palette();
    errorPalette.setColor(QPalette::WindowText, QColor(204, 0, 0));
    error->setPalette(errorPalette);
    error->setVisible(request.showError);
    layout->addWidget(error);

    auto* buttons = new QDialogButtonBox(this);
    // Login is the default button, so pressing Enter in either field accepts the dialog.
    buttons->addButton(Text(u"loginform.login.button"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(Text(u"loginform.cancel.button"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    (request.userName.empty() ? m_userName : m_password)->setFocus();
}

platform::ui::LoginAnswer CSimpleLoginPrompt::Ask() {
    platform::ui::LoginAnswer answer;
    // The parent window may be closed, and this dialog deleted with it, while exec runs:
    // nothing of it is touched then, and the log-in counts as cancelled.
    QPointer<QDialog> alive(this);
    const int result = exec();
    if (!alive) {
        return answer;
    }
    // Any result other than Accepted, such as Cancel or closing the window, leaves confirmed false
    // and both strings empty.
    answer.confirmed = result == QDialog::Accepted;
    if (answer.confirmed) {
        answer.userName = m_userName->text().toStdU16String();
        answer.password = m_password->text().toStdU16String();
    }
    // The password is cleared after every Ask, whatever the result, so it does not stay in the
    // widget while the dialog is kept or shown again.
    m_password->clear();
    return answer;
}
