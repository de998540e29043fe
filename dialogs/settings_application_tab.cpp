/*
 * Builds the application options page: two checkboxes with a note label beneath them. Load checks
 * for the softphone and, when it is missing, disables click-to-call, marks its text and puts the
 * matching explanation in the note, then ticks both boxes. The settings dialog reads the boxes
 * back when the user is done. A user's click on the compact box adds the restart note once.
 */
#include "dialogs/settings_application_tab.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "clicktocall/softphone.h"
#include "config/text_table.h"

namespace {

// Text-table entries may hold CRLF; the labels want bare newlines.
QString TextOf(TextTable& texts, std::u16string_view key) {
    return QString::fromStdU16String(texts.Get(key)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Ends the disabled box's text and starts the note, so the two are seen together.
const QString kMarker = QStringLiteral("(*) ");

}  // namespace

CApplicationSettingsDialog::CApplicationSettingsDialog(TextTable& texts, QWidget* parent)
    : QWidget(parent), m_texts(texts) {
    setObjectName(QStringLiteral("settingsApplicationPage"));
    auto* layout = new QVBoxLayout(this);
    m_compact = new QCheckBox(TextOf(texts, u"settingsForm.compactFormat.checkbox"), this);
    m_compact->setObjectName(QStringLiteral("settingsCompact"));
    m_compact->setAccessibleName(m_compact->text());
    m_click2Call = new QCheckBox(TextOf(texts, u"settingsForm.click2call.checkbox"), this);
    m_click2Call->setObjectName(QStringLiteral("settingsClick2Call"));
    m_click2Call->setAccessibleName(m_click2Call->text());
    m_notes = new QLabel(this);
    m_notes->setObjectName(QStringLiteral("settingsApplicationNotes"));
    m_notes->setWordWrap(true);
    m_notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_compact);
    layout->addWidget(m_click2Call);
    layout->addSpacing(8);
    layout->addWidget(m_notes, 1);

    // Only a user's click asks for the note, not the ticking done by Load.
    connect(m_compact, &QCheckBox::clicked, this, [this] { AppendRestartNote(); });
}

void CApplicationSettingsDialog::Load(bool appCompact, bool click2Call) {
    const QString click2CallText = TextOf(m_texts, u"settingsForm.click2call.checkbox");
    // Both branches set the text from the bare entry, so repeated loads never stack the marker.
    if (clicktocall::SoftphoneInstalledCheck()) {
        m_click2Call->setText(click2CallText);
        m_click2Call->setEnabled(true);
    } else {
        m_click2Call->setEnabled(false);
        m_click2Call->setText(click2CallText + kMarker);
        m_notes->setText(kMarker + TextOf(m_texts, u"settingsForm.click2call.dpNotFound") + QStringLiteral("\n\n"));
    }
    // The accessible name follows the text so a screen reader hears the marker too.
    m_click2Call->setAccessibleName(m_click2Call->text());
    m_compact->setChecked(appCompact);
    m_click2Call->setChecked(click2Call);
}

bool CApplicationSettingsDialog::AppCompact() const { return m_compact->isChecked(); }

bool CApplicationSettingsDialog::Click2Call() const { return m_click2Call->isChecked(); }

void CApplicationSettingsDialog::AppendRestartNote() {
    const QString note = TextOf(m_texts, u"settingsForm.applicationpane.message");
    // Skips an empty message and one already shown, so repeated clicks add it once. With the
    // softphone missing, the note becomes "(*) " plus the not-found text, a blank line, and then
    // this message.
    if (note.isEmpty() || m_notes->text().contains(note)) {
        return;
    }
    m_notes->setText(m_notes->text() + note);
}
