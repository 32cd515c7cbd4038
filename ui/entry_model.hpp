#pragma once

#include <QAbstractListModel>

#include "platform/name_list.hpp"

namespace doravel::ui {

// Shows a list of the launcher's names, as they are, without copying them.
// Names are bytes: those that are not UTF-8 show replacement marks.
class EntryModel : public QAbstractListModel {
public:
    EntryModel(const NameList& entries, QObject* parent);

    // Call after the names have changed.
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const NameList& entries_;
    int rows_ = 0;
};

}  // namespace doravel::ui
