/*
 * Prepares the process before building the window, then returns the message loop's exit code.
 */
#include <windows.h>

#include "platform/platform.hpp"
#include "ui/win32/frm_main.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    doravel::platform::prepare_process();
    doravel::win32::frmMain window(doravel::platform::program_folder());
    return doravel::win32::frmMain::run(window);
}
