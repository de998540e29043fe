/*
 * Builds the proxy page: a read-only field for the proxy address taken from the environment,
 * editable user name and password fields capped at the store's length limit, and a note. Load
 * fills the three fields. UserName and Password read the edited values back as UTF-16.
 * SystemProxyAddress takes the first non-empty proxy variable and removes any credentials with
 * WithoutUserInfo before the page shows it.
 */
#include "dialogs/settings_proxy_tab.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cstdlib>

#include "config/text_table.h"
#include "config/user_settings.h"

namespace {

QString TextOf(TextTable& texts, std::u16string_view key) {
    return QString::fromStdU16String(texts.Get(key)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Sets only the object name and the screen-reader name; the visible caption comes from the form
// row.
QLineEdit* Field(const char* name, const QString& label, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setAccessibleName(label);
    return field;
}

}  // namespace

CProxySettingsDialog::CProxySettingsDialog(TextTable& texts, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsProxyPage"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    const QString addressLabel = TextOf(texts, u"settingsForm.proxyOptions.server");
    const QString userLabel = TextOf(texts, u"settingsForm.proxyOptions.username");
    const QString passwordLabel = TextOf(texts, u"settingsForm.proxyOptions.password");
    m_address = Field("settingsProxyAddress", addressLabel, this);
    // Read-only: the address is shown but cannot be edited, and no getter returns it.
    m_address->setReadOnly(true);
    m_userName = Field("settingsProxyUserName", userLabel, this);
    m_password = Field("settingsProxyPassword", passwordLabel, this);
    // Password echo mode hides the typed characters.
    m_password->setEchoMode(QLineEdit::Password);
    // Longer texts would load as empty at the next start; the store refuses them.
    m_userName->setMaxLength(static_cast<int>(UserSettings::kMaxProxyTextCharacters));
    m_password->setMaxLength(static_cast<int>(UserSettings::kMaxProxyTextCharacters));
    // The same label text is used for the form caption and the field's accessible name.
    form->addRow(addressLabel, m_address);
    form->addRow(userLabel, m_userName);
    form->addRow(passwordLabel, m_password);
    layout->addLayout(form);

    auto* note = new QLabel(TextOf(texts, u"settingsForm.proxyOptions.note"), this);
    note->setObjectName(QStringLiteral("settingsProxyNote"));
    note->setWordWrap(true);
    layout->addSpacing(8);
    layout->addWidget(note);
    layout->addStretch();
}

void CProxySettingsDialog::Load(const std::u16string& systemProxy, const std::u16string& userName,
                                const std::u16string& password) {
    m_address->setText(QString::fromStdU16String(systemProxy));
    m_userName->setText(QString::fromStdU16String(userName));
    m_password->setText(QString::fromStdU16String(password));
}

std::u16string CProxySettingsDialog::UserName() const { return m_userName->text().toStdU16String(); }

std::u16string CProxySettingsDialog::Password() const { return m_password->text().toStdU16String(); }

std::string WithoutUserInfo(std::string_view proxyAddress) {
    // The authority starts after "://", or at 0 when there is no scheme. It ends at the first '/',
    // '?' or '#' after that point, or at the end of the text.
    const std::size_t schemeEnd = proxyAddress.find("://");
    const std::size_t authorityStart = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
    const std::size_t authorityEnd = proxyAddress.find_first_of("/?#", authorityStart);
    const std::string_view authority = proxyAddress.substr(
        authorityStart, authorityEnd == std::string_view::npos ? std::string_view::npos : authorityEnd - authorityStart);
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) {
        // An '@' that appears only in the path or query, as in "host/a@b", lies outside the
        // authority and is kept.
        return std::string(proxyAddress);
    }
    std::string address(proxyAddress.substr(0, authorityStart));
    address += proxyAddress.substr(authorityStart + at + 1);
    return address;
}

std::u16string SystemProxyAddress() {
    // Names are tried in this order: https before http before all, and the lower-case name before
    // the upper-case one.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset, and the next name is tried.
        if (value != nullptr && *value != '\0') {
            // The environment's bytes are decoded with the local 8-bit encoding.
            return QString::fromLocal8Bit(WithoutUserInfo(value)).toStdU16String();
        }
    }
    return {};
}
