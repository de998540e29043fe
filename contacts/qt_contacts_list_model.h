#pragma once

#include <QAbstractListModel>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "contacts/contact_list.h"

// The contacts dialog's list: one row per contact with a nickname, in display order,
// narrowed by the search. Each row is its contact (not just its nickname), so two
// contacts of the same nickname each show their own details. The texts the search
// compares are folded once when the list is set, so a search over ten thousand
// contacts is a scan of prepared strings.
class ContactsListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ContactsListModel(QObject* parent = nullptr);

    // The list to show; kept alive by the model while it shows it.
    void SetList(std::shared_ptr<const ContactList> list);
    const std::shared_ptr<const ContactList>& List() const { return m_list; }
    // Keeps the rows the search text keeps (empty: every row).
    void SetSearch(const std::u16string& searchText);

    const Contact* ContactAt(int row) const;
    // The row showing the contact with this id; -1 when it is not shown.
    int RowOf(std::int32_t id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Entry {
        const Contact* contact;
        QString nick;
        std::u16string foldedNick;
        std::u16string foldedGiven;
        std::u16string foldedFamily;
    };
    void Filter();

    std::shared_ptr<const ContactList> m_list;
    std::vector<Entry> m_entries;  // every contact with a nickname, display order
    std::vector<int> m_shown;      // indices into m_entries
    std::u16string m_foldedSearch;
};
