#pragma once

#include <string_view>

#include <QAbstractListModel>

#include "platform/name_list.hpp"

namespace doravel::ui {

// A name as the screen shows it (see visible_name); bytes that are not UTF-8
// as replacement marks. The window's font has every mark used.
QString displayName(std::string_view name);

// Shows a list of the launcher's names, as they are, without copying them.
class EntryModel : public QAbstractListModel {
public:
    EntryModel(const NameList& entries, QObject* parent);

    // Call after the names have changed.
    void reload();
    // Call after one name has been inserted at `row` or removed from it.
    void inserted(int row);
    void removed(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const NameList& entries_;
    int rows_ = 0;
};

}  // namespace doravel::ui
