/*
 * Drives the sent-log history dialog against the real log file: building grid rows from records,
 * sizing columns, handing a focused record to the composer, clearing the log while rows arrive
 * from a worker, and opening a large log through the history command. Each test starts and ends
 * with the log deleted and the log clock fixed at 14:05:33, so every appended record gets that
 * time cell. RecordingComposer keeps each opening and its parent widget instead of showing a
 * window. Drain pumps the Qt event loop until the TaskRunner is idle, so work posted back to the
 * UI thread has landed before a check reads the model.
 */
#include "history/qt_history_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "config/text_table.h"
#include "history/qt_sent_log_model.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/qt_ui_dispatcher.h"

namespace {

using Cells = std::vector<std::string>;

std::string Utf8(const std::u16string& text) { return platform::codepage::Utf16ToUtf8(text); }
std::string Utf8(const QString& text) { return text.toStdString(); }
std::u16string Text(std::u16string_view key) { return TextTable::Instance().Get(key); }

class RecordingComposer : public ComposerLauncher {
public:
    // Records the call so tests can check the opening's fields and that the dialog itself was
    // passed as parent.
    void OpenComposer(const ComposerOpening& opening, QWidget* parent) override {
        openings.push_back(opening);
        parents.push_back(parent);
    }
    std::vector<ComposerOpening> openings;
    std::vector<QWidget*> parents;
};

class HistoryDialogTest : public ::testing::Test {
protected:
    // Profile 1 is applied before any text is read, so the header and status strings match what
    // Text returns in the checks; deleting the log first keeps records of an earlier run out of
    // the rows.
    HistoryDialogTest() {
        TextTable::Instance().ApplyProfile(1);
        SetSentLogClock([] { return SentLogTimeOfDay{14, 5, 33}; });
        SentLogDelete(texts);
    }
    // Drain comes first so no runner task is still writing the log or posting to the dispatcher
    // when it shuts down; the clock is then reset to empty and the log deleted so the next test
    // starts bare.
    ~HistoryDialogTest() override {
        Drain();
        ui->Shutdown();
        SetSentLogClock({});
        SentLogDelete(texts);
    }

    HistoryDialogServices Services() { return HistoryDialogServices{texts, composer, runner, ui}; }

    // The inner loop blocks up to 20 ms per pass waiting for events while a task runs; the extra
    // pass delivers what the finished task posted, and the outer loop repeats if that delivery
    // started new work.
    void Drain() {
        do {
            while (runner.Busy()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
            }
            QCoreApplication::processEvents();
        } while (runner.Busy());
    }

    // The boolean picks the status cell: true shows the sent text and false the failed text, as
    // the first test checks row by row. Only the third record carries a subject and a picture
    // path.
    void AppendSamples() {
        SentLogAppend(u"SMS", u"", u"Hello\r\nWorld", u"912;913;", u"", true, texts);
        SentLogAppend(u"SMS", u"", u"Bom dia", u"914;", u"", false, texts);
        SentLogAppend(u"MMS", u"Férias", u"Olá", u"915;", u"/tmp/férias.jpg", true, texts);
    }

    static Cells RowCells(const CHistoryDiag& dialog, int row) {
        Cells cells;
        for (int column = 0; column < dialog.Model()->columnCount(); ++column) {
            cells.push_back(Utf8(dialog.Model()->Cell(row, column)));
        }
        return cells;
    }

    static void Focus(CHistoryDiag& dialog, int row) {
        dialog.Grid()->setCurrentIndex(dialog.Model()->index(row, 0));
    }

    TextTable& texts = TextTable::Instance();
    RecordingComposer composer;
    std::shared_ptr<platform::ui::QtUiDispatcher> ui = std::make_shared<platform::ui::QtUiDispatcher>();
    platform::tasks::TaskRunner runner;  // last: joined before what its workers use goes
};

TEST_F(HistoryDialogTest, TheGridShowsEveryRecordOfTheLog) {
    AppendSamples();
    CHistoryDiag dialog(Services(), SentLogReadAll(texts));
    dialog.show();
    const std::string sent = Utf8(Text(u"HistoryManager.log.sent"));
    const std::string failed = Utf8(Text(u"HistoryManager.log.failed"));
    ASSERT_EQ(dialog.Model()->rowCount(), 3);
    // Trace of row 0: the CRLF in "Hello\r\nWorld" becomes one blank, and each semicolon in
    // "912;913;" becomes a blank, giving "912 913 ".
    EXPECT_EQ(RowCells(dialog, 0), (Cells{"14:05:33", "SMS", sent, "912 913 ", "Hello World"}));
    EXPECT_EQ(RowCells(dialog, 1), (Cells{"14:05:33", "SMS", failed, "914 ", "Bom dia"}));
    EXPECT_EQ(RowCells(dialog, 2), (Cells{"14:05:33", "MMS", sent, "915 ", "Olá"}));
    EXPECT_TRUE(dialog.ShowButton()->isEnabled());
    EXPECT_TRUE(dialog.DeleteAllButton()->isEnabled());

    EXPECT_EQ(Utf8(dialog.windowTitle()), Utf8(Text(u"historyForm.window.title")));
    const std::u16string_view headerKeys[] = {u"historyForm.column.date", u"historyForm.column.type",
                                              u"historyForm.column.status", u"historyForm.column.destination",
                                              u"historyForm.column.message"};
    // Minimum widths in pixels; header text and cell text may push a column wider, so the checks
    // use at-least comparisons.
    const int widths[] = {50, 50, 64, 90, 256};
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(dialog.Model()->headerData(column, Qt::Horizontal).toString().toStdU16String(),
                  Text(headerKeys[column]));
        if (column < 4) {  // the message column takes what is left
            EXPECT_GE(dialog.Grid()->columnWidth(column), widths[column]) << column;
        }
    }
    EXPECT_GE(dialog.Grid()->columnWidth(4), 256);
    EXPECT_EQ(dialog.Grid()->horizontalHeader()->height(), 20);
    EXPECT_EQ(dialog.Grid()->palette().color(QPalette::Base), QColor(250, 250, 250));

    // A picture of the dialog is saved only when the screenshot folder is set in the environment;
    // otherwise nothing is written.
    if (const char* folder = std::getenv("RELAYSTRIP_SCREENSHOT_DIR")) {
        dialog.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/history_dialog.png"));
    }

    CHistoryDiag empty(Services(), {});
    EXPECT_EQ(empty.Model()->rowCount(), 0);
    EXPECT_FALSE(empty.ShowButton()->isEnabled());
    EXPECT_FALSE(empty.DeleteAllButton()->isEnabled());
}

TEST_F(HistoryDialogTest, ColumnsOpenWideEnoughForWhatTheyHoldAndTheMessageTakesTheRest) {
    AppendSamples();
    SentLogAppend(u"SMS", u"", u"Recipients", u"912000001;912000002;912000003;", u"", true, texts);
    CHistoryDiag dialog(Services(), SentLogReadAll(texts));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTableView* grid = dialog.Grid();
    const QFontMetrics metrics(grid->font());
    const QFontMetrics headerMetrics(grid->horizontalHeader()->font());
    // Each of the first four columns must be wider than both its header text in the header font
    // and every cell text in the grid font; the extra three-recipient record is there to widen the
    // destination column.
    for (int column = 0; column < 4; ++column) {
        int widest = headerMetrics.horizontalAdvance(dialog.Model()->headerData(column, Qt::Horizontal).toString());
        for (int row = 0; row < dialog.Model()->rowCount(); ++row) {
            widest = std::max(widest, metrics.horizontalAdvance(dialog.Model()->index(row, column).data().toString()));
        }
        EXPECT_GT(grid->columnWidth(column), widest) << column;  // nothing shown cut short
    }
    // The header lays its sections out once the view has its size.
    const auto total = [grid] {
        int sum = 0;
        for (int column = 0; column < 5; ++column) {
            sum += grid->columnWidth(column);
        }
        return sum;
    };
    // Polls for up to five seconds until the five widths add up to the viewport width; with a zero
    // scroll maximum this shows the message column takes the remaining space without overflowing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return total() == grid->viewport()->width(); }, 5000))
        << total() << " in " << grid->viewport()->width();
    EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(grid->columnWidth(4), 256);
}

TEST_F(HistoryDialogTest, ShowOpensTheFocusedRecordInTheComposer) {
    AppendSamples();
    CHistoryDiag dialog(Services(), SentLogReadAll(texts));
    dialog.show();
    Focus(dialog, 0);
    QTest::mouseClick(dialog.ShowButton(), Qt::LeftButton);
    ASSERT_EQ(composer.openings.size(), 1u);
    EXPECT_FALSE(composer.openings[0].mms);
    // The composer gets the recipients with their semicolons, unlike the cell, and the text with
    // the line break already turned into a blank.
    EXPECT_EQ(Utf8(composer.openings[0].recipients), "912;913;");
    EXPECT_EQ(Utf8(composer.openings[0].text), "Hello World");
    EXPECT_EQ(composer.parents[0], &dialog);

    // Enter on a row does the same.
    Focus(dialog, 2);
    dialog.Grid()->setFocus();
    // Return on the focused grid opens row 2, the MMS, so its subject and picture path travel too.
    QTest::keyClick(dialog.Grid(), Qt::Key_Return);
    ASSERT_EQ(composer.openings.size(), 2u);
    const ComposerOpening& mms = composer.openings[1];
    EXPECT_TRUE(mms.mms);
    EXPECT_EQ(Utf8(mms.recipients), "915;");
    EXPECT_EQ(Utf8(mms.text), "Olá");
    EXPECT_EQ(Utf8(mms.subject), "Férias");
    EXPECT_EQ(mms.picturePaths, (std::vector<std::string>{"/tmp/férias.jpg"}));
}

TEST_F(HistoryDialogTest, DeleteAllThenRecordsSentMeanwhileAppearAsRows) {
    SentLogAppend(u"SMS", u"", u"old", u"912;", u"", true, texts);
    CHistoryDiag dialog(Services(), SentLogReadAll(texts));
    dialog.show();
    ASSERT_EQ(dialog.Model()->rowCount(), 1);
    QTest::mouseClick(dialog.DeleteAllButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.Model()->rowCount(), 0);
    EXPECT_TRUE(SentLogReadAll(texts).empty());
    EXPECT_FALSE(std::filesystem::exists(SentLogPath(texts)));
    EXPECT_FALSE(dialog.ShowButton()->isEnabled());
    EXPECT_FALSE(dialog.DeleteAllButton()->isEnabled());

    // Two sends from a worker in the same second, an SMS and then an MMS.
    ASSERT_TRUE(runner.Start("send", [this](std::stop_token) {
        SentLogAppend(u"SMS", u"", u"Linha 1\r\nLinha 2", u"912;", u"", true, texts);
        SentLogAppend(u"MMS", u"Assunto", u"Foto", u"913;", u"/tmp/foto.jpg", true, texts);
    }));
    // Drain waits for the worker's two appends; QTRY_COMPARE then polls until the open dialog has
    // picked both records up as rows.
    Drain();
    QTRY_COMPARE(dialog.Model()->rowCount(), 2);
    const std::string sent = Utf8(Text(u"HistoryManager.log.sent"));
    EXPECT_EQ(RowCells(dialog, 0), (Cells{"14:05:33", "SMS", sent, "912 ", "Linha 1 Linha 2"}));
    EXPECT_TRUE(dialog.ShowButton()->isEnabled());
    EXPECT_TRUE(dialog.DeleteAllButton()->isEnabled());

    // Show on the live MMS row finds its own line, not the SMS of the same second.
    Focus(dialog, 1);
    QTest::mouseClick(dialog.ShowButton(), Qt::LeftButton);
    Drain();
    QTRY_COMPARE(composer.openings.size(), std::size_t{1});
    EXPECT_TRUE(composer.openings[0].mms);
    EXPECT_EQ(Utf8(composer.openings[0].subject), "Assunto");
    EXPECT_EQ(composer.openings[0].picturePaths, (std::vector<std::string>{"/tmp/foto.jpg"}));
}

TEST_F(HistoryDialogTest, TheHistoryCommandOpensALargeLogAndReusesTheOpenDialog) {
    const std::filesystem::path path = SentLogPath(texts);
    std::filesystem::create_directories(path.parent_path());
    {
        std::ofstream out(path, std::ios::binary);
        // Writes 100000 raw lines in the log's own format, fields split by |||, each ending in
        // CRLF, so the dialog has a large file to read.
        for (int i = 0; i < 100000; ++i) {
            out << "10:00:00|||SMS|||Sent: |||912;|||message " << i << "\r\n";
        }
    }
    // The dialog is not checked right after the command: Drain and QTRY_VERIFY wait for it to
    // appear through OpenDialog.
    ASSERT_TRUE(OpenHistoryDialog(Services(), nullptr));
    Drain();
    QTRY_VERIFY(CHistoryDiag::OpenDialog() != nullptr);
    CHistoryDiag* dialog = CHistoryDiag::OpenDialog();
    EXPECT_EQ(dialog->Model()->rowCount(), 100000);
    EXPECT_EQ(Utf8(dialog->Model()->Cell(99999, 4)), "message 99999");

    SentLogAppend(u"SMS", u"", u"one more", u"912;", u"", true, texts);
    Drain();
    // A second command while the dialog is open rereads the log into the same window, so the row
    // count grows by the one appended record to 100001.
    ASSERT_TRUE(OpenHistoryDialog(Services(), nullptr));
    Drain();
    QTRY_COMPARE(dialog->Model()->rowCount(), 100001);
    EXPECT_EQ(CHistoryDiag::OpenDialog(), dialog);  // the same window, read again

    // QPointer turns null once the dialog object is deleted, which shows that closing deletes it
    // and clears OpenDialog.
    QPointer<CHistoryDiag> guard(dialog);
    dialog->close();
    QTRY_VERIFY(guard.isNull());  // deleted when closed
    EXPECT_EQ(CHistoryDiag::OpenDialog(), nullptr);
}

}  // namespace
