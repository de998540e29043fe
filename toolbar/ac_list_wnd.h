#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <memory>

#include "contacts/recipient_entries.h"

// The rows of the match list: one run of the recipient box's entries, shown without
// copying them (a key press that matches thousands of entries costs nothing more here).
class RecipientMatchModel final : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;
    void Show(std::shared_ptr<const RecipientEntries> entries, RecipientEntries::Range range);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QString Entry(int row) const;

private:
    std::shared_ptr<const RecipientEntries> m_entries;
    RecipientEntries::Range m_range;
};

// The recipient box's match list: a frameless top-level window directly below the box,
// as wide as it, at most kVisibleRows rows high (more matches scroll). It never takes
// the keyboard focus: the box keeps it and drives the list with Up, Down and Escape.
// Owned by the box, which deletes it; lives on the UI thread.
class CACListWnd final : public QListView {
    Q_OBJECT

public:
    static constexpr int kVisibleRows = 8;
    // How long a clicked entry stays shown before the list goes.
    static constexpr int kHideAfterClickMs = 500;

    explicit CACListWnd(QWidget* box);
    ~CACListWnd() override;

    // Shows the run of entries under the box; an empty run hides the list.
    void ShowMatches(std::shared_ptr<const RecipientEntries> entries, RecipientEntries::Range range);
    void HideList();
    int MatchCount() const { return m_model.rowCount(); }
    // Moves the selection by one row (down for a positive step) and answers the entry
    // now selected; the empty text when there is nothing to select.
    QString MoveSelection(int step);
    QString SelectedEntry() const;

signals:
    // A row was clicked: the box takes the entry.
    void EntryPicked(const QString& entry);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceUnderBox();

    QPointer<QWidget> m_box;
    QPointer<QWidget> m_watchedWindow;
    RecipientMatchModel m_model;
};
