#include "ui/qt/page_accessible.hpp"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextLayout>

namespace doravel::ui {

PageAccessible::PageAccessible(QTextBrowser* page) : QAccessibleWidget(page, QAccessible::Document) {}

QTextBrowser* PageAccessible::page() const { return static_cast<QTextBrowser*>(widget()); }

QAccessible::Role PageAccessible::role() const { return QAccessible::Document; }

QAccessible::State PageAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    state.focusable = true;
    return state;
}

void* PageAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

void PageAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    const QTextCursor cursor = page()->textCursor();
    if (selectionIndex != 0 || !cursor.hasSelection()) return;
    *startOffset = cursor.selectionStart();
    *endOffset = cursor.selectionEnd();
}

int PageAccessible::selectionCount() const { return page()->textCursor().hasSelection() ? 1 : 0; }

void PageAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void PageAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex != 0) return;
    QTextCursor cursor = page()->textCursor();
    cursor.clearSelection();
    page()->setTextCursor(cursor);
}

void PageAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0) return;
    const int end = characterCount();
    QTextCursor cursor = page()->textCursor();
    cursor.setPosition(std::clamp(startOffset, 0, end));
    cursor.setPosition(std::clamp(endOffset, 0, end), QTextCursor::KeepAnchor);
    page()->setTextCursor(cursor);
}

int PageAccessible::cursorPosition() const { return page()->textCursor().position(); }

void PageAccessible::setCursorPosition(int position) {
    QTextCursor cursor = page()->textCursor();
    cursor.setPosition(std::clamp(position, 0, characterCount()));
    page()->setTextCursor(cursor);
}

// The document's text, one character for each cursor position: a new
// paragraph is a line break, an image the object replacement character.
QString PageAccessible::text(int startOffset, int endOffset) const {
    const QString all = page()->document()->toPlainText();
    if (endOffset < 0 || endOffset > all.size()) endOffset = static_cast<int>(all.size());
    startOffset = std::clamp(startOffset, 0, endOffset);
    return all.mid(startOffset, endOffset - startOffset);
}

// Lines are the lines on screen; the other boundaries are the text's own.
QString PageAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                     int* endOffset) const {
    if (boundaryType != QAccessible::LineBoundary)
        return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
    const int count = characterCount();
    offset = std::clamp(offset, 0, count);
    const QTextBlock block = page()->document()->findBlock(offset);
    *startOffset = *endOffset = offset;
    if (!block.isValid() || block.layout() == nullptr) return {};
    const QTextLine line = block.layout()->lineForTextPosition(offset - block.position());
    if (!line.isValid()) {
        *startOffset = block.position();
        *endOffset = std::min(block.position() + block.length(), count);
    } else {
        *startOffset = block.position() + line.textStart();
        // A block's last line takes its paragraph break with it.
        const bool last = line.lineNumber() == block.layout()->lineCount() - 1;
        *endOffset = std::min(*startOffset + line.textLength() + (last ? 1 : 0), count);
    }
    return text(*startOffset, *endOffset);
}

int PageAccessible::characterCount() const { return page()->document()->characterCount() - 1; }

QRect PageAccessible::characterRect(int offset) const {
    QTextCursor cursor(page()->document());
    cursor.setPosition(std::clamp(offset, 0, characterCount()));
    QRect rect = page()->cursorRect(cursor);
    const QString character = text(offset, offset + 1);
    if (!character.isEmpty() && character != QLatin1String("\n"))
        rect.setWidth(QFontMetrics(cursor.charFormat().font()).horizontalAdvance(character));
    rect.moveTopLeft(page()->viewport()->mapToGlobal(rect.topLeft()));
    return rect;
}

int PageAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint inside = page()->viewport()->mapFromGlobal(point);
    if (!page()->viewport()->rect().contains(inside)) return -1;
    const QPointF inDocument(inside.x() + page()->horizontalScrollBar()->value(),
                             inside.y() + page()->verticalScrollBar()->value());
    return page()->document()->documentLayout()->hitTest(inDocument, Qt::FuzzyHit);
}

void PageAccessible::scrollToSubstring(int startIndex, int endIndex) {
    QTextCursor cursor(page()->document());
    cursor.setPosition(std::clamp(endIndex, 0, characterCount()));
    page()->setTextCursor(cursor);
    page()->ensureCursorVisible();
    cursor.setPosition(std::clamp(startIndex, 0, characterCount()));
    page()->setTextCursor(cursor);
    page()->ensureCursorVisible();
}

QString PageAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = offset;
    *endOffset = std::min(offset + 1, characterCount());
    return {};
}

}  // namespace doravel::ui
