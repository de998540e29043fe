#pragma once

#include <QWidget>
#include <optional>

class QButtonGroup;
class QRadioButton;
class TextTable;

// The log-in options page: three radio buttons, one per log-in option (0 prompt once per
// browser start, 1 prompt at every use, 2 saved password), and the text that explains them.
class CAuthenticationSettingsDialog : public QWidget {
    Q_OBJECT

public:
    CAuthenticationSettingsDialog(TextTable& texts, QWidget* parent);

    // Selects the option's button; any other option (-1, not chosen yet) selects none.
    void Load(int loginOption);
    // The option of the first selected button in the order 1, 0, 2; none when no button
    // is selected (the stored option is then left as it is).
    std::optional<int> ChosenOption() const;

private:
    QButtonGroup* m_group = nullptr;
    QRadioButton* m_eachAccess = nullptr;   // 1
    QRadioButton* m_firstAccess = nullptr;  // 0
    QRadioButton* m_saved = nullptr;        // 2
};
