#pragma once

#include <QDialog>

#include "service/update_presenter.h"

class QLabel;
class QPushButton;

// The update dialog: the mandatory or optional wording, and two buttons that install or
// close. It only answers the user's choice; the version check that asked fetches and
// opens the package. UI thread only (a worker asks through UpdatePresenterProxy).
class UpdateDialog : public QDialog {
    Q_OBJECT

public:
    UpdateDialog(const UpdateDialogContent& content, QWidget* parent = nullptr);

    // Shows the dialog modally: Install after the install button, Close otherwise
    // (the cancel button, Escape, the window's close button).
    UpdateChoice Ask();

    bool Mandatory() const { return m_mandatory; }
    QLabel* Label() const { return m_label; }
    QPushButton* InstallButton() const { return m_install; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    bool m_mandatory = false;
    QLabel* m_label = nullptr;
    QPushButton* m_install = nullptr;
    QPushButton* m_cancel = nullptr;
};

// The window icon: a package with a downward arrow, drawn for each size so that it stays
// sharp at any scale.
QIcon UpdateDialogIcon();
