#include "ui/qt/folder_watch.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.hpp"

namespace doravel::ui {
namespace {

// How long a closing window waits for the watch thread; one that a folder
// holds in the system is left to end with the process.
constexpr std::chrono::milliseconds kThreadEndWait{200};

}  // namespace

// Follows the listed folder on the watch thread: its own changes and its
// parent's through `folders`; every folder above it, up to the root, for a
// rename, removal or making of the next folder on the path; and the mount
// table, for a mount over any part of it. Nothing here runs on the window's
// thread, so that a folder that hangs holds only this.
class PathWatch : public QObject {
public:
    // Called on the watch thread: `changed` when the folder or its parent
    // changed, `path_changed` when a folder on the path was renamed, removed
    // or made, or something was mounted over the path or taken off it.
    PathWatch(std::function<void(const QString& path)> changed, std::function<void()> path_changed)
        : changed_(std::move(changed)), path_changed_(std::move(path_changed)) {
        connect(&folders_, &QFileSystemWatcher::directoryChanged, this,
                [this](const QString& path) { changed_(path); });
        inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify_ >= 0) {
            auto* notifier = new QSocketNotifier(inotify_, QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, &PathWatch::readPathEvents);
        }
        // The kernel marks the mount table as changed with POLLPRI.
        mounts_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (mounts_ >= 0) {
            auto* notifier = new QSocketNotifier(mounts_, QSocketNotifier::Exception, this);
            connect(notifier, &QSocketNotifier::activated, this, [this] {
                if (const QString now = identity(mapped_); now != identity_) {
                    identity_ = now;
                    path_changed_();
                }
            });
        }
    }
    ~PathWatch() override {
        if (inotify_ >= 0) ::close(inotify_);
        if (mounts_ >= 0) ::close(mounts_);
    }

    // Watches `mapped`, or while it is missing the nearest folder above it
    // that is there, so that its making is seen too. Watches stay while the
    // folder is the same, so that no change between two looks is lost,
    // unless `again`. Calls `watched` with the folder's stamp once watched.
    // With `by_name`, the folder's own changes are left to the names' watch,
    // made on this thread just before, and `watched` is called even where
    // nothing else changed.
    // `seen` is the path's identity when the window asked: a mount or rename
    // since, before this thread came to it, is a change of the path too.
    void watch(const QString& mapped, const QString& seen, bool again, bool by_name,
               const std::function<void(const std::string& stamp, const QString& folder)>& watched) {
        QString folder = mapped;
        while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
            const QString parent = QFileInfo(folder).path();
            if (parent == folder) break;
            folder = parent;
        }
        if (!QFileInfo(folder).isDir()) folder.clear();
        QString parent = folder.isEmpty() ? QString() : QFileInfo(folder).path();
        if (parent == folder) parent.clear();
        const bool same = mapped == mapped_ && folder == folder_ && parent == parent_ && by_name == by_name_ && !again;
        if (!same) {
            by_name_ = by_name;
            mapped_ = mapped;
            folder_ = folder;
            parent_ = parent;
            if (const QStringList watched = folders_.directories(); !watched.isEmpty()) folders_.removePaths(watched);
            // A folder that cannot be read cannot be watched; its parent sees
            // its rights change.
            for (const QString& path : {by_name && folder == mapped ? QString() : folder, parent})
                if (!path.isEmpty()) folders_.addPath(path);
            watchPath(folder);
            identity_ = identity(mapped);
        }
        // The names' watch is new each time: the stamp follows it.
        if (!same || by_name) watched(platform::folder_stamp(mapped.toStdString()), folder);
        if (!same && identity_ != seen) path_changed_();
    }

private:
    // Each folder above `folder`, watched for the next one on the way down.
    void watchPath(const QString& folder) {
        if (inotify_ < 0) return;
        for (const auto& [wd, name] : next_) ::inotify_rm_watch(inotify_, wd);
        next_.clear();
        constexpr std::uint32_t kMask = IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVE_SELF |
                                        IN_DELETE_SELF | IN_ONLYDIR;
        QString below = folder;
        while (!below.isEmpty()) {
            const QString above = QFileInfo(below).path();
            if (above == below) break;
            const int wd = ::inotify_add_watch(inotify_, QFile::encodeName(above).constData(), kMask);
            if (wd >= 0) next_[wd] = QFile::encodeName(QFileInfo(below).fileName()).toStdString();
            below = above;
        }
    }

    void readPathEvents() {
        alignas(inotify_event) char buffer[16384];
        bool moved = false;
        for (ssize_t n; (n = ::read(inotify_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                // Events lost: anything may have changed.
                if ((event->mask & IN_Q_OVERFLOW) != 0) moved = true;
                const auto next = next_.find(event->wd);
                if (next == next_.end()) continue;
                if ((event->mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_UNMOUNT | IN_IGNORED)) != 0 ||
                    (event->len > 0 && next->second == event->name))
                    moved = true;
            }
        }
        if (moved) {
            identity_ = identity(mapped_);
            path_changed_();
        }
    }

public:
    // Which file system and inode each folder on the path is, from the root
    // down: a rename, a removal or a mount anywhere on it changes this.
    static QString identity(const QString& path) {
        QString seen;
        const QByteArray bytes = QFile::encodeName(path);
        for (qsizetype at = 0; at >= 0 && at < bytes.size();) {
            qsizetype end = bytes.indexOf('/', at + 1);
            if (end < 0) end = bytes.size();
            struct stat info {};
            const bool there = ::stat(bytes.left(end).constData(), &info) == 0;
            seen += there ? QStringLiteral("%1:%2/").arg(info.st_dev).arg(info.st_ino) : QStringLiteral("-/");
            if (!there) break;
            at = end;
        }
        return seen;
    }

private:
    bool by_name_ = false;
    std::function<void(const QString& path)> changed_;
    std::function<void()> path_changed_;
    QFileSystemWatcher folders_{this};
    int inotify_ = -1;
    int mounts_ = -1;
    std::map<int, std::string> next_;  // by watch, the name below the folder it watches
    QString mapped_;
    QString folder_;
    QString parent_;
    QString identity_;
};

// Where the watch thread leaves its news for the window's side, which may
// have gone while a folder held the thread.
struct FolderWatch::Mailbox {
    std::mutex mutex;
    FolderWatch* watch = nullptr;

    // Runs `task` on the window's thread, unless the watch has gone.
    void post(std::function<void(FolderWatch&)> task) {
        const std::lock_guard lock(mutex);
        if (watch == nullptr) return;
        QMetaObject::invokeMethod(
            watch, [watch = watch, task = std::move(task)] { task(*watch); }, Qt::QueuedConnection);
    }
};

FolderWatch::FolderWatch(Launcher& launcher, std::function<void(const std::vector<std::string>& names)> names_changed,
                         QObject* parent)
    : QObject(parent),
      launcher_(launcher),
      names_changed_(std::move(names_changed)),
      mailbox_(std::make_shared<Mailbox>()) {
    mailbox_->watch = this;
    // Watches are made on a thread of their own, started once the window is
    // shown: watching a folder of a million names takes the system a tenth
    // of a second.
    thread_ = new QThread(this);
    thread_->setObjectName("folder watch");
    rereadSoon_ = new QTimer(this);
    rereadSoon_->setSingleShot(true);
    rereadSoon_->setInterval(kBurst);
    path_ = new PathWatch(
        [mailbox = mailbox_](const QString& path) {
            mailbox->post([path](FolderWatch& watch) { watch.changedSoon(path != watch.watchedFolder_); });
        },
        [mailbox = mailbox_] { mailbox->post([](FolderWatch& watch) { watch.changedSoon(true); }); });
    path_->moveToThread(thread_);
    connect(thread_, &QThread::finished, path_, &QObject::deleteLater);
    connect(rereadSoon_, &QTimer::timeout, this, &FolderWatch::onFolderChanged);
    // The names a burst of changes touched, taken together as long after its
    // first: too many of them, and the burst gives one re-read.
    namesSoon_ = new QTimer(this);
    namesSoon_->setSingleShot(true);
    namesSoon_->setInterval(kBurst);
    connect(namesSoon_, &QTimer::timeout, this, &FolderWatch::onNamesChanged);
}

FolderWatch::~FolderWatch() {
    {
        const std::lock_guard lock(mailbox_->mutex);
        mailbox_->watch = nullptr;
    }
    // The watch thread starts once the window is shown.
    if (!thread_->isRunning() && !thread_->isFinished()) delete path_;
    thread_->quit();
    if (!thread_->wait(QDeadlineTimer(kThreadEndWait.count()))) thread_->setParent(nullptr);
}

void FolderWatch::start() {
    if (started_) return;
    started_ = true;
    thread_->start();
    watch();
}

void FolderWatch::listShown() {
    watch();
    checkStamp();
}

void FolderWatch::changedSoon(bool again) {
    if (again) watchAgain_ = true;
    if (!rereadSoon_->isActive()) rereadSoon_->start();
}

void FolderWatch::watch() {
    if (!started_) return;
    // A folder being read afresh is watched once its place is known.
    const std::string mapped = launcher_.lstFile.mapped_folder();
    if (mapped.empty()) return;
    const bool again = std::exchange(watchAgain_, false);
    // The names' watch of another folder, or of one whose path changed,
    // tells nothing more of this one; one of the same folder follows it
    // until its successor is there.
    if (mapped != namesFolder_ || again) dropNames();
    // The names' watch kept here sees every change until its successor is
    // there: the folder's stamp then tells nothing more.
    const bool followed = names_ != nullptr;
    const std::uint64_t request = ++namesRequest_;
    const QString seen = PathWatch::identity(QFile::decodeName(QByteArray::fromStdString(mapped)));
    QMetaObject::invokeMethod(
        path_,
        [mailbox = mailbox_, path = path_, again, mapped, seen, request, followed] {
            // Where the folder is there its names are followed one by one,
            // from now on: its own changes are news of those names alone,
            // and what came before shows in its stamp as of then. Made here,
            // not on the window's thread: watching a folder of a million
            // names takes the system a tenth of a second.
            const QString folder = QFile::decodeName(QByteArray::fromStdString(mapped));
            std::shared_ptr<platform::FolderNames> names;
            if (QFileInfo(folder).isDir()) names = std::make_shared<platform::FolderNames>(mapped);
            if (names && names->handle() < 0) names.reset();
            path->watch(
                folder, seen, again, names != nullptr,
                [&mailbox, &mapped, &names, request, followed](const std::string& stamp, const QString& watched) {
                    // Its one owner from here on, so that it ends where it is let go.
                    mailbox->post([mapped, stamp, watched, names = std::move(names), request,
                                   followed](FolderWatch& watch) mutable {
                        watch.onWatched(mapped, stamp, watched, std::move(names), request, followed);
                    });
                });
        },
        Qt::QueuedConnection);
}

// A change made after the read began and before the watch was there shows
// in the folder's stamp: looked at once the read under way is shown.
void FolderWatch::checkStamp() {
    const FileListBox& files = launcher_.lstFile;
    if (!stampWhenWatched_ || files.reading()) return;
    if (files.changed_since(*stampWhenWatched_) && !rereadSoon_->isActive()) rereadSoon_->start();
    stampWhenWatched_.reset();
}

void FolderWatch::onWatched(const std::string& mapped, const std::string& stamp, const QString& folder,
                            std::shared_ptr<platform::FolderNames> names, std::uint64_t request, bool followed) {
    watchedFolder_ = folder;
    if (mapped != launcher_.lstFile.mapped_folder()) {
        dropOffThread(std::move(names));
        return;
    }
    // Only the latest watch asked for follows the names: one asked for
    // since brings its own.
    if (request == namesRequest_)
        followNames(mapped, std::move(names));
    else
        dropOffThread(std::move(names));
    // Changes under a read were seen name by name, and looked at once it is
    // shown: a stamp that moved with them would read the folder again, and
    // a folder that keeps changing again and again.
    if (stamp.empty() || followed) return;
    stampWhenWatched_ = stamp;
    checkStamp();
}

void FolderWatch::onFolderChanged() {
    // Watched again first, then read, so that nothing falls between.
    watch();
    // Neither Tag changes: a re-read is no choice.
    launcher_.folder_changed();
}

void FolderWatch::dropNames() {
    if (!names_) return;
    // What the old watch had not told yet is looked at with the rest.
    takeNews();
    delete namesNotifier_;
    namesNotifier_ = nullptr;
    namesFolder_.clear();
    dropOffThread(std::move(names_));
}

void FolderWatch::dropOffThread(std::shared_ptr<platform::FolderNames> names) {
    // Ending a watch waits for the system to let go of it.
    if (names && thread_->isRunning())
        QMetaObject::invokeMethod(
            path_, [names = std::move(names)]() mutable { names.reset(); }, Qt::QueuedConnection);
}

void FolderWatch::followNames(const std::string& folder, std::shared_ptr<platform::FolderNames> names) {
    dropNames();
    if (!names) return;
    names_ = std::move(names);
    namesFolder_ = folder;
    namesNotifier_ = new QSocketNotifier(names_->handle(), QSocketNotifier::Read, this);
    connect(namesNotifier_, &QSocketNotifier::activated, this, &FolderWatch::takeNews);
}

// News lost, or of the folder itself, is a change of the folder, which the
// path's watch may be telling at the same moment: one re-read for both.
void FolderWatch::takeNews() {
    platform::FolderNames::News news = names_->take();
    if (news.whole) changedSoon(true);
    for (std::string& name : news.names) pendingNames_.push_back(std::move(name));
    if (!pendingNames_.empty() && !namesSoon_->isActive()) namesSoon_->start();
}

void FolderWatch::onNamesChanged() {
    std::vector<std::string> names = std::move(pendingNames_);
    pendingNames_.clear();
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    if (names.empty()) return;
    // Looked at against the listing under way, once it is shown.
    if (launcher_.lstFile.reading()) {
        pendingNames_.insert(pendingNames_.end(), names.begin(), names.end());
        namesSoon_->start();
        return;
    }
    names_changed_(names);
}

}  // namespace doravel::ui
