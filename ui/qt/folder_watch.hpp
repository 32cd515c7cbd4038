// The folder watch on Linux: the document list follows its folder, so that
// what appears in it or vanishes shows at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "launcher/launcher.hpp"

class QSocketNotifier;
class QThread;
class QTimer;

namespace doravel::platform {
class FolderNames;
}

namespace doravel::ui {

class PathWatch;

// The listed folder's own names are followed one by one (inotify, the watch
// made and ended on the watch thread, its news read on the window's), and
// handed to the window to put in place; the folder, its parent, every
// folder above it and the mount table are watched on a thread of its own
// ("folder watch"), for a change that needs a re-read.
// A change made before a watch is there shows in the folder's stamp, taken
// once it is there (`FileListBox::changed_since`).
class FolderWatch : public QObject {
public:
    // `names_changed` puts the names that came or went in the list shown.
    FolderWatch(Launcher& launcher, std::function<void(const std::vector<std::string>& names)> names_changed,
                QObject* parent);
    ~FolderWatch() override;
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // The window has been painted once: from now on its folder is watched.
    void start();
    // The list shows a new listing: its folder is watched, where it was not
    // already, and a change the watch came too late for is looked for.
    void listShown();

    // A burst of changes gives one look, this long after its first change,
    // however long it goes on: one re-read, or the names it touched at once.
    static constexpr std::chrono::milliseconds kBurst{150};

private:
    struct Mailbox;
    void watch();
    void checkStamp();
    // `followed`: the folder's names were followed already when the watch
    // was asked for, and go on being followed until it takes over.
    void onWatched(const std::string& mapped, const std::string& stamp, const QString& folder,
                   std::shared_ptr<platform::FolderNames> names, std::uint64_t request, bool followed);
    void onFolderChanged();
    // The names of `folder` followed by `names`, made on the watch thread,
    // in place of those followed so far; none where it is null.
    void followNames(const std::string& folder, std::shared_ptr<platform::FolderNames> names);
    void dropNames();
    // A names' watch ended on the watch thread.
    void dropOffThread(std::shared_ptr<platform::FolderNames> names);
    void takeNews();
    void onNamesChanged();
    void changedSoon(bool again);

    Launcher& launcher_;
    std::function<void(const std::vector<std::string>&)> names_changed_;
    bool started_ = false;
    QThread* thread_ = nullptr;
    PathWatch* path_ = nullptr;  // lives on thread_
    std::shared_ptr<Mailbox> mailbox_;
    std::optional<std::string> stampWhenWatched_;  // for the read under way
    QTimer* rereadSoon_ = nullptr;
    std::shared_ptr<platform::FolderNames> names_;  // of the listed folder, while it is there
    std::string namesFolder_;                       // the folder names_ follows
    std::uint64_t namesRequest_ = 0;                // the latest watch asked of the watch thread
    QSocketNotifier* namesNotifier_ = nullptr;
    std::vector<std::string> pendingNames_;
    QTimer* namesSoon_ = nullptr;
    QString watchedFolder_;  // the list's folder, or the nearest one above it that is there
    bool watchAgain_ = false;
};

}  // namespace doravel::ui
