// AT-SPI's Hypertext and Hyperlink interfaces, which Qt's own bridge to the
// accessibility bus does not serve (Qt 6.4 answers Accessible, Component,
// Action, Text, EditableText, Value and Table only, and passes a link's
// QAccessibleHyperlinkInterface by). Put in front of Qt's objects on the
// bus, the bridge here answers those two and hands every other call to Qt.
#pragma once

class QAccessibleInterface;

namespace doravel::ui {

// An accessible text whose links are children with a hyperlink interface.
class AccessibleHypertext {
public:
    AccessibleHypertext() = default;
    AccessibleHypertext(const AccessibleHypertext&) = delete;
    AccessibleHypertext& operator=(const AccessibleHypertext&) = delete;
    virtual ~AccessibleHypertext() = default;

    virtual int linkCount() const = 0;
    virtual QAccessibleInterface* link(int index) const = 0;
    // The link that holds the character at `offset`, or -1.
    virtual int linkIndexAt(int offset) const = 0;
};

// Puts the bridge in place, now if Qt's is on the bus, else as soon as it
// comes; calling it again does nothing more.
void serveHypertext();

}  // namespace doravel::ui
