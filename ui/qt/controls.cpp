#include "ui/qt/controls.hpp"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <utility>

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

int ChoiceList::rows() const { return model() != nullptr ? model()->rowCount(rootIndex()) : 0; }

int ChoiceList::pageRows() const { return std::max(1, viewport()->height() / rowHeight_); }

int ChoiceList::rowAt(int y) const {
    const int at = y + verticalOffset();
    if (at < 0) return -1;
    const int row = at / rowHeight_;
    return row < rows() ? row : -1;
}

QModelIndex ChoiceList::indexOf(int row) const {
    return model() != nullptr ? model()->index(row, modelColumn(), rootIndex()) : QModelIndex();
}

// The rows' height, from the delegate: all rows are as high as the first.
void ChoiceList::doItemsLayout() {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex first = indexOf(0);
    rowHeight_ = std::max(1, itemDelegateForIndex(first)->sizeHint(option, first).height());
    // Not QListView's, which lays out every row.
    QAbstractItemView::doItemsLayout();  // NOLINT(bugprone-parent-virtual-call)
}

// Rows from `start` on moved: the bars follow once the model's change is
// done, and the view is drawn again only if those rows are in it.
void ChoiceList::rowsShifted(int start) {
    const int lastShown = (verticalOffset() + viewport()->height() - 1) / rowHeight_;
    if (start <= lastShown) redraw_ = true;
    if (std::exchange(refreshing_, true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshing_ = false;
            updateGeometries();
            if (std::exchange(redraw_, false)) viewport()->update();
        },
        Qt::QueuedConnection);
}

// Not QListView's, which lays every row out again.
void ChoiceList::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);  // NOLINT(bugprone-parent-virtual-call)
    if (parent == rootIndex()) rowsShifted(start);
}

void ChoiceList::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);  // NOLINT(bugprone-parent-virtual-call)
    if (parent == rootIndex()) rowsShifted(start);
}

// Scrolled a row at a time, or a pixel, as the style asks.
void ChoiceList::updateGeometries() {
    const int count = rows();
    QScrollBar* bar = verticalScrollBar();
    if (verticalScrollMode() == ScrollPerItem) {
        const int page = pageRows();
        bar->setSingleStep(1);
        bar->setPageStep(page);
        bar->setRange(0, std::max(0, count - page));
    } else {
        bar->setSingleStep(rowHeight_);
        bar->setPageStep(viewport()->height());
        bar->setRange(0, std::max(0, count * rowHeight_ - viewport()->height()));
    }
    horizontalScrollBar()->setRange(0, 0);
    // Not QListView's, which sets the bars from its own layout.
    QAbstractItemView::updateGeometries();  // NOLINT(bugprone-parent-virtual-call)
}

int ChoiceList::verticalOffset() const {
    const int value = verticalScrollBar()->value();
    return verticalScrollMode() == ScrollPerItem ? value * rowHeight_ : value;
}

int ChoiceList::horizontalOffset() const { return horizontalScrollBar()->value(); }

// Not QListView's, which scrolls by its own layout's rows.
void ChoiceList::scrollContentsBy(int dx, int dy) {
    const int pixels = verticalScrollMode() == ScrollPerItem ? dy * rowHeight_ : dy;
    QAbstractItemView::scrollContentsBy(dx, pixels);  // NOLINT(bugprone-parent-virtual-call)
}

QSize ChoiceList::viewportSizeHint() const { return {viewport()->width(), rows() * rowHeight_}; }

QRect ChoiceList::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
        index.column() != modelColumn())
        return {};
    return {-horizontalOffset(), index.row() * rowHeight_ - verticalOffset(), viewport()->width(), rowHeight_};
}

QModelIndex ChoiceList::indexAt(const QPoint& point) const {
    if (point.x() < 0 || point.x() >= viewport()->width()) return {};
    const int row = rowAt(point.y());
    return row >= 0 ? indexOf(row) : QModelIndex();
}

// A row clicked is brought wholly into view a moment later, once no double
// click can follow, unless the list has been scrolled since: it stays where
// the user put it.
void ChoiceList::mousePressEvent(QMouseEvent* event) {
    scrolledAtPress_ = verticalScrollBar()->value();
    QListView::mousePressEvent(event);
}

void ChoiceList::timerEvent(QTimerEvent* event) {
    inTimer_ = true;
    QListView::timerEvent(event);
    inTimer_ = false;
}

void ChoiceList::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model()) return;
    if (inTimer_ && verticalScrollBar()->value() != scrolledAtPress_) return;
    // The bars first learn of rows that may have come since their last
    // update, still waiting its turn on a busy machine: else the row's place
    // may lie past their end.
    executeDelayedItemsLayout();
    if (refreshing_) updateGeometries();
    const bool byRow = verticalScrollMode() == ScrollPerItem;
    const int unit = byRow ? 1 : rowHeight_;
    const int view = byRow ? pageRows() : viewport()->height();
    const int top = index.row() * unit;
    const int bottom = top + unit;  // past the row
    QScrollBar* bar = verticalScrollBar();
    int value = bar->value();
    switch (hint) {
        case EnsureVisible:
            if (top < value)
                value = top;
            else if (bottom > value + view)
                value = bottom - view;
            break;
        case PositionAtTop:
            value = top;
            break;
        case PositionAtBottom:
            value = bottom - view;
            break;
        case PositionAtCenter:
            value = top - (view - unit) / 2;
            break;
    }
    bar->setValue(value);
}

QModelIndex ChoiceList::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int count = rows();
    if (count == 0) return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return indexOf(0);
    const int row = current.row();
    // A page: the row a viewport's height less a pixel further on.
    const int page = std::max(1, (viewport()->height() - 1) / rowHeight_);
    switch (action) {
        case MoveUp:
        case MovePrevious:
            return indexOf(std::max(0, row - 1));
        case MoveDown:
        case MoveNext:
            return indexOf(std::min(count - 1, row + 1));
        case MovePageUp:
            return indexOf(std::max(0, row - page));
        case MovePageDown:
            return indexOf(std::min(count - 1, row + page));
        case MoveHome:
            return indexOf(0);
        case MoveEnd:
            return indexOf(count - 1);
        default:
            return current;
    }
}

void ChoiceList::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const QRect area = rect.normalized();
    QItemSelection selection;
    const int count = rows();
    if (count > 0 && area.right() >= 0 && area.left() < viewport()->width()) {
        const int first = std::max(0, (area.top() + verticalOffset()) / rowHeight_);
        const int last = std::min(count - 1, (area.bottom() + verticalOffset()) / rowHeight_);
        if (area.bottom() + verticalOffset() >= 0 && first <= last) selection.select(indexOf(first), indexOf(last));
    }
    selectionModel()->select(selection, command);
}

QRegion ChoiceList::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex()) continue;
        const QRect first = visualRect(indexOf(range.top()));
        region += QRect(first.left(), first.top(), first.width(), (range.bottom() - range.top() + 1) * rowHeight_)
                      .intersected(viewport()->rect());
    }
    return region;
}

bool ChoiceList::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
            hover_ = rowAt(static_cast<QHoverEvent*>(event)->position().toPoint().y());
            break;
        case QEvent::HoverLeave:
        case QEvent::Leave:
            hover_ = -1;
            break;
        default:
            break;
    }
    return QListView::viewportEvent(event);
}

void ChoiceList::tell(QAccessible::Event kind, int row) {
    QAccessibleEvent event(this, kind);
    event.setChild(row);
    QAccessible::updateAccessibility(&event);
}

// A screen reader hears of the row that is current and of rows chosen, by
// their place in the list.
void ChoiceList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (QAccessible::isActive() && current.isValid() && hasFocus()) tell(QAccessible::Focus, current.row());
    // Not QListView's, which names rows by its own layout.
    QAbstractItemView::currentChanged(current, previous);  // NOLINT(bugprone-parent-virtual-call)
}

void ChoiceList::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    if (QAccessible::isActive()) {
        if (const QModelIndex chosen = selected.indexes().value(0); chosen.isValid())
            tell(QAccessible::SelectionAdd, chosen.row());
        if (const QModelIndex left = deselected.indexes().value(0); left.isValid())
            tell(QAccessible::SelectionRemove, left.row());
    }
    QAbstractItemView::selectionChanged(selected, deselected);  // NOLINT(bugprone-parent-virtual-call)
}

// The rows in the damaged part of the view, each drawn by the delegate.
void ChoiceList::paintEvent(QPaintEvent* event) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QStyle::State state = option.state;
    const bool enabled = (state & QStyle::State_Enabled) != 0;
    const QRect area = event->rect();
    const int count = rows();
    const int first = std::max(0, (area.top() + verticalOffset()) / rowHeight_);
    const int last = std::min(count - 1, (area.bottom() + verticalOffset()) / rowHeight_);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = indexOf(row);
        option.rect = visualRect(index);
        option.state = state;
        if (selectionModel() != nullptr && selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
        if (enabled) {
            const bool itemEnabled = (model()->flags(index) & Qt::ItemIsEnabled) != 0;
            if (!itemEnabled) option.state &= ~QStyle::State_Enabled;
            option.palette.setCurrentColorGroup(itemEnabled ? QPalette::Normal : QPalette::Disabled);
        }
        if (focus && current == index) option.state |= QStyle::State_HasFocus;
        option.state.setFlag(QStyle::State_MouseOver, row == hover_);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void ChoiceList::keyPressEvent(QKeyEvent* event) {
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
            tell(QAccessible::Focus, current.row());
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
