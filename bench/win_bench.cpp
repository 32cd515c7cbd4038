// The Windows figures, each beside its reference, measured under Wine in
// one run: the listing against a bare FindFirstFileExW loop, RUN against a
// bare CreateProcessW of the same command plus one listing, and choosing an
// action in the real window against the listing it makes, which leaves what
// filling the list costs. Prints the medians in seconds as JSON. Drive c:
// must hold the big folder as "LocalMiKTeX 2.6\doc\txt".
//
// usage: win_bench BIG_FOLDER SMALL_FOLDER DRIVER_FOLDER
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "launcher/launcher.hpp"
#include "launcher/lists.hpp"
#include "launcher/names.hpp"
#include "platform/platform.hpp"
#include "platform/win/cmd_line.hpp"
#include "platform/win/text.hpp"
#include "ui/win32/frm_main.hpp"
#include "ui/win32/resource.h"

namespace {

using doravel::platform::win::to_utf8;
using doravel::platform::win::to_wide;

constexpr int kRepetitions = 7;

class NoScreen : public doravel::Screen {
public:
    void show_message(const std::string&, const std::string& text) override { last = text; }
    void show_help(const std::string&) override {}
    void post(std::function<void()>) override {}
    std::string last;
};

// The median of the timed part of each repetition; `untimed` runs after it.
double median(const std::function<void()>& timed, const std::function<void()>& untimed = {}) {
    std::vector<double> seconds;
    for (int i = 0; i < kRepetitions + 1; ++i) {
        const auto start = std::chrono::steady_clock::now();
        timed();
        const auto end = std::chrono::steady_clock::now();
        if (untimed) untimed();
        if (i > 0) seconds.push_back(std::chrono::duration<double>(end - start).count());  // the first warms up
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

std::wstring system_cmd() {
    wchar_t folder[MAX_PATH];
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, n) + L"\\cmd.exe";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: win_bench BIG_FOLDER SMALL_FOLDER DRIVER_FOLDER\n");
        return 2;
    }
    const std::string big = to_utf8(argv[1]), small = to_utf8(argv[2]), drivers = to_utf8(argv[3]);
    const std::string driver = drivers + "\\DORSHOW.BAT";
    if (FILE* out = _wfopen(to_wide(driver).c_str(), L"wb")) {
        std::fputs("@exit /b 0\r\n", out);
        std::fclose(out);
    }

    doravel::FileListBox list;
    list.set_folder(big);
    list.set_pattern("*.txt");
    const double listing = median([&] { list.refresh(); });
    const long listed = list.count();

    const std::wstring pattern = to_wide(big) + L"\\*";
    long counted = 0;
    const double bare = median([&] {
        WIN32_FIND_DATAW found;
        const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH);
        counted = 0;
        if (find == INVALID_HANDLE_VALUE) return;
        do ++counted;
        while (FindNextFileW(find, &found));
        FindClose(find);
    });

    // The reference for the listing's order: the same loop, keeping the
    // matching names with the same collation keys, then sorting them.
    const double bare_keys = median([&] {
        WIN32_FIND_DATAW found;
        const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH);
        if (find == INVALID_HANDLE_VALUE) return;
        std::vector<std::pair<std::string, std::string>> entries;
        do {
            if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
                continue;
            std::string name = to_utf8(found.cFileName);
            if (!doravel::matches_pattern(name, "*.txt")) continue;
            std::string key;
            doravel::platform::append_collation_key(name, key);
            entries.emplace_back(std::move(key), std::move(name));
        } while (FindNextFileW(find, &found));
        FindClose(find);
        std::sort(entries.begin(), entries.end());
    });

    NoScreen screen;
    doravel::Launcher launcher(screen, drivers);
    launcher.Form_Load();
    launcher.lstFile.set_folder(small);
    launcher.lstFile.set_pattern("*.txt");
    launcher.lstFile.refresh();
    const double run = median([&] {
        launcher.lstAction.Tag = "SHOW_TXT";
        launcher.lstFile.Tag = "document-000000";
        launcher.cmdRun_Click();
    });

    const std::wstring cmd = system_cmd();
    const auto line = doravel::platform::win::cmd_line(to_utf8(cmd), driver, "SHOW_TXT", "document-000000");
    doravel::FileListBox small_list;
    small_list.set_folder(small);
    small_list.set_pattern("*.txt");
    PROCESS_INFORMATION process{};
    const double spawn_and_list = median(
        [&] {
            std::wstring command_line = to_wide(line.line);
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            startup.dwFlags = STARTF_USESHOWWINDOW;
            startup.wShowWindow = SW_SHOWNORMAL;
            CreateProcessW(cmd.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                           CREATE_NEW_CONSOLE | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &process);
            CloseHandle(process.hThread);
            small_list.refresh();
        },
        [&] {
            WaitForSingleObject(process.hProcess, INFINITE);
            CloseHandle(process.hProcess);
        });

    // The window: SHOW_TXT and TXT2HTML in turn, both listing drive c:'s txt.
    doravel::win32::frmMain window(drivers);
    ShowWindow(window.hwnd(), SW_SHOWNORMAL);
    const HWND actions = window.control(IDC_LSTACTION);
    int row = 6;
    const double choose = median([&] {
        SendMessageW(actions, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
        SendMessageW(window.hwnd(), WM_COMMAND, MAKEWPARAM(IDC_LSTACTION, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(actions));
        row = row == 6 ? 7 : 6;
    });
    const long shown = window.launcher().lstFile.count();
    doravel::FileListBox drive_list;
    drive_list.set_folder("c:\\LocalMiKTeX 2.6\\doc\\txt");
    drive_list.set_pattern("*.txt");
    const double drive_listing = median([&] { drive_list.refresh(); });

    std::printf("{\"listing\": %.9f, \"bare\": %.9f, \"bare_keys\": %.9f, \"run\": %.9f, \"spawn_and_list\": %.9f, "
                "\"choose\": %.9f, \"drive_listing\": %.9f, \"shown\": %ld, "
                "\"listed\": %ld, \"entries\": %ld, \"run_message\": \"%s\"}\n",
                listing, bare, bare_keys, run, spawn_and_list, choose, drive_listing, shown, listed, counted,
                screen.last.c_str());
    return screen.last.empty() ? 0 : 1;
}
