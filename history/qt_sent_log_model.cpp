/*
 * Table model behind the history grid: rows are the log lines read at load, followed by live
 * entries appended since. SetLines and Clear replace the lines and drop every live entry, while
 * AppendLive adds one row at the end. Cells are built on demand from HistoryCellsOfLine or
 * HistoryCellsOfEntry, and one row's cells are cached, so painting a row's five columns splits its
 * line once.
 */
#include "history/qt_sent_log_model.h"

#include "config/text_table.h"

namespace {
// Header text keys in column order, looked up once in the constructor.
constexpr std::u16string_view kHeaderKeys[kHistoryColumns] = {
    u"historyForm.column.date", u"historyForm.column.type", u"historyForm.column.status",
    u"historyForm.column.destination", u"historyForm.column.message"};

QString ToQString(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

SentLogModel::SentLogModel(TextTable& texts, QObject* parent) : QAbstractTableModel(parent) {
    for (std::size_t column = 0; column < kHistoryColumns; ++column) {
        m_headers[column] = ToQString(texts.Get(kHeaderKeys[column]));
    }
}

void SentLogModel::SetLines(std::vector<std::string> lines) {
    beginResetModel();
    m_lines = std::move(lines);
    m_live.clear();
    // After a reset the cached row may name another record, so the cache is dropped.
    m_cachedRow = -1;
    endResetModel();
}

void SentLogModel::AppendLive(const SentLogEntry& entry) {
    // The cache needs no reset here: Cell only asks for existing rows, so the cached row is always
    // below the old count, which is the new row's index.
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    m_live.push_back(entry);
    endInsertRows();
}

void SentLogModel::Clear() { SetLines({}); }

const std::string* SentLogModel::LineAt(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < m_lines.size() ? &m_lines[static_cast<std::size_t>(row)]
                                                                        : nullptr;
}

const SentLogEntry* SentLogModel::LiveEntryAt(int row) const {
    // Live rows are numbered after the lines: with 3 lines, row 3 is live entry 0 and row 5 is
    // live entry 2.
    if (row < 0 || static_cast<std::size_t>(row) < m_lines.size()) {
        return nullptr;
    }
    const std::size_t live = static_cast<std::size_t>(row) - m_lines.size();
    return live < m_live.size() ? &m_live[live] : nullptr;
}

const HistoryCells& SentLogModel::CellsOf(int row) const {
    // The cache is mutable and holds one row only; asking for another row rebuilds it.
    if (row != m_cachedRow) {
        if (const std::string* line = LineAt(row)) {
            m_cachedCells = HistoryCellsOfLine(*line);
        } else if (const SentLogEntry* entry = LiveEntryAt(row)) {
            m_cachedCells = HistoryCellsOfEntry(*entry);
        } else {
            // A row that is neither a line nor a live entry gets empty cells.
            m_cachedCells = {};
        }
        m_cachedRow = row;
    }
    return m_cachedCells;
}

std::u16string SentLogModel::Cell(int row, int column) const {
    if (column < 0 || static_cast<std::size_t>(column) >= kHistoryColumns || row < 0 || row >= rowCount()) {
        return {};
    }
    return CellsOf(row)[static_cast<std::size_t>(column)];
}

int SentLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size() + m_live.size());
}

int SentLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kHistoryColumns);
}

QVariant SentLogModel::data(const QModelIndex& index, int role) const {
    // Tooltips repeat the cell text; every other role gives an empty value.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
        return {};
    }
    return ToQString(Cell(index.row(), index.column()));
}

QVariant SentLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section >= 0 && static_cast<std::size_t>(section) < kHistoryColumns) {
        if (role == Qt::DisplayRole) {
            return m_headers[static_cast<std::size_t>(section)];
        }
        if (role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        }
    }
    // Other sections, orientations and roles fall back to the base model.
    return QAbstractTableModel::headerData(section, orientation, role);
}
