#pragma once

#include <QAbstractListModel>
#include <functional>

#include "messaging/composer_check_list.h"

// The composer's address-book list as a checkable list model over ComposerCheckList.
// A user's check or uncheck is not applied here: it is handed to `toggled`, which asks
// the list (the cap of 25, the "Send to" text) and then refreshes the model.
class AddressCheckModel final : public QAbstractListModel {
    Q_OBJECT

public:
    explicit AddressCheckModel(QObject* parent = nullptr);

    ComposerCheckList& List() { return m_list; }
    // After the list was refilled or its checks changed.
    void Reload();
    void ChecksChanged();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    std::function<void(int row, bool checked)> toggled;

private:
    ComposerCheckList m_list;
};
