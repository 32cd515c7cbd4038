/*
 * Gets the contents of a help file by running a separate reader program on it and parsing the
 * records that program writes to its standard output. `load` starts the reader, waits for it
 * within a time limit, then walks the output with `Records` to fill the file map and the default
 * topic. The lookups after that work on the map in memory and start no process.
 */
#include "ui/qt/help_archive.hpp"

#include <QProcess>

#include "help_reader/protocol.hpp"
#include "platform/platform.hpp"

namespace doravel::ui {
namespace {

using namespace help_protocol;

// A forward-only cursor over the reader's output. It keeps a reference, so the byte array must
// outlive it.
class Records {
public:
    explicit Records(const QByteArray& bytes) : bytes_(bytes) {}

    bool take(const char* text) {
        const qsizetype length = qstrlen(text);
        if (bytes_.size() - at_ < length || bytes_.mid(at_, length) != text) return false;
        at_ += length;
        return true;
    }
    std::optional<char> kind() {
        if (at_ >= bytes_.size()) return std::nullopt;
        return bytes_[at_++];
    }
    // A field is a four-byte length, lowest byte first, then that many bytes: 05 01 00 00
    // announces 261. A length running past the end gives nothing, but its four bytes are already
    // consumed, so the caller has to stop there.
    std::optional<QByteArray> field() {
        if (bytes_.size() - at_ < 4) return std::nullopt;
        quint32 length = 0;
        for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(bytes_[at_ + i]);
        at_ += 4;
        if (static_cast<quint64>(bytes_.size() - at_) < length) return std::nullopt;
        QByteArray value = bytes_.mid(at_, static_cast<qsizetype>(length));
        at_ += static_cast<qsizetype>(length);
        return value;
    }

private:
    const QByteArray& bytes_;
    qsizetype at_ = 0;
};

constexpr auto kReaderName = "doravel-help-reader";

}  // namespace

QString helpReaderProgram() {
    const std::string folder = platform::program_folder();
    return QString::fromUtf8(folder.data(), static_cast<qsizetype>(folder.size())) + QLatin1Char('/') +
           QLatin1String(kReaderName);
}

std::optional<HelpArchive> HelpArchive::load(const QString& help_file, QString& error) {
    QProcess reader;
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    {
        const platform::OwnProgram program(kReaderName);
        reader.start(QString::fromStdString(program.path()), {help_file}, QIODevice::ReadOnly);
        if (!reader.waitForStarted(kViewerWaitMilliseconds)) {
            error = QStringLiteral("the help reader %1 could not be started: %2")
                        .arg(helpReaderProgram(), reader.errorString());
            return std::nullopt;
        }
    }
    reader.closeWriteChannel();
    if (!reader.waitForFinished(kViewerWaitMilliseconds)) {
        reader.kill();
        reader.waitForFinished();
    }
    const QByteArray output = reader.readAllStandardOutput();

    // What came before a crash or a hang still counts: a partial view is
    // better than none.
    HelpArchive archive;
    Records records(output);
    if (!records.take(kHeader)) {
        error = QStringLiteral("Not a help file, or damaged");
        return std::nullopt;
    }
    // The loop ends at the end of the output, at an unknown kind or at a field cut short, keeping
    // the files read so far; an error record discards them all.
    while (const auto kind = records.kind()) {
        if (*kind == kError) {
            const auto text = records.field();
            error = text ? QString::fromUtf8(*text) : QStringLiteral("Not a help file, or damaged");
            return std::nullopt;
        }
        if (*kind == kTopic) {
            const auto topic = records.field();
            if (!topic) break;
            archive.default_topic_ = QString::fromUtf8(*topic);
        } else if (*kind == kFile) {
            const auto path = records.field();
            const auto data = path ? records.field() : std::nullopt;
            if (!data) break;
            archive.files_.insert(QString::fromUtf8(*path), *data);
        } else {
            break;
        }
    }
    // Partial output passes only if it holds the default topic's file, spelled exactly as the
    // topic record has it.
    if (archive.default_topic_.isEmpty() || !archive.files_.contains(archive.default_topic_)) {
        error = QStringLiteral("Not a help file, or damaged");
        return std::nullopt;
    }
    return archive;
}

// An exact match wins; only a miss costs a scan of the whole map.
std::optional<QByteArray> HelpArchive::file(const QString& path) const {
    if (const auto it = files_.constFind(path); it != files_.constEnd()) return *it;
    // Links in help files often differ from the files' names in letter case.
    for (auto it = files_.constBegin(); it != files_.constEnd(); ++it)
        if (it.key().compare(path, Qt::CaseInsensitive) == 0) return *it;
    return std::nullopt;
}

// The smallest path wins, whatever the map's order. The comparison is case-sensitive, so "B.hhc"
// comes before "a.hhc".
std::optional<QByteArray> HelpArchive::sitemap() const {
    std::optional<QString> first;
    for (auto it = files_.constBegin(); it != files_.constEnd(); ++it)
        if (it.key().endsWith(QLatin1String(".hhc"), Qt::CaseInsensitive) && (!first || it.key() < *first))
            first = it.key();
    if (!first) return std::nullopt;
    return files_.value(*first);
}

}  // namespace doravel::ui
