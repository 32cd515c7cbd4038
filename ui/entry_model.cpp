#include "ui/entry_model.hpp"

namespace doravel::ui {

EntryModel::EntryModel(const NameList& entries, QObject* parent)
    : QAbstractListModel(parent), entries_(entries), rows_(static_cast<int>(entries.size())) {}

void EntryModel::reload() {
    beginResetModel();
    rows_ = static_cast<int>(entries_.size());
    endResetModel();
}

int EntryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant EntryModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= static_cast<int>(entries_.size())) return {};
    const std::string_view name = entries_[static_cast<std::size_t>(index.row())];
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace doravel::ui
