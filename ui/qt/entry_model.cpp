/*
 * Serves names to Qt's views straight from a list held by reference, while the row count is its
 * own and moves only between the begin and end calls that announce a change.
 */
#include "ui/qt/entry_model.hpp"

#include "launcher/names.hpp"

namespace doravel::ui {

QString displayName(std::string_view name) {
    const std::string shown = visible_name(name);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

EntryModel::EntryModel(const NameList& entries, QObject* parent)
    : QAbstractListModel(parent), entries_(entries), rows_(static_cast<int>(entries.size())) {}

void EntryModel::reload() {
    beginResetModel();
    rows_ = static_cast<int>(entries_.size());
    endResetModel();
}

// The list already holds the name, but views must still find the old count until beginInsertRows()
// returns, hence `rows_` rather than the list's size.
void EntryModel::inserted(int row) {
    beginInsertRows({}, row, row);
    ++rows_;
    endInsertRows();
}

void EntryModel::removed(int row) {
    beginRemoveRows({}, row, row);
    --rows_;
    endRemoveRows();
}

int EntryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

// With three names cut to two and removed() still to come, row 2 gives an empty value, not a read
// past the end.
QVariant EntryModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= static_cast<int>(entries_.size())) return {};
    return displayName(entries_[static_cast<std::size_t>(index.row())]);
}

}  // namespace doravel::ui
