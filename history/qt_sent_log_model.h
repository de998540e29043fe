#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "history/history_rows.h"

class TextTable;

// The history grid's rows: the log's lines as read when the dialog opened, then the
// records announced live while it is open. Cells are made from a line only when the
// view asks for them (the rows it paints), so a log of any length opens at once.
class SentLogModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    SentLogModel(TextTable& texts, QObject* parent = nullptr);

    // Replaces every row with these lines (file order).
    void SetLines(std::vector<std::string> lines);
    void AppendLive(const SentLogEntry& entry);
    void Clear();

    // The row's log line; null for a live row, whose line was not read.
    const std::string* LineAt(int row) const;
    // The record of a live row; null for a row read from the file.
    const SentLogEntry* LiveEntryAt(int row) const;
    std::u16string Cell(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const HistoryCells& CellsOf(int row) const;

    std::array<QString, kHistoryColumns> m_headers;
    std::vector<std::string> m_lines;
    std::vector<SentLogEntry> m_live;
    // A painted row asks for its five cells in turn: split its line once.
    mutable int m_cachedRow = -1;
    mutable HistoryCells m_cachedCells;
};
