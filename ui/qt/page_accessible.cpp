#include "ui/qt/page_accessible.hpp"

#include <QAbstractTextDocumentLayout>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextLayout>
#include <QWindow>

namespace doravel::ui {
namespace {

// One link of a page: a hyperlink over its characters [start, end) of the
// page's text, pressed as a click on it is.
class LinkAccessible : public QAccessibleInterface,
                       public QAccessibleHyperlinkInterface,
                       public QAccessibleActionInterface {
public:
    LinkAccessible(QTextBrowser* page, int start, int end, QString href)
        : page_(page), start_(start), end_(end), href_(std::move(href)) {}

    bool isValid() const override { return !page_.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return page_ ? page_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return page_ ? QAccessible::queryAccessibleInterface(page_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name || !page_) return {};
        return page_->document()->toPlainText().mid(start_, end_ - start_);
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!page_) return {};
        QTextCursor from(page_->document());
        from.setPosition(start_);
        QTextCursor to(page_->document());
        to.setPosition(end_);
        const QRect shown = page_->cursorRect(from).united(page_->cursorRect(to));
        return {page_->viewport()->mapToGlobal(shown.topLeft()), shown.size()};
    }

    QAccessible::Role role() const override { return QAccessible::Link; }

    QAccessible::State state() const override {
        QAccessible::State state;
        state.focusable = true;
        state.linked = true;
        if (!page_) {
            state.invalid = true;
            return state;
        }
        state.invisible = !page_->isVisible();
        const QTextCursor cursor = page_->textCursor();
        state.focused = page_->hasFocus() && cursor.selectionStart() == start_ && cursor.selectionEnd() == end_;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::HyperlinkInterface) return static_cast<QAccessibleHyperlinkInterface*>(this);
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QString anchor() const override { return text(QAccessible::Name); }
    QString anchorTarget() const override {
        return page_ ? page_->source().resolved(QUrl(href_)).toString() : QString();
    }
    int startIndex() const override { return start_; }
    int endIndex() const override { return end_; }

    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    // Later, not at once: the page the link leads to takes the place of this
    // one, and of this link with it.
    void doAction(const QString& name) override {
        if (name != pressAction() || !page_) return;
        QPointer<QTextBrowser> page = page_;
        const QUrl href(href_);
        QMetaObject::invokeMethod(
            page_.data(),
            [page, href] {
                if (page) emit page->anchorClicked(href);
            },
            Qt::QueuedConnection);
    }

private:
    QPointer<QTextBrowser> page_;
    int start_;
    int end_;
    QString href_;
};

}  // namespace

PageAccessible::PageAccessible(QTextBrowser* page) : QAccessibleWidget(page, QAccessible::Document) {
    changes_ = QObject::connect(page->document(), &QTextDocument::contentsChanged, page, [this] { dropLinks(); });
}

PageAccessible::~PageAccessible() {
    QObject::disconnect(changes_);
    dropLinks();
}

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

int PageAccessible::childCount() const { return QAccessibleWidget::childCount() + static_cast<int>(links().size()); }

QAccessibleInterface* PageAccessible::child(int index) const {
    const int widgets = QAccessibleWidget::childCount();
    return index < widgets ? QAccessibleWidget::child(index) : link(index - widgets);
}

int PageAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const std::vector<QAccessible::Id>& all = links();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (QAccessible::accessibleInterface(all[i]) == child)
            return QAccessibleWidget::childCount() + static_cast<int>(i);
    return QAccessibleWidget::indexOfChild(child);
}

int PageAccessible::linkCount() const { return static_cast<int>(links().size()); }

QAccessibleInterface* PageAccessible::link(int index) const {
    const std::vector<QAccessible::Id>& all = links();
    if (index < 0 || index >= static_cast<int>(all.size())) return nullptr;
    return QAccessible::accessibleInterface(all[static_cast<std::size_t>(index)]);
}

int PageAccessible::linkIndexAt(int offset) const {
    for (int i = 0; i < linkCount(); ++i) {
        const QAccessibleHyperlinkInterface* one = link(i)->hyperlinkInterface();
        if (one->startIndex() <= offset && offset < one->endIndex()) return i;
    }
    return -1;
}

// A link is a run of text with one anchor's href, whatever its formats.
const std::vector<QAccessible::Id>& PageAccessible::links() const {
    if (linksCurrent_) return links_;
    dropLinks();
    linksCurrent_ = true;
    int start = -1;
    int end = -1;
    QString href;
    const auto add = [&] {
        if (start >= 0)
            links_.push_back(QAccessible::registerAccessibleInterface(new LinkAccessible(page(), start, end, href)));
        start = -1;
    };
    for (QTextBlock block = page()->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString target = format.isAnchor() ? format.anchorHref() : QString();
            if (start >= 0 && !target.isEmpty() && target == href && fragment.position() == end) {
                end += fragment.length();
                continue;
            }
            add();
            if (target.isEmpty()) continue;
            start = fragment.position();
            end = start + fragment.length();
            href = target;
        }
    }
    add();
    return links_;
}

void PageAccessible::dropLinks() const {
    for (const QAccessible::Id id : links_) QAccessible::deleteAccessibleInterface(id);
    links_.clear();
    linksCurrent_ = false;
}

QString PageAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = offset;
    *endOffset = std::min(offset + 1, characterCount());
    return {};
}

}  // namespace doravel::ui
