/*
 * Backs the contacts dialog's list view. SetList builds one Entry per contact that has a nickname,
 * holding its display text and its folded nick, given and family names. Filter then stores in
 * m_shown the indices of the entries that the folded search keeps. Every row Qt sees is a position
 * in m_shown, so ContactAt, RowOf and data all map a row through m_shown into m_entries. Both
 * setters wrap their rebuild in beginResetModel and endResetModel, so attached views drop every
 * index they held.
 */
#include "contacts/qt_contacts_list_model.h"

#include "contacts/contacts_dialog_rules.h"
#include "platform/codepage/codepage.h"

namespace {
QString ToQString(const std::u16string& text) {
    // Copies the UTF-16 units with their explicit length, so an embedded zero unit does not cut
    // the text short.
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

ContactsListModel::ContactsListModel(QObject* parent) : QAbstractListModel(parent) {}

void ContactsListModel::SetList(std::shared_ptr<const ContactList> list) {
    beginResetModel();
    m_list = std::move(list);
    m_entries.clear();
    if (m_list) {
        const std::vector<const Contact*> sorted = m_list->SortedView();
        m_entries.reserve(sorted.size());
        for (const Contact* contact : sorted) {
            // A contact without a nickname never enters m_entries, so no search can bring it back.
            if (contact->nick.empty()) {
                continue;
            }
            const std::u16string nick = platform::codepage::Utf8ToUtf16(contact->nick);
            m_entries.push_back(Entry{contact, ToQString(nick), SearchFold(nick),
                                      SearchFold(platform::codepage::Utf8ToUtf16(contact->given)),
                                      SearchFold(platform::codepage::Utf8ToUtf16(contact->family))});
        }
    }
    // Filter runs before endResetModel so that rowCount already reports the new rows when views
    // re-query.
    Filter();
    endResetModel();
}

void ContactsListModel::SetSearch(const std::u16string& searchText) {
    beginResetModel();
    // The search text is folded the same way as the stored texts, so SearchKeeps compares texts of
    // the same form.
    m_foldedSearch = SearchFold(searchText);
    Filter();
    endResetModel();
}

void ContactsListModel::Filter() {
    m_shown.clear();
    m_shown.reserve(m_entries.size());
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        if (SearchKeeps(m_foldedSearch, entry.foldedNick, entry.foldedGiven, entry.foldedFamily)) {
            m_shown.push_back(static_cast<int>(i));
        }
    }
}

const Contact* ContactsListModel::ContactAt(int row) const {
    // A row outside m_shown gives nullptr and touches neither vector.
    if (row < 0 || static_cast<std::size_t>(row) >= m_shown.size()) {
        return nullptr;
    }
    return m_entries[static_cast<std::size_t>(m_shown[static_cast<std::size_t>(row)])].contact;
}

int ContactsListModel::RowOf(std::int32_t id) const {
    for (std::size_t row = 0; row < m_shown.size(); ++row) {
        // This is a linear scan over the shown rows only, so a contact hidden by the search gives
        // -1 even though it is in the list.
        if (m_entries[static_cast<std::size_t>(m_shown[row])].contact->id == id) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

int ContactsListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

QVariant ContactsListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Entry& entry = m_entries[static_cast<std::size_t>(m_shown[static_cast<std::size_t>(index.row())])];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        return entry.nick;
    }
    return {};
}
