#include "ui/win32/html_help.hpp"

#include "platform/win/text.hpp"

namespace doravel::win32 {
namespace {

constexpr UINT kDisplayTopic = 0;  // HH_DISPLAY_TOPIC
using HtmlHelpFunction = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);

std::wstring reason(DWORD error) { return platform::win::to_wide(platform::win::system_message(error)); }

}  // namespace

std::wstring show_html_help(HWND owner, const std::wstring& help_file, HWND* viewer) {
    // Loaded on the first press, from the system folder and nowhere else, so
    // that no hhctrl.ocx in the working folder is ever loaded.
    static HMODULE library = nullptr;
    static HtmlHelpFunction html_help = nullptr;
    static DWORD load_error = 0;
    if (library == nullptr && load_error == 0) {
        library = LoadLibraryExW(L"hhctrl.ocx", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (library == nullptr) {
            load_error = GetLastError();
        } else {
            html_help =
                reinterpret_cast<HtmlHelpFunction>(reinterpret_cast<void*>(GetProcAddress(library, "HtmlHelpW")));
            if (html_help == nullptr) load_error = GetLastError();
        }
    }
    if (html_help == nullptr) return L"the help viewer hhctrl.ocx could not be loaded: " + reason(load_error);

    // The viewer says nothing of a missing file; Doravel does.
    if (GetFileAttributesW(help_file.c_str()) == INVALID_FILE_ATTRIBUTES) return reason(GetLastError());
    const HWND shown = html_help(owner, help_file.c_str(), kDisplayTopic, 0);
    if (viewer != nullptr) *viewer = shown;
    if (shown == nullptr) return L"the help viewer could not show it";
    return {};
}

}  // namespace doravel::win32
