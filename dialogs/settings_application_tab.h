#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class TextTable;

// The application options page: the compact layout and click-to-call switches, and a
// note line that explains what is disabled and when a change applies.
class CApplicationSettingsDialog : public QWidget {
    Q_OBJECT

public:
    CApplicationSettingsDialog(TextTable& texts, QWidget* parent);

    // Looks for the softphone (without it click-to-call cannot be changed and the note
    // says why), then ticks the boxes.
    void Load(bool appCompact, bool click2Call);
    bool AppCompact() const;
    // A disabled box keeps the state it was loaded with.
    bool Click2Call() const;

private:
    void AppendRestartNote();

    TextTable& m_texts;
    QCheckBox* m_compact = nullptr;
    QCheckBox* m_click2Call = nullptr;
    QLabel* m_notes = nullptr;
};
