#include "ui/qt/frm_main.hpp"

#include <algorithm>
#include <utility>

#include <QAccessibleWidget>
#include <QApplication>
#include <QDir>

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QInputEvent>
#include <QLabel>
#include <QLocale>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTextBoundaryFinder>
#include <QThread>
#include <QTimer>
#include <cmath>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "launcher/driver_command.hpp"
#include "launcher/version.hpp"
#include "platform/platform.hpp"
#include "ui/qt/announcer.hpp"
#include "ui/qt/controls.hpp"
#include "ui/qt/doravel.xpm"
#include "ui/qt/entry_model.hpp"
#include "ui/qt/help_viewer.hpp"
#include "ui/qt/message_box.hpp"
#include "ui/qt/startup_notification.hpp"
#include "ui/qt/title_bar.hpp"
#include "ui/qt/xdg_activation.hpp"
#include "ui/window_layout.hpp"

namespace doravel::ui {
namespace {

// The place in logical pixels of one given in twips: 15 twips make one
// logical pixel at the default text size, more at a larger one. Edges are
// rounded, so that controls side by side keep their gaps.
QRect pixelsOfTwips(int left, int top, int width, int height, double scale = 1.0) {
    const auto px = [scale](int twips) { return static_cast<int>(std::lround(twips * scale / 15.0)); };
    return QRect(QPoint(px(left), px(top)), QPoint(px(left + width) - 1, px(top + height) - 1));
}

// How much larger than the default the desktop draws its text: Qt's own
// 9 points, which the window was drawn for, against the desktop's general
// font, and the screen's logical dots per inch against 96. Never smaller.
double desktopTextScale() { return std::max(1.0, QApplication::font().pointSizeF() / 9.0); }

double screenScale(const QWidget* widget) { return std::max(1.0, widget->logicalDpiY() / 96.0); }

QString fromBytes(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The launcher and its help window are what a desktop calls frames; left to
// itself Qt names a plain top-level widget a filler.
QAccessibleInterface* accessibleWindow(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || !widget->isWindow()) return nullptr;
    if (widget->objectName() != QLatin1String("frmMain") && widget->objectName() != QLatin1String("helpViewer"))
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

// Where a word wider than `width` is broken: after the last slash that
// fits, or else after the last whole letter that fits; never at its start.
qsizetype cutOfWord(const QString& word, const QFontMetrics& metrics, int width) {
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, word);
    qsizetype letter = 0, slash = 0;
    for (qsizetype at = letters.toNextBoundary(); at > 0; at = letters.toNextBoundary()) {
        if (letter > 0 && metrics.horizontalAdvance(word.left(at)) > width) break;
        letter = at;
        const QChar last = word.at(at - 1);
        if ((last == QLatin1Char('/') || last == QLatin1Char('\\')) && at < word.size()) slash = at;
    }
    return slash > 0 ? slash : letter;
}

// `text` in lines no wider than `width`, broken at spaces between words; a
// word wider than a line by itself is broken where it must be.
QString wrappedAtSpaces(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        bool started = false;
        for (QString word : paragraph.split(QLatin1Char(' '))) {
            if (started && metrics.horizontalAdvance(line + QLatin1Char(' ') + word) <= width) {
                line += QLatin1Char(' ') + word;
                continue;
            }
            if (started) lines << line;
            while (metrics.horizontalAdvance(word) > width && word.size() > 1) {
                const qsizetype cut = cutOfWord(word, metrics, width);
                if (cut >= word.size()) break;
                lines << word.left(cut);
                word.remove(0, cut);
            }
            line = word;
            started = true;
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// Where the watch thread leaves its news for the window, which may have
// gone while a folder held the thread.
struct frmMain::WatchMailbox {
    std::mutex mutex;
    frmMain* window = nullptr;

    // Runs `task` on the window's thread, unless the window has gone.
    void post(std::function<void(frmMain&)> task) {
        const std::lock_guard lock(mutex);
        if (window == nullptr) return;
        QMetaObject::invokeMethod(
            window, [window = window, task = std::move(task)] { task(*window); }, Qt::QueuedConnection);
    }
};

// Follows the listed folder on the watch thread: its own changes and its
// parent's through `folders`; every folder above it, up to the root, for a
// rename, removal or making of the next folder on the path; and the mount
// table, for a mount over any part of it. Nothing here runs on the window's
// thread, so that a folder that hangs holds only this.
class FolderWatch : public QObject {
public:
    // Called on the watch thread: `changed` when the folder or its parent
    // changed, `path_changed` when a folder on the path was renamed, removed
    // or made, or something was mounted over the path or taken off it.
    FolderWatch(std::function<void(const QString& path)> changed, std::function<void()> path_changed)
        : changed_(std::move(changed)), path_changed_(std::move(path_changed)) {
        connect(&folders_, &QFileSystemWatcher::directoryChanged, this,
                [this](const QString& path) { changed_(path); });
        inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify_ >= 0) {
            auto* notifier = new QSocketNotifier(inotify_, QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, &FolderWatch::readPathEvents);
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
    ~FolderWatch() override {
        if (inotify_ >= 0) ::close(inotify_);
        if (mounts_ >= 0) ::close(mounts_);
    }

    // Watches `mapped`, or while it is missing the nearest folder above it
    // that is there, so that its making is seen too. Watches stay while the
    // folder is the same, so that no change between two looks is lost,
    // unless `again`. Calls `watched` with the folder's stamp once watched.
    // With `by_name`, the folder's own changes are left to the names' watch.
    void watch(const QString& mapped, bool again, bool by_name,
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
        if (mapped == mapped_ && folder == folder_ && parent == parent_ && by_name == by_name_ && !again) return;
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
        watched(platform::folder_stamp(mapped.toStdString()), folder);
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

// At 8 points DejaVu Sans is a pixel too wide for "ACTION"; 7.5 points fits
// every caption. Larger text grows with the desktop's.
QFont windowFont(double text_scale) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(7.5 * std::max(1.0, text_scale));
    return font;
}

frmMain::frmMain(QWidget* parent) : frmMain(platform::program_folder(), parent) {}

frmMain::frmMain(std::string own_folder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      launcher_(*this, std::move(own_folder)),
      mailbox_(std::make_shared<WatchMailbox>()) {
    mailbox_->window = this;
    static const bool framed = (QAccessible::installFactory(accessibleWindow), true);
    (void)framed;
    setObjectName("frmMain");
    setWindowTitle(fromBytes(std::string(kWindowCaption)));
    setWindowIcon(QIcon(QPixmap(doravel_xpm)));
    textScale_ = desktopTextScale();
    scale_ = textScale_ * screenScale(this);
    setFont(windowFont(textScale_));
    // Where the desktop draws no title bar, the window draws its own above
    // the controls, in place of Qt's, which would offer maximizing.
    if (!desktopDrawsTitleBars()) {
        // Qt drops the frameless hint beside any button's.
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        barHeight_ = (new TitleBar(this))->height();
    }
    setFixedSize(pixelsOfTwips(0, 0, kClientWidthTwips, kClientHeightTwips, scale_).size() + QSize(0, barHeight_));
    createControls();
    // A burst of changes in the listed folder gives one re-read, 150 ms
    // after its first change, however long it goes on. Watches are made on
    // a thread of their own, started once the window is shown: watching a
    // folder of a million names takes the system a tenth of a second.
    watchThread_ = new QThread(this);
    watchThread_->setObjectName("folder watch");
    rereadSoon_ = new QTimer(this);
    rereadSoon_->setSingleShot(true);
    rereadSoon_->setInterval(150);
    const auto on_change = [this](bool again) {
        if (again) watchAgain_ = true;
        if (!rereadSoon_->isActive()) rereadSoon_->start();
    };
    watcher_ = new FolderWatch(
        [mailbox = mailbox_, on_change](const QString& path) {
            mailbox->post([on_change, path](frmMain& window) { on_change(path != window.watchedFolder_); });
        },
        [mailbox = mailbox_, on_change] { mailbox->post([on_change](frmMain&) { on_change(true); }); });
    watcher_->moveToThread(watchThread_);
    connect(watchThread_, &QThread::finished, watcher_, &QObject::deleteLater);
    connect(rereadSoon_, &QTimer::timeout, this, &frmMain::onFolderChanged);
    // The names a burst of changes touched, taken together as long after its
    // first: too many of them, and the burst gives one re-read.
    namesSoon_ = new QTimer(this);
    namesSoon_->setSingleShot(true);
    namesSoon_->setInterval(rereadSoon_->interval());
    connect(namesSoon_, &QTimer::timeout, this, &frmMain::onNamesChanged);
    bindEvents();
    // The time of the user's last press, for the launch feedback.
    qApp->installEventFilter(this);
    // The window paints first; what its working folder holds, and watching
    // it, wait until then (or a moment, for a window not shown yet).
    launcher_.read_once_shown();
    launcher_.Form_Load();
    showLists();
    lstFile->setFocus();
    QTimer::singleShot(kShownAfterMilliseconds, this, &frmMain::onShown);
}

void frmMain::onShown() {
    if (shown_) return;
    shown_ = true;
    watchThread_->start();
    launcher_.shown();
    watchFolder();
    showNotice();
}

frmMain::~frmMain() {
    qApp->removeEventFilter(this);
    {
        const std::lock_guard lock(mailbox_->mutex);
        mailbox_->window = nullptr;
    }
    // The watch thread starts once the window is shown.
    if (!watchThread_->isRunning() && !watchThread_->isFinished()) delete watcher_;
    watchThread_->quit();
    // One that a folder holds in the system is left to end with the process.
    if (!watchThread_->wait(QDeadlineTimer(200))) watchThread_->setParent(nullptr);
}

void frmMain::createControls() {
    const auto place = [this](std::string_view name) {
        const ControlPlace& c = window_control(name);
        return pixelsOfTwips(c.left, c.top, c.width, c.height, scale_).translated(0, barHeight_);
    };
    const auto caption = [](std::string_view name) {
        const std::string_view text = window_control(name).caption;
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    };
    auto label = [&](const char* name) {
        auto* widget = new QLabel(caption(name), this);
        widget->setObjectName(name);
        widget->setGeometry(place(name));
        return widget;
    };
    auto button = [&](const char* name) {
        auto* widget = new PushButton(caption(name), this);
        widget->setObjectName(name);
        widget->setGeometry(place(name));
        return widget;
    };
    auto list = [&](const char* name, EntryModel* model) {
        auto* widget = new ChoiceList(this);
        widget->setObjectName(name);
        widget->setGeometry(place(name));
        widget->setModel(model);
        return widget;
    };

    Label1 = label("Label1");
    Label2 = label("Label2");
    Label3 = label("Label3");
    HH_DISPLAY = button("HH_DISPLAY");
    actionModel_ = new EntryModel(launcher_.lstAction.items(), this);
    fileModel_ = new EntryModel(launcher_.lstFile.entries(), this);
    lstAction = list("lstAction", actionModel_);
    lstFile = list("lstFile", fileModel_);
    // What a screen reader calls the lists: the captions above them.
    lstAction->setAccessibleName(Label1->text());
    lstFile->setAccessibleName(Label3->text());
    Label1->setBuddy(lstAction);
    Label3->setBuddy(lstFile);
    cmdRun = button("cmdRun");
    cmdDelete = button("cmdDelete");
    announcer_ = new Announcer(this);

    // Why the document list is empty, shown where its entries would be.
    fileNotice_ = new QLabel(lstFile->viewport());
    fileNotice_->setObjectName("lstFileNotice");
    fileNotice_->setTextFormat(Qt::PlainText);
    fileNotice_->setWordWrap(false);  // broken at spaces by showNotice
    fileNotice_->setAlignment(Qt::AlignCenter);
    fileNotice_->setAttribute(Qt::WA_TransparentForMouseEvents);
    fileNotice_->setContentsMargins(4, 4, 4, 4);
    fileNotice_->setGeometry(lstFile->viewport()->rect());
    colourNotice();

    // The table's order, labels aside.
    QWidget* previous = nullptr;
    for (const ControlPlace& c : kWindowControls) {
        if (c.kind == ControlKind::label) continue;
        QWidget* widget =
            findChild<QWidget*>(QString::fromLatin1(c.name.data(), static_cast<qsizetype>(c.name.size())));
        if (previous != nullptr) setTabOrder(previous, widget);
        previous = widget;
    }
}

// The notice in the list's own text colour, softened only as far as it
// stays readable on the list's background.
void frmMain::colourNotice() {
    QPalette palette = fileNotice_->palette();
    palette.setColor(QPalette::WindowText, noticeColour(this->palette()));
    fileNotice_->setPalette(palette);
}

void frmMain::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && fileNotice_ != nullptr) colourNotice();
    // A desktop may maximize the window all the same: the window, which
    // keeps its size, asks to be put back where it was. Where it draws its
    // own title bar it hides first, before it draws again in the state it
    // has acknowledged, since weston cuts a connection whose maximized
    // window keeps its size; not while a window of its own is open over it.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized)) {
        const QList<QWidget*> owned = findChildren<QWidget*>();
        if (barHeight_ > 0 && std::none_of(owned.begin(), owned.end(),
                                           [](const QWidget* w) { return w->isWindow() && w->isVisible(); })) {
            hide();
            setWindowState(windowState() & ~Qt::WindowMaximized);
            show();
        } else {
            QMetaObject::invokeMethod(
                this, [this] { setWindowState(windowState() & ~Qt::WindowMaximized); }, Qt::QueuedConnection);
        }
    }
    QWidget::changeEvent(event);
}

void frmMain::bindEvents() {
    // A list reacts to a change of choice only; a double click adds nothing.
    connect(lstAction->selectionModel(), &QItemSelectionModel::selectionChanged, this, &frmMain::onActionChosen);
    connect(lstFile->selectionModel(), &QItemSelectionModel::selectionChanged, this, &frmMain::onFileChosen);
    connect(cmdRun, &QPushButton::clicked, this, [this] {
        const bool ready = !launcher_.lstAction.Tag.empty() && !launcher_.lstFile.Tag.empty();
        const std::string line =
            ready ? make_driver_command(launcher_.lstAction.Tag, launcher_.lstFile.Tag).display_line() : std::string();
        launcher_.cmdRun_Click();
        // Both choices cleared: the driver is on its way.
        if (ready && launcher_.lstAction.Tag.empty() && launcher_.lstFile.Tag.empty()) {
            started_ = tr("Started %1.").arg(displayName(line));
            announcer_->announce(started_);
        }
        showLists();
    });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { launcher_.cmdDelete_Click(); });
    connect(HH_DISPLAY, &QPushButton::clicked, this, [this] { launcher_.HH_DISPLAY_Click(); });
}

// Tells the core list what the user chose in its view, and runs the handler.
template <typename List>
void frmMain::choose(ChoiceList* view, List& list, void (Launcher::*handler)()) {
    const QModelIndexList chosen = view->selectionModel()->selectedIndexes();
    if (showing_ || chosen.isEmpty()) return;
    started_.clear();
    list.set_current_index(chosen.first().row());
    (launcher_.*handler)();
    showLists();
}

void frmMain::onActionChosen() { choose(lstAction, launcher_.lstAction, &Launcher::lstAction_Click); }

void frmMain::onFileChosen() { choose(lstFile, launcher_.lstFile, &Launcher::lstFile_Click); }

void frmMain::showLists() {
    showing_ = true;
    if (actionModel_->rowCount() != launcher_.lstAction.count() || launcher_.lstAction.current_index() < 0) {
        actionModel_->reload();
    }
    if (launcher_.lstFile.generation() != shownGeneration_) {
        shownGeneration_ = launcher_.lstFile.generation();
        showFiles();
        watchFolder();
        checkStampWhenWatched();
        showNotice();
    }
    const QString run = displayName(launcher_.run_description());
    cmdRun->setToolTip(asToolTip(run));
    // A screen reader hears a run started as RUN's description changes.
    const QString description = started_.isEmpty() ? run : started_ + QLatin1Char(' ') + run;
    if (cmdRun->accessibleDescription() != description) cmdRun->setAccessibleDescription(description);
    showing_ = false;
}

void frmMain::showFiles() {
    const FileListBox& files = launcher_.lstFile;
    const int scrolled = lstFile->verticalScrollBar()->value();
    // A long new list is laid out a batch at a time, so that the window
    // never waits for all of it; one whose choice and place in view are
    // kept, at once.
    lstFile->setLayoutMode(files.current_index() >= 0 ? QListView::SinglePass : QListView::Batched);
    fileModel_->reload();
    if (files.current_index() >= 0) {
        // A re-read of the same folder: the same entry chosen, the same part
        // of the list in view.
        lstFile->selectionModel()->setCurrentIndex(fileModel_->index(files.current_index()),
                                                   QItemSelectionModel::ClearAndSelect);
        lstFile->verticalScrollBar()->setValue(scrolled);
    }
}

// Why the list is empty, where its entries would be, and to a screen reader
// as the list's description.
void frmMain::showNotice() {
    const FileListBox& files = launcher_.lstFile;
    // Nothing is said of a read that has not begun.
    const bool waiting = !shown_ && files.reading();
    lstFile->setAccessibleDescription(waiting ? QString() : fromBytes(files.notice()));
    // The end of a read long enough to be waited for is told once, as the
    // number of documents it found.
    if (files.reading()) {
        // A read begun over another one is timed from its own start.
        if (!readingSince_.isValid() || timedRead_ != files.latest_read()) {
            readingSince_.start();
            timedRead_ = files.latest_read();
        }
    } else if (readingSince_.isValid()) {
        if (readingSince_.elapsed() >= kLongRead.count() && files.notice().empty() && files.count() > 0) {
            announcer_->announce(files.count() == 1 ? tr("1 document")
                                                    : tr("%1 documents").arg(QLocale().toString(files.count())));
        }
        readingSince_.invalidate();
    }
    if (files.notice().empty() || waiting) {
        fileNotice_->hide();
        lstFile->setToolTip({});
        return;
    }
    // The folder as this system names it on a line of its own, when the
    // notice names it otherwise.
    QString text = fromBytes(files.notice());
    if (const std::string folder = files.notice_folder(); !folder.empty())
        text += QStringLiteral("\n\n") + fromBytes(folder);
    fileNotice_->setGeometry(lstFile->viewport()->rect());
    fileNotice_->setText(wrappedAtSpaces(text, fileNotice_->fontMetrics(), fileNotice_->contentsRect().width()));
    fileNotice_->show();
    lstFile->setToolTip(asToolTip(fromBytes(files.mapped_folder())));
}

void frmMain::watchFolder() {
    if (!shown_) return;
    // A folder being read afresh is watched once its place is known.
    const std::string mapped = launcher_.lstFile.mapped_folder();
    if (mapped.empty()) return;
    const bool again = std::exchange(watchAgain_, false);
    // Where the folder is there its names are followed one by one, from
    // now on: its own changes are news of those names alone, and what came
    // before shows in its stamp as of now.
    const bool byName = QFileInfo(QFile::decodeName(QByteArray::fromStdString(mapped))).isDir() && watchNames(mapped);
    if (!byName) watchNames({});
    if (byName) stampWhenWatched_ = platform::folder_stamp(mapped);
    QMetaObject::invokeMethod(
        watcher_,
        [mailbox = mailbox_, watcher = watcher_, again, byName, mapped] {
            watcher->watch(QFile::decodeName(QByteArray::fromStdString(mapped)), again, byName,
                           [&mailbox, &mapped, byName](const std::string& stamp, const QString& folder) {
                               mailbox->post([mapped, stamp, folder, byName](frmMain& window) {
                                   window.onWatched(mapped, byName ? std::string() : stamp, folder);
                               });
                           });
        },
        Qt::QueuedConnection);
}

// A change made after the read began and before the watch was there shows
// in the folder's stamp: looked at once the read under way is shown.
void frmMain::checkStampWhenWatched() {
    const FileListBox& files = launcher_.lstFile;
    if (!stampWhenWatched_ || files.reading()) return;
    if (*stampWhenWatched_ != files.stamp() && !rereadSoon_->isActive()) rereadSoon_->start();
    stampWhenWatched_.reset();
}

void frmMain::onWatched(const std::string& mapped, const std::string& stamp, const QString& folder) {
    watchedFolder_ = folder;
    // No stamp where the names are followed: it was taken as they began to be.
    if (mapped != launcher_.lstFile.mapped_folder() || stamp.empty()) return;
    stampWhenWatched_ = stamp;
    checkStampWhenWatched();
}

void frmMain::onFolderChanged() {
    // Watched again first, then read, so that nothing falls between.
    watchFolder();
    // Neither Tag changes: a re-read is no choice.
    launcher_.folder_changed();
}

bool frmMain::watchNames(const std::string& folder) {
    if (names_) {
        // What the old watch had not told yet is looked at with the rest.
        takeNews();
        delete namesNotifier_;
        namesNotifier_ = nullptr;
        names_.reset();
    }
    if (folder.empty()) return false;
    names_ = std::make_unique<platform::FolderNames>(folder);
    if (names_->handle() < 0) {
        names_.reset();
        return false;
    }
    namesNotifier_ = new QSocketNotifier(names_->handle(), QSocketNotifier::Read, this);
    connect(namesNotifier_, &QSocketNotifier::activated, this, &frmMain::takeNews);
    return true;
}

// News lost, or of the folder itself, is a change of the folder, which the
// path's watch may be telling at the same moment: one re-read for both.
void frmMain::takeNews() {
    platform::FolderNames::News news = names_->take();
    if (news.whole) {
        watchAgain_ = true;
        if (!rereadSoon_->isActive()) rereadSoon_->start();
    }
    for (std::string& name : news.names) pendingNames_.push_back(std::move(name));
    if (!pendingNames_.empty() && !namesSoon_->isActive()) namesSoon_->start();
}

void frmMain::onNamesChanged() {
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
    showing_ = true;  // the view follows; nobody chose anything
    launcher_.names_changed(names, [this](int row, bool inserted) {
        if (inserted)
            fileModel_->inserted(row);
        else
            fileModel_->removed(row);
    });
    // The view moves its choice to a neighbour of an entry removed; the
    // list has none.
    if (launcher_.lstFile.current_index() < 0) lstFile->selectionModel()->clear();
    showing_ = false;
    showLists();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::Paint && !shown_)
        QMetaObject::invokeMethod(this, &frmMain::onShown, Qt::QueuedConnection);  // once painted
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            userTime_ = static_cast<QInputEvent*>(event)->timestamp();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

// On Wayland a token for the press that pressed RUN, under both names that
// terminals read; on X11 a startup ID announced to the desktop.
std::vector<std::string> frmMain::begin_launch(const std::string& program, const std::string& command_line) {
    // Made at the first launch, so that the window's start waits for neither.
    if (!startup_) startup_ = std::make_unique<StartupNotifier>();
    if (!activation_) activation_ = std::make_unique<XdgActivation>();
    startup_->set_user_time(userTime_);
    if (activation_->active()) {
        const std::optional<std::string> token = activation_->request_token(windowHandle(), kTokenWait);
        if (!token) return {};
        return {"XDG_ACTIVATION_TOKEN=" + *token, "DESKTOP_STARTUP_ID=" + *token};
    }
    return startup_->begin(program, command_line);
}

void frmMain::launch_failed(const std::vector<std::string>& launch_ids) {
    constexpr std::string_view startup_id = "DESKTOP_STARTUP_ID=";
    started_.clear();
    if (!startup_) return;
    for (const std::string& variable : launch_ids)
        if (variable.starts_with(startup_id)) startup_->cancel(variable.substr(startup_id.size()));
}

void frmMain::show_message(const std::string& caption, const std::string& text) {
    MessageBox::show(this, fromBytes(caption), fromBytes(text));
}

void frmMain::post(std::function<void()> task) {
    QMetaObject::invokeMethod(
        this,
        [this, task = std::move(task)] {
            task();
            showLists();
            showChoices();
        },
        Qt::QueuedConnection);
}

void frmMain::showChoices() {
    showing_ = true;
    for (const auto& [view, row] : {std::pair{lstAction, launcher_.lstAction.current_index()},
                                    std::pair{lstFile, launcher_.lstFile.current_index()}}) {
        if (row >= 0)
            view->selectionModel()->setCurrentIndex(view->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
    }
    showing_ = false;
}

void frmMain::show_help(const std::string& help_file) {
    if (viewer_ == nullptr) viewer_ = new HelpViewer(this);
    viewer_->showDefaultTopic(fromBytes(help_file));
}

}  // namespace doravel::ui
