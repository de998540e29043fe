#include "dialogs/login_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/registry_key.h"
#include "config/text_table.h"

namespace {

QString TextOf(TextTable& texts, std::u16string_view key) {
    return QString::fromStdU16String(texts.Get(key)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The error line and the link share one face at 14 pixels: bold for the error line,
// normal weight and underlined for the link.
QFont LineFont(const QFont& base, bool bold) {
    QFont font(base);
    font.setPixelSize(14);
    font.setBold(bold);
    font.setUnderline(!bold);
    return font;
}

QLabel* ErrorLine(const QString& text, QWidget* parent) {
    auto* line = new QLabel(text, parent);
    line->setWordWrap(true);
    line->setFont(LineFont(parent->font(), true));
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, QColor(204, 0, 0));
    line->setPalette(palette);
    line->setAutoFillBackground(true);
    return line;
}

}  // namespace

CLoginDiag::CLoginDiag(const platform::ui::LoginRequest& request, TextTable& texts, QWidget* parent,
                       AddressOpener openAccountPage)
    : QDialog(parent), m_texts(texts), m_openAccountPage(std::move(openAccountPage)) {
    setObjectName(QStringLiteral("loginDialog"));
    setWindowTitle(TextOf(texts, u"loginform.window.title"));
    setMinimumWidth(340);
    auto* layout = new QVBoxLayout(this);

    auto* information = new QLabel(TextOf(texts, u"loginform.informationlabel.label"), this);
    information->setObjectName(QStringLiteral("loginInformation"));
    information->setWordWrap(true);
    layout->addWidget(information);

    auto* form = new QFormLayout();
    m_userName = new QLineEdit(this);
    m_userName->setObjectName(QStringLiteral("loginUserName"));
    m_userName->setMaxLength(kMaxFieldCharacters);
    m_userName->setAccessibleName(TextOf(texts, u"loginform.username.label"));
    // The log-in step decides the prefill (nothing with option 1, nor the bare domain).
    m_userName->setText(QString::fromStdU16String(request.userName).left(kMaxFieldCharacters));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("loginPassword"));
    m_password->setMaxLength(kMaxFieldCharacters);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setAccessibleName(TextOf(texts, u"loginform.password.label"));
    auto* userLabel = new QLabel(TextOf(texts, u"loginform.username.label"), this);
    userLabel->setBuddy(m_userName);
    auto* passwordLabel = new QLabel(TextOf(texts, u"loginform.password.label"), this);
    passwordLabel->setBuddy(m_password);
    form->addRow(userLabel, m_userName);
    form->addRow(passwordLabel, m_password);
    layout->addLayout(form);

    auto* error = ErrorLine(TextOf(texts, u"loginform.error.label"), this);
    error->setObjectName(QStringLiteral("loginError"));
    error->setVisible(request.showError);
    layout->addWidget(error);

    m_passwordTooLong = ErrorLine(TextOf(texts, u"loginform.error.passwordTooLong"), this);
    m_passwordTooLong->setObjectName(QStringLiteral("loginPasswordTooLong"));
    m_passwordTooLong->hide();
    layout->addWidget(m_passwordTooLong);

    const QString linkText = TextOf(texts, u"loginform.assistent.link");
    // The link is drawn in the text colour (black on the usual palette), not link blue.
    const QString linkColour = palette().color(QPalette::WindowText).name();
    auto* link = new QLabel(QStringLiteral("<a href=\"account\" style=\"color:%1\">%2</a>")
                                .arg(linkColour, linkText.toHtmlEscaped()),
                            this);
    link->setObjectName(QStringLiteral("loginAccountLink"));
    link->setAccessibleName(linkText);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setFocusPolicy(Qt::StrongFocus);
    link->setFont(LineFont(font(), false));
    link->setAutoFillBackground(true);
    connect(link, &QLabel::linkActivated, this, [this] { OnAccountLink(); });
    layout->addWidget(link);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* login = buttons->addButton(TextOf(texts, u"loginform.login.button"), QDialogButtonBox::AcceptRole);
    login->setObjectName(QStringLiteral("loginButton"));
    login->setDefault(true);
    QPushButton* cancel = buttons->addButton(TextOf(texts, u"loginform.cancel.button"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("loginCancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnLogin(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    (m_userName->text().isEmpty() ? m_userName : m_password)->setFocus();
}

void CLoginDiag::OnLogin() {
    // A password whose protected form would not fit the stored value would be lost at
    // the next start: say so here, where it can be retyped, instead of sending it.
    if (!RegistryKey::PasswordFits(m_password->text().toStdU16String())) {
        m_passwordTooLong->show();
        m_password->selectAll();
        m_password->setFocus();
        return;
    }
    accept();
}

void CLoginDiag::OnAccountLink() {
    reject();
    if (m_openAccountPage) {
        m_openAccountPage(m_texts.Get(u"Toolbar.account.url"));
    }
}

platform::ui::LoginAnswer CLoginDiag::Ask() {
    platform::ui::LoginAnswer answer;
    // The parent window may be closed, and this dialog deleted with it, while exec runs:
    // nothing of it is touched then, and the log-in counts as cancelled.
    QPointer<QDialog> alive(this);
    const int result = exec();
    if (!alive) {
        return answer;
    }
    answer.confirmed = result == QDialog::Accepted;
    if (answer.confirmed) {
        answer.userName = m_userName->text().toStdU16String();
        answer.password = m_password->text().toStdU16String();
    }
    m_password->clear();
    return answer;
}
