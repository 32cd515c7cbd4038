// A help file's contents tree, read from its sitemap (.hhc): nested lists
// of entries, each with a name and the page it leads to.
#pragma once

#include <vector>

#include <QByteArray>
#include <QString>

namespace doravel::ui {

struct ContentsEntry {
    QString name;
    QString local;  // the page, as the sitemap names it; may be empty
    std::vector<ContentsEntry> children;
};

// Whatever the bytes: a damaged sitemap gives what could be read of it, or
// nothing, never more than a few thousand entries nor a deep nesting.
std::vector<ContentsEntry> parse_sitemap(const QByteArray& sitemap);

}  // namespace doravel::ui
