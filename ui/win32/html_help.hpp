#pragma once

#include <windows.h>

#include <string>

namespace doravel::win32 {

// Shows the default topic of `help_file`, named as the working folder sees
// it, in the system's HTML Help viewer, owned by `owner`. The viewer's
// library comes from the system folder only. Empty when the viewer shows
// it, otherwise why it could not.
std::wstring show_html_help(HWND owner, const std::wstring& help_file, HWND* viewer);

}  // namespace doravel::win32
