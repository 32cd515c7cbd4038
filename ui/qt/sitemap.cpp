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

// The tree as its tags come: lists, the entries in them, and their fields.
class SitemapReader {
public:
    std::vector<ContentsEntry> take() { return std::move(root_); }

    void list(bool closing) {
        if (closing) {
            if (lists_open_ == 0) return;
            --lists_open_;
            if (lists_.size() > 1) lists_.pop_back();
            return;
        }
        ++lists_open_;
        if (lists_open_ == 1) return;
        // A list inside a list belongs to the entry just before it.
        std::vector<ContentsEntry>* current = lists_.back();
        const bool deeper = !current->empty() && static_cast<int>(lists_.size()) < kMostDepth;
        lists_.push_back(deeper ? &current->back().children : current);
    }

    void object(bool closing, const QString& attributes) {
        if (!closing) {
            if (attribute(attributes, QStringLiteral("type"))
                    .compare(QLatin1String("text/sitemap"), Qt::CaseInsensitive) == 0)
                entry_.emplace();
            return;
        }
        if (!entry_) return;
        if (!entry_->name.isEmpty() && entries_ < kMostEntries) {
            lists_.back()->push_back(std::move(*entry_));
            ++entries_;
        }
        entry_.reset();
    }

    void param(const QString& attributes) {
        if (!entry_) return;
        const QString param = attribute(attributes, QStringLiteral("name"));
        if (param.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
            entry_->name = attribute(attributes, QStringLiteral("value"));
        else if (param.compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0)
            entry_->local = attribute(attributes, QStringLiteral("value"));
    }

private:
    std::vector<ContentsEntry> root_;
    // The lists being filled, innermost last; each points into the tree.
    std::vector<std::vector<ContentsEntry>*> lists_{&root_};
    int lists_open_ = 0;  // <ul> seen and not yet closed
    int entries_ = 0;
    std::optional<ContentsEntry> entry_;
};

}  // namespace

std::vector<ContentsEntry> parse_sitemap(const QByteArray& sitemap) {
    static const QRegularExpression tag(QStringLiteral(R"re(<\s*(/?)\s*([A-Za-z]+)([^>]*)>)re"));
    SitemapReader reader;
    for (auto it = tag.globalMatch(QString::fromUtf8(sitemap)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const bool closing = !match.captured(1).isEmpty();
        const QString name = match.captured(2).toLower();
        if (name == QLatin1String("ul"))
            reader.list(closing);
        else if (name == QLatin1String("object"))
            reader.object(closing, match.captured(3));
        else if (name == QLatin1String("param"))
            reader.param(match.captured(3));
    }
    return reader.take();
}

}  // namespace doravel::ui
