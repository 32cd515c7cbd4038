// The folder watch on Windows: the document list follows its folder, so
// that what appears in it or vanishes shows soon.
#pragma once

#include <windows.h>

#include "launcher/launcher.hpp"

namespace doravel::win32 {

// Looks at the folder's stamp on a timer of the window's, and reads the
// folder again when it changed (`FileListBox::changed_since`). The folder is
// never held open, so that the user can still rename or delete it.
class FolderWatch {
public:
    explicit FolderWatch(Launcher& launcher) : launcher_(launcher) {}

    // Starts the looks, on `window`'s timer kTimer.
    void start(HWND window);
    // For the window's WM_TIMER: true when the timer was the watch's.
    bool on_timer(UINT_PTR timer);

    // The watch's timer among the window's.
    static constexpr UINT_PTR kTimer = 1;
    // How often the folder is looked at.
    static constexpr UINT kLookMilliseconds = 250;

private:
    Launcher& launcher_;
};

}  // namespace doravel::win32
