/*
 * Presents the ComposerCheckList's entries to a Qt list view, one row per entry with its label and
 * checked state. A user's check goes to the toggled callback instead of being written here. The
 * owner changes the list through List() and then calls Reload after a refill or ChecksChanged
 * after checks move, so the view re-reads its rows.
 */
#include "messaging/qt_address_check_model.h"

AddressCheckModel::AddressCheckModel(QObject* parent) : QAbstractListModel(parent) {}

void AddressCheckModel::Reload() {
    beginResetModel();
    endResetModel();
}

void AddressCheckModel::ChecksChanged() {
    if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
}

int AddressCheckModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_list.Entries().size());
}

QVariant AddressCheckModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ComposerCheckList::Entry& entry = m_list.Entries()[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return QString::fromStdU16String(entry.label);
        case Qt::CheckStateRole:
            return entry.checked ? Qt::Checked : Qt::Unchecked;
        default:
            return {};
    }
}

bool AddressCheckModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Without a toggled handler the edit is refused; the row's check changes only once the handler
    // updates the list and ChecksChanged repaints it.
    if (role != Qt::CheckStateRole || !index.isValid() || !toggled) return false;
    toggled(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags AddressCheckModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}
