#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "history/sent_log.h"
#include "platform/tasks/task_runner.h"
#include "platform/ui/qt_composer_launcher.h"
#include "platform/ui/ui_dispatcher.h"

class QPushButton;
class QTableView;
class SentLogModel;
class TextTable;

// What the history dialog works with. All of it must outlive the dialog; the runner
// and the dispatcher also the work the dialog starts (reading the log for Show).
struct HistoryDialogServices {
    TextTable& texts;
    ComposerLauncher& composer;
    platform::tasks::TaskRunner& runner;
    std::shared_ptr<platform::ui::UiDispatcher> ui;
};

// The sent-message log as a grid, one row per record: Show opens the focused record in
// the composer again, Delete All removes the log. Records appended while it is open
// (by any thread) appear as new rows. UI thread only.
class CHistoryDiag final : public QDialog {
    Q_OBJECT

public:
    // lines: the log as read (SentLogReadAll), in file order.
    CHistoryDiag(HistoryDialogServices services, std::vector<std::string> lines, QWidget* parent = nullptr);
    ~CHistoryDiag() override;

    // The dialog open now, if any (at most one is kept open by OpenHistoryDialog).
    static CHistoryDiag* OpenDialog();

    // Replaces the rows with a newer reading of the log.
    void ReloadLines(std::vector<std::string> lines);

    // Show (button, Enter or double-click on a row): the focused row into the composer.
    void ShowFocusedRow();
    // Delete All: empties the grid and deletes the log.
    void DeleteAll();

    QTableView* Grid() const { return m_grid; }
    SentLogModel* Model() const { return m_model; }
    QPushButton* ShowButton() const { return m_show; }
    QPushButton* DeleteAllButton() const { return m_deleteAll; }

private:
    void AddLiveRow(const SentLogEntry& entry);
    void UpdateButtons();
    void SizeColumnsToContent();
    void OpenComposer(const ComposerOpening& opening);

    HistoryDialogServices m_services;
    SentLogModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
    QPushButton* m_show = nullptr;
    QPushButton* m_deleteAll = nullptr;
    int m_observer = -1;
};

// The History command's dialog: reads the log on a worker, then opens the dialog over
// parent (not modal, deleted when closed), or, when one is open already, gives it the
// new reading and brings it to the front. False when the runner refused the work.
bool OpenHistoryDialog(HistoryDialogServices services, QWidget* parent);
