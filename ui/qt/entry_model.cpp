#include "ui/qt/entry_model.hpp"

namespace doravel::ui {

QString displayName(std::string_view name) {
    QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    for (QChar& c : text) {
        if (c.unicode() < 0x20) c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7F) c = QChar(0x2421);
    }
    return text;
}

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
    return displayName(entries_[static_cast<std::size_t>(index.row())]);
}

}  // namespace doravel::ui
