#pragma once

#include <optional>

#include <QByteArray>
#include <QHash>
#include <QString>

namespace doravel::ui {

// A help file's pages and images, read by doravel-help-reader in a process of
// its own and then held here.
class HelpArchive {
public:
    // Nothing when no page could be read; `error` says why.
    static std::optional<HelpArchive> load(const QString& help_file, QString& error);

    const QString& defaultTopic() const { return default_topic_; }
    // A file such as "/index.html"; nothing when it is not there.
    std::optional<QByteArray> file(const QString& path) const;
    // The contents tree's sitemap (the first .hhc file by name), if any.
    std::optional<QByteArray> sitemap() const;

private:
    QString default_topic_;
    QHash<QString, QByteArray> files_;
};

// Where the reader is: beside the program.
QString helpReaderProgram();

}  // namespace doravel::ui
