#include "ui/win32/folder_watch.hpp"

#include "platform/platform.hpp"

namespace doravel::win32 {

void FolderWatch::start(HWND window) { SetTimer(window, kTimer, kLookMilliseconds, nullptr); }

// A folder that keeps changing is read again at every look; neither Tag
// changes, for a re-read is no choice.
bool FolderWatch::on_timer(UINT_PTR timer) {
    if (timer != kTimer) return false;
    const FileListBox& files = launcher_.lstFile;
    if (!files.reading() && files.changed_since(platform::folder_stamp(files.mapped_folder())))
        launcher_.folder_changed();
    return true;
}

}  // namespace doravel::win32
