/*
 * Builds the log-in options page: three radio buttons in one exclusive button group, with the
 * option numbers 0, 1 and 2 as their ids, and a wrapped explanatory label below them. Load finds a
 * stored option's button by its id. ChosenOption reads the choice back by checking each button in
 * turn rather than asking the group. Texts come from the TextTable, with CRLF line breaks turned
 * into single newlines.
 */
#include "dialogs/settings_login_tab.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <utility>

#include "config/text_table.h"

namespace {

// Turns each CRLF pair into a single newline so that multi-line texts show without doubled breaks.
QString TextOf(TextTable& texts, std::u16string_view key) {
    return QString::fromStdU16String(texts.Get(key)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QRadioButton* OptionButton(TextTable& texts, std::u16string_view key, const char* name, QWidget* parent) {
    auto* button = new QRadioButton(TextOf(texts, key), parent);
    button->setObjectName(QString::fromLatin1(name));
    // The accessible name repeats the button's visible label.
    button->setAccessibleName(button->text());
    return button;
}

}  // namespace

CAuthenticationSettingsDialog::CAuthenticationSettingsDialog(TextTable& texts, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsLoginPage"));
    auto* layout = new QVBoxLayout(this);
    m_firstAccess = OptionButton(texts, u"settingsForm.firstAccess.radioButton", "settingsLoginOnce", this);
    m_eachAccess = OptionButton(texts, u"settingsForm.eachAccess.radioButton", "settingsLoginEveryTime", this);
    m_saved = OptionButton(texts, u"settingsForm.SaveUsernameAndPasswordCheckBox.text", "settingsLoginSaved", this);
    m_group = new QButtonGroup(this);
    // The ids are the stored option numbers, so Load can find a button with
    // m_group->button(option).
    m_group->addButton(m_firstAccess, 0);
    m_group->addButton(m_eachAccess, 1);
    m_group->addButton(m_saved, 2);
    layout->addWidget(m_firstAccess);
    layout->addWidget(m_eachAccess);
    layout->addWidget(m_saved);

    auto* information = new QLabel(TextOf(texts, u"settingsForm.logInOptionsInfo.label"), this);
    information->setObjectName(QStringLiteral("settingsLoginInformation"));
    information->setWordWrap(true);
    layout->addSpacing(8);
    layout->addWidget(information);
    layout->addStretch();
}

void CAuthenticationSettingsDialog::Load(int loginOption) {
    // button() gives null for an id no button has, such as -1, and that case falls through to
    // clearing every button.
    if (QAbstractButton* button = m_group->button(loginOption)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group will not uncheck its last button, so clear it for the moment.
    m_group->setExclusive(false);
    for (QAbstractButton* button : m_group->buttons()) {
        button->setChecked(false);
    }
    // Exclusivity comes back after the clearing, so later clicks again leave a single choice.
    m_group->setExclusive(true);
}

std::optional<int> CAuthenticationSettingsDialog::ChosenOption() const {
    // Pairs each button with its option number and returns the number of the first checked button;
    // with m_saved checked, the first two tests fail and 2 is returned.
    const std::pair<QRadioButton*, int> order[] = {{m_eachAccess, 1}, {m_firstAccess, 0}, {m_saved, 2}};
    for (const auto& [button, option] : order) {
        if (button->isChecked()) {
            return option;
        }
    }
    // No button is checked, as after Load(-1).
    return std::nullopt;
}
