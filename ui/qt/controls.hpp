// The window's lists and buttons, with the manners of a classic desktop
// dialog that Qt's own widgets lack.
#pragma once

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
class ChoiceList : public QListView {
public:
    explicit ChoiceList(QWidget* parent);

    // Rows laid out at a time in batched layout: a few milliseconds' work.
    static constexpr int kLayoutBatch = 50'000;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void finishLayout();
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
