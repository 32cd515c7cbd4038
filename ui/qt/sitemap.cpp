#include "ui/qt/sitemap.hpp"

#include <optional>

#include <QRegularExpression>

namespace doravel::ui {
namespace {

constexpr int kMostEntries = 5000;
constexpr int kMostDepth = 16;

// The value of `name="..."` (or '...', or bare) in a tag's attributes.
QString attribute(const QString& attributes, const QString& name) {
    static const QRegularExpression pattern(
        QStringLiteral(R"re(([A-Za-z_:-]+)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))re"));
    for (auto it = pattern.globalMatch(attributes); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(1).compare(name, Qt::CaseInsensitive) != 0) continue;
        QString value = match.captured(2) + match.captured(3) + match.captured(4);
        value.replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&#39;"), QLatin1String("'"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        return value;
    }
    return {};
}

}  // namespace

std::vector<ContentsEntry> parse_sitemap(const QByteArray& sitemap) {
    static const QRegularExpression tag(QStringLiteral(R"re(<\s*(/?)\s*([A-Za-z]+)([^>]*)>)re"));
    const QString text = QString::fromUtf8(sitemap);
    std::vector<ContentsEntry> root;
    // The lists being filled, innermost last; each points into the tree.
    std::vector<std::vector<ContentsEntry>*> lists{&root};
    int lists_open = 0;  // <ul> seen and not yet closed
    int entries = 0;
    std::optional<ContentsEntry> entry;
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const bool closing = !match.captured(1).isEmpty();
        const QString name = match.captured(2).toLower();
        const QString attributes = match.captured(3);
        if (name == QLatin1String("ul")) {
            if (!closing) {
                ++lists_open;
                // A list inside a list belongs to the entry just before it.
                std::vector<ContentsEntry>* current = lists.back();
                if (lists_open > 1 && !current->empty() && static_cast<int>(lists.size()) < kMostDepth)
                    lists.push_back(&current->back().children);
                else if (lists_open > 1)
                    lists.push_back(current);
            } else if (lists_open > 0) {
                --lists_open;
                if (lists.size() > 1) lists.pop_back();
            }
        } else if (name == QLatin1String("object")) {
            if (!closing && attribute(attributes, QStringLiteral("type"))
                                    .compare(QLatin1String("text/sitemap"), Qt::CaseInsensitive) == 0) {
                entry.emplace();
            } else if (closing && entry) {
                if (!entry->name.isEmpty() && entries < kMostEntries) {
                    lists.back()->push_back(std::move(*entry));
                    ++entries;
                }
                entry.reset();
            }
        } else if (name == QLatin1String("param") && entry) {
            const QString param = attribute(attributes, QStringLiteral("name"));
            if (param.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
                entry->name = attribute(attributes, QStringLiteral("value"));
            else if (param.compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0)
                entry->local = attribute(attributes, QStringLiteral("value"));
        }
    }
    return root;
}

}  // namespace doravel::ui
