// What a screen reader is told of a help page: a read-only document whose
// text it can read by character, word, line and paragraph, and whose links
// are its children, each a hyperlink over its part of the text.
#pragma once

#include <vector>

#include <QAccessibleWidget>
#include <QMetaObject>

#include "ui/qt/hypertext_bridge.hpp"

class QTextBrowser;

namespace doravel::ui {

class PageAccessible : public QAccessibleWidget, public QAccessibleTextInterface, public AccessibleHypertext {
public:
    explicit PageAccessible(QTextBrowser* page);
    ~PageAccessible() override;
    PageAccessible(const PageAccessible&) = delete;
    PageAccessible& operator=(const PageAccessible&) = delete;

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    using QAccessibleWidget::text;

    // The page's widgets first, then its links in the order of the text.
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    int linkCount() const override;
    QAccessibleInterface* link(int index) const override;
    int linkIndexAt(int offset) const override;

private:
    QTextBrowser* page() const;
    // The links of the page as it is now, made afresh after it changed.
    const std::vector<QAccessible::Id>& links() const;
    void dropLinks() const;

    QMetaObject::Connection changes_;
    mutable bool linksCurrent_ = false;
    mutable std::vector<QAccessible::Id> links_;
};

}  // namespace doravel::ui
