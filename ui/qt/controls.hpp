// The window's lists and buttons, with the manners of a classic desktop
// dialog that Qt's own widgets lack.
#pragma once

#include <QAccessible>
#include <QListView>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace doravel::ui {

// A tooltip that shows `text` as it is, whatever marks it holds.
QString asToolTip(const QString& text);

// How far apart two colours are to the eye: 1 for the same, 21 for black on
// white (the ratio of their relative luminances, each plus 0.05).
double contrastRatio(const QColor& one, const QColor& other);

// A list's notice: its placeholder text's colour, drawn nearer the text's
// until it reads at 4.5:1 at least on the list's background.
QColor noticeColour(const QPalette& palette);

// A single-selection list whose choice the user can change but not clear:
// a click, Ctrl+click or Ctrl+space always leaves the entry under it chosen.
// With nothing chosen, the first Down, Up or Home chooses the first entry. Names
// too long for a row are shortened in the middle, keeping their ends, and
// show whole in a tooltip.
//
// Every row is one height, so the list places its rows by arithmetic
// rather than laying them out: a row inserted or removed costs the same in
// a list of ten names as in one of a million, and a new list is whole to
// the keys at once.
class ChoiceList : public QListView {
public:
    explicit ChoiceList(QWidget* parent);

    // A long list: more rows than a plain list view lays out at a time.
    static constexpr int kLayoutBatch = 50'000;

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void scrollContentsBy(int dx, int dy) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    QSize viewportSizeHint() const override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mousePressEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    int rows() const;
    // Rows wholly in view.
    int pageRows() const;
    // The row at `y` in the viewport, or -1 past the last one.
    int rowAt(int y) const;
    QModelIndex indexOf(int row) const;
    void rowsShifted(int start);
    // Tells a screen reader of `row`, the child of the list it is.
    void tell(QAccessible::Event kind, int row);

    int rowHeight_ = 1;
    int hover_ = -1;  // the row under the mouse
    int scrolledAtPress_ = -1;
    bool refreshing_ = false;  // the bars are to follow a change of rows
    bool redraw_ = false;
    bool inTimer_ = false;
};

// Draws one entry on a row of the font's full line spacing.
class EntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The text as the row shows it: whole, or shortened in the middle.
    QString shownText(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    int textWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

// A push button that Enter presses as well as space, without being the
// window's default button.
class PushButton : public QPushButton {
public:
    PushButton(const QString& caption, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace doravel::ui
