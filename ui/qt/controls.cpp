#include "ui/qt/controls.hpp"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace doravel::ui {

QString asToolTip(const QString& text) {
    // On one line while it is short; a long one wraps, if need be within a word.
    constexpr qsizetype kOneLine = 80;
    const QString start =
        text.size() <= kOneLine ? QStringLiteral("<p style=\"white-space:pre\">") : QStringLiteral("<p>");
    return start + text.toHtmlEscaped() + QStringLiteral("</p>");
}

namespace {

double luminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

// `over` painted with its alpha on the opaque `under`.
QColor blended(const QColor& over, const QColor& under, double weight) {
    const auto mix = [weight](double a, double b) { return a * weight + b * (1.0 - weight); };
    return QColor::fromRgbF(static_cast<float>(mix(over.redF(), under.redF())),
                            static_cast<float>(mix(over.greenF(), under.greenF())),
                            static_cast<float>(mix(over.blueF(), under.blueF())));
}

}  // namespace

double contrastRatio(const QColor& one, const QColor& other) {
    const double a = luminance(one) + 0.05;
    const double b = luminance(other) + 0.05;
    return std::max(a, b) / std::min(a, b);
}

QColor noticeColour(const QPalette& palette) {
    constexpr double kReadable = 4.5;
    const QColor background = palette.color(QPalette::Active, QPalette::Base);
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    const QColor soft = palette.color(QPalette::Active, QPalette::PlaceholderText);
    const QColor start = blended(soft, background, soft.alphaF());
    for (int step = 0; step <= 10; ++step) {
        const QColor colour = blended(text, start, step / 10.0);
        if (contrastRatio(colour, background) >= kReadable) return colour;
    }
    // A palette whose text is no better: black or white, whichever reads.
    return contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background) ? QColor(Qt::black)
                                                                                        : QColor(Qt::white);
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

// Entering a list says what is chosen in it, as a step to it does: told
// once the list's own focus has been, so that the row is what a screen
// reader is left on.
void ChoiceList::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    if (!QAccessible::isActive()) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QModelIndex current = currentIndex();
            if (!hasFocus() || !current.isValid() || !selectionModel()->isSelected(current)) return;
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild(current.row());
            QAccessible::updateAccessibility(&focus);
        },
        Qt::QueuedConnection);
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
