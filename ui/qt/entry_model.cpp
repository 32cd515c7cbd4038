#include "ui/qt/entry_model.hpp"

namespace doravel::ui {

QString displayName(std::string_view name) {
    QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    for (QChar& c : text) {
        switch (c.unicode()) {
            case '\t': c = QChar(0x21E5); break;  // ⇥, the tab key's mark
            case '\n': c = QChar(0x21B5); break;  // ↵
            case '\r': c = QChar(0x23CE); break;  // ⏎
            default:
                if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QChar::ReplacementCharacter;
        }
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
