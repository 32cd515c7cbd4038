#include "ui/qt/controls.hpp"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>

namespace doravel::ui {

QString asToolTip(const QString& text) {
    // On one line while it is short; a long one wraps, if need be within a word.
    constexpr qsizetype kOneLine = 80;
    const QString start =
        text.size() <= kOneLine ? QStringLiteral("<p style=\"white-space:pre\">") : QStringLiteral("<p>");
    return start + text.toHtmlEscaped() + QStringLiteral("</p>");
}

ChoiceList::ChoiceList(QWidget* parent) : QListView(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setBatchSize(kLayoutBatch);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideMiddle);
    setItemDelegate(new EntryDelegate(this));
}

QItemSelectionModel::SelectionFlags ChoiceList::selectionCommand(const QModelIndex& index, const QEvent* event) const {
    const QItemSelectionModel::SelectionFlags flags = QListView::selectionCommand(index, event);
    // Only choosing another entry changes the choice.
    if (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) return QItemSelectionModel::NoUpdate;
    if ((flags & QItemSelectionModel::Clear) && !index.isValid()) return QItemSelectionModel::NoUpdate;
    return flags;
}

// Keys move over the whole list: a layout that is still going a batch at a
// time is finished first.
void ChoiceList::finishLayout() {
    const int rows = model() != nullptr ? model()->rowCount() : 0;
    if (layoutMode() != Batched || rows == 0 || visualRect(model()->index(rows - 1, 0)).isValid()) return;
    setLayoutMode(SinglePass);
    doItemsLayout();
}

void ChoiceList::keyPressEvent(QKeyEvent* event) {
    finishLayout();
    const bool step = event->key() == Qt::Key_Down || event->key() == Qt::Key_Up || event->key() == Qt::Key_Home;
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (step && plain && !selectionModel()->hasSelection() && model()->rowCount() > 0) {
        // Qt leaves the cursor on the first entry without choosing it, where
        // a step would pass it by; a classic list's first step chooses it.
        // The cursor moves there afresh, so that a screen reader is told.
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

int EntryDelegate::textWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    return text.width() - 2 * margin;
}

QString EntryDelegate::shownText(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    return option.fontMetrics.elidedText(text, Qt::ElideMiddle, textWidth(option, index));
}

QSize EntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Room below the baseline for underscores, and a pixel between rows.
    size.setHeight(std::max(size.height(), option.fontMetrics.lineSpacing() + 2));
    // As wide as the list, however long the name: a long one is shortened
    // rather than running out of sight.
    size.setWidth(0);
    return size;
}

void EntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    opt.text = shownText(option, index);
    opt.textElideMode = Qt::ElideNone;
    const QWidget* widget = option.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

bool EntryDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                              const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (shownText(option, index) == text) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(event->globalPos(), asToolTip(text), view->viewport(), option.rect);
    }
    return true;
}

PushButton::PushButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setAutoDefault(false);
    setDefault(false);
}

void PushButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !event->isAutoRepeat()) {
        click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

}  // namespace doravel::ui
