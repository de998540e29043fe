#include "history/qt_history_dialog.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "config/text_table.h"
#include "history/history_rows.h"
#include "history/qt_sent_log_model.h"
#include "platform/ui/qt_view_ref.h"
#include "platform/ui/ui_call.h"
#include "service/flow_outcome.h"

namespace {

// The narrowest each column before the message gets; they grow to what they hold, and
// the message column takes the rest.
constexpr int kColumnWidths[kHistoryColumns] = {50, 50, 64, 90, 256};
constexpr int kMessageColumn = static_cast<int>(kHistoryColumns) - 1;
// A long recipient list is cut here rather than pushing the message out of sight.
constexpr int kMaxContentColumnWidth = 220;
constexpr int kHeaderHeight = 20;
const QColor kGridBackground(250, 250, 250);
// 344 x 164 dialog units in the platform's default dialog font.
constexpr QSize kDialogSize(516, 266);

QPointer<CHistoryDiag>& OpenSlot() {
    static QPointer<CHistoryDiag> open;
    return open;
}

QString Text(TextTable& texts, std::u16string_view key) {
    const std::u16string text = texts.Get(key);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CHistoryDiag::CHistoryDiag(HistoryDialogServices services, std::vector<std::string> lines, QWidget* parent)
    : QDialog(parent), m_services(std::move(services)) {
    setObjectName(QStringLiteral("historyDialog"));
    setWindowTitle(Text(m_services.texts, u"historyForm.window.title"));
    // The toolbar's logo where the plugin links it in.
    if (const QString logo = QStringLiteral(":/toolbar/logo.svg"); QFile::exists(logo)) {
        setWindowIcon(QIcon(logo));
    }
    resize(kDialogSize);

    m_show = new QPushButton(Text(m_services.texts, u"historyForm.toolbar.show"), this);
    m_show->setObjectName(QStringLiteral("historyShow"));
    m_deleteAll = new QPushButton(Text(m_services.texts, u"historyForm.toolbar.delete"), this);
    m_deleteAll->setObjectName(QStringLiteral("historyDeleteAll"));
    for (QPushButton* button : {m_show, m_deleteAll}) {
        button->setAccessibleName(button->text());
        button->setAutoDefault(false);
    }

    m_model = new SentLogModel(m_services.texts, this);
    m_model->SetLines(std::move(lines));
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("historyGrid"));
    m_grid->setAccessibleName(windowTitle());
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->hide();
    // Fixed row heights and column widths: the view then asks only for the rows it paints.
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    QHeaderView* header = m_grid->horizontalHeader();
    header->setFixedHeight(kHeaderHeight);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The message column takes what the others leave, so the grid opens without a
    // horizontal scroll bar; the user may still widen any column.
    header->setStretchLastSection(true);
    header->setMinimumSectionSize(kColumnWidths[0] / 2);
    QPalette palette = m_grid->palette();
    palette.setColor(QPalette::Base, kGridBackground);
    m_grid->setPalette(palette);

    // The language files give the history no close text of its own; the contacts
    // dialog's is the same word.
    auto* close = new QPushButton(Text(m_services.texts, u"contactsForm.close.button"), this);
    close->setObjectName(QStringLiteral("historyClose"));
    close->setAccessibleName(close->text());
    close->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_show);
    buttons->addWidget(m_deleteAll);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_grid, 1);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(close);
    layout->addLayout(closeRow);

    connect(m_show, &QPushButton::clicked, this, &CHistoryDiag::ShowFocusedRow);
    connect(m_deleteAll, &QPushButton::clicked, this, &CHistoryDiag::DeleteAll);
    connect(m_grid, &QTableView::activated, this, [this] { ShowFocusedRow(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &CHistoryDiag::UpdateButtons);
    connect(m_model, &QAbstractItemModel::modelReset, this, &CHistoryDiag::UpdateButtons);
    UpdateButtons();
    SizeColumnsToContent();
    if (m_model->rowCount() > 0) {
        m_grid->setCurrentIndex(m_model->index(m_model->rowCount() - 1, 0));
        m_grid->scrollToBottom();
    }
    m_grid->setFocus();

    // Appends may come from any thread; the row is added on this one, and never after
    // the dialog is gone.
    auto self = platform::ui::QtViewRef<CHistoryDiag>(this, this);
    m_observer = AddSentLogObserver([ui = m_services.ui, self](const SentLogEntry& entry) {
        platform::ui::PostToView(*ui, self, [entry](CHistoryDiag& dialog) { dialog.AddLiveRow(entry); });
    });
    OpenSlot() = this;
}

CHistoryDiag::~CHistoryDiag() { RemoveSentLogObserver(m_observer); }

CHistoryDiag* CHistoryDiag::OpenDialog() {
    CHistoryDiag* dialog = OpenSlot().data();
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

void CHistoryDiag::ReloadLines(std::vector<std::string> lines) { m_model->SetLines(std::move(lines)); }

void CHistoryDiag::AddLiveRow(const SentLogEntry& entry) {
    m_model->AppendLive(entry);
    m_grid->scrollToBottom();
}

void CHistoryDiag::SizeColumnsToContent() {
    // The view measures at most the rows its header's precision allows (1000 by default),
    // so a long log opens as quickly as a short one.
    int needed = kColumnWidths[kMessageColumn];
    for (int column = 0; column < kMessageColumn; ++column) {
        m_grid->resizeColumnToContents(column);  // the widest of the header and the cells
        m_grid->setColumnWidth(column,
                               std::clamp(m_grid->columnWidth(column), kColumnWidths[column], kMaxContentColumnWidth));
        needed += m_grid->columnWidth(column);
    }
    // The dialog's size was chosen for the platform's small dialog font: with a larger
    // one it widens, so that the message keeps its width beside the others.
    needed += 2 * m_grid->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_grid);
    if (const QLayout* outer = layout()) {
        needed += outer->contentsMargins().left() + outer->contentsMargins().right();
    }
    if (needed > width()) {
        resize(needed, height());
    }
}

void CHistoryDiag::UpdateButtons() {
    const bool rows = m_model->rowCount() > 0;
    m_show->setEnabled(rows);
    m_deleteAll->setEnabled(rows);
}

void CHistoryDiag::ShowFocusedRow() {
    const int row = m_grid->currentIndex().row();
    if (const std::string* line = m_model->LineAt(row)) {
        if (std::optional<ComposerOpening> opening = HistoryResendOfLine(*line)) {
            OpenComposer(*opening);
        }
        return;
    }
    const SentLogEntry* live = m_model->LiveEntryAt(row);
    if (live == nullptr || !HistoryResendOfEntry(*live)) {
        return;
    }
    if (live->type != u"MMS") {
        OpenComposer(*HistoryResendOfEntry(*live));
        return;
    }
    // The live record's subject and picture are in its line only: read the log on a
    // worker and open the composer with the line of this very record.
    TextTable* texts = &m_services.texts;
    QPointer<CHistoryDiag> self(this);
    SentLogEntry entry = *live;
    auto done = OnUiThread<std::vector<std::string>>(
        m_services.ui, [self, entry](std::vector<std::string> lines) {
            if (!self) {
                return;
            }
            const std::optional<std::size_t> index = FindLoggedLine(lines, entry);
            std::optional<ComposerOpening> opening =
                index ? HistoryResendOfLine(lines[*index]) : HistoryResendOfEntry(entry);
            if (opening) {
                self->OpenComposer(*opening);
            }
        });
    m_services.runner.Start("history show", [texts, done](std::stop_token) { done(SentLogReadAll(*texts)); });
}

void CHistoryDiag::OpenComposer(const ComposerOpening& opening) {
    m_services.composer.OpenComposer(opening, parentWidget() != nullptr ? parentWidget() : this);
}

void CHistoryDiag::DeleteAll() {
    m_model->Clear();
    SentLogDelete(m_services.texts);
    UpdateButtons();
}

bool OpenHistoryDialog(HistoryDialogServices services, QWidget* parent) {
    QPointer<QWidget> owner(parent);
    const bool hadParent = parent != nullptr;
    auto done = OnUiThread<std::vector<std::string>>(
        services.ui, [services, owner, hadParent](std::vector<std::string> lines) {
            if (hadParent && !owner) {
                return;  // the window that asked is gone
            }
            if (CHistoryDiag* open = CHistoryDiag::OpenDialog()) {
                open->ReloadLines(std::move(lines));
                open->raise();
                open->activateWindow();
                return;
            }
            auto* dialog = new CHistoryDiag(services, std::move(lines), owner.data());
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->open();
        });
    TextTable* texts = &services.texts;
    return services.runner.Start("history read", [texts, done](std::stop_token) { done(SentLogReadAll(*texts)); });
}
