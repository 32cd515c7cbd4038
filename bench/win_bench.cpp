// The Windows figures, each beside its reference, measured under Wine in
// one run: choosing an action in the real window until its document list is
// painted, against a bare FindFirstFileExW loop that keeps the same names
// and does nothing more, and beside it the same loop sorting them with
// CompareStringEx; and RUN against a bare CreateProcessW of the same command. Prints one JSON line a figure. Drive
// c: must hold the big folder as "LocalMiKTeX 2.6\doc\txt".
//
// usage: win_bench BIG_FOLDER DRIVER_FOLDER
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "launcher/launcher.hpp"
#include "launcher/lists.hpp"
#include "launcher/names.hpp"
#include "platform/platform.hpp"
#include "platform/win/cmd_line.hpp"
#include "platform/win/text.hpp"
#include "samples.hpp"
#include "ui/win32/frm_main.hpp"
#include "ui/win32/resource.h"

namespace {

using doravel::bench::in_turns;
using doravel::bench::report;
using doravel::platform::win::to_utf8;
using doravel::platform::win::to_wide;

constexpr int kRuns = 10;
constexpr int kStarts = 20;

std::wstring system_cmd() {
    wchar_t folder[MAX_PATH];
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, n) + L"\\cmd.exe";
}

// Handles the window's messages until `done`.
template <typename Done>
bool pump_until(doravel::win32::frmMain& window, Done done) {
    const ULONGLONG give_up = GetTickCount64() + 120000;
    MSG message;
    while (!done()) {
        if (GetTickCount64() > give_up) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (window.pre_translate(message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: win_bench BIG_FOLDER DRIVER_FOLDER\n");
        return 2;
    }
    const std::string big = to_utf8(argv[1]), drivers = to_utf8(argv[2]);
    const std::string driver = drivers + "\\DORSHOW.BAT";
    if (FILE* out = _wfopen(to_wide(driver).c_str(), L"wb")) {
        std::fputs("@exit /b 0\r\n", out);
        std::fclose(out);
    }

    // The references for the listing, written apart from Doravel: the floor,
    // a bare FindFirstFileExW loop that keeps the ordinary files ending in
    // ".txt" and neither keys nor sorts them; and beside it the same loop
    // sorting its names with CompareStringEx, as a plain program would.
    const std::wstring pattern = to_wide(big) + L"\\*";
    const auto bare_loop = [&pattern](std::vector<std::wstring>& names) {
        WIN32_FIND_DATAW found;
        const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH);
        if (find == INVALID_HANDLE_VALUE) return;
        do {
            if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
                continue;
            const std::size_t length = wcslen(found.cFileName);
            if (length >= 4 && _wcsicmp(found.cFileName + length - 4, L".txt") == 0)
                names.emplace_back(found.cFileName, length);
        } while (FindNextFileW(find, &found));
        FindClose(find);
    };
    std::size_t kept = 0;
    const auto bare = [&] {
        std::vector<std::wstring> names;
        bare_loop(names);
        kept = names.size();
    };
    const auto compare_sort = [&] {
        std::vector<std::wstring> names;
        bare_loop(names);
        std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
            return CompareStringEx(LOCALE_NAME_USER_DEFAULT, LINGUISTIC_IGNORECASE | SORT_DIGITSASNUMBERS, a.c_str(),
                                   static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), nullptr, nullptr,
                                   0) == CSTR_LESS_THAN;
        });
    };

    // The window: SHOW_TXT and TXT2HTML in turn, both listing drive c:'s txt,
    // each until the list is painted; the reference in turn with it.
    {
        doravel::win32::frmMain window(drivers);
        ShowWindow(window.hwnd(), SW_SHOWNORMAL);
        const HWND actions = window.control(IDC_LSTACTION);
        const HWND files = window.control(IDC_LSTFILE);
        if (!pump_until(window, [&] { return !window.launcher().lstFile.reading(); })) return 3;
        int row = 6;
        bool listed = true;
        std::vector<double> floor, sorted, click;
        // The three in turn, so that a slow spell of the machine falls on
        // all of them alike; the first run of each warms up.
        for (int i = 0; i <= kRuns; ++i) {
            const auto timed = [](const auto& work) {
                LARGE_INTEGER frequency, start, end;
                QueryPerformanceFrequency(&frequency);
                QueryPerformanceCounter(&start);
                work();
                QueryPerformanceCounter(&end);
                return static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
            };
            const double took_floor = timed(bare), took_sorted = timed(compare_sort);
            const double took_click = timed([&] {
                SendMessageW(actions, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
                SendMessageW(window.hwnd(), WM_COMMAND, MAKEWPARAM(IDC_LSTACTION, LBN_SELCHANGE),
                             reinterpret_cast<LPARAM>(actions));
                listed = listed && pump_until(window, [&] {
                             return !window.launcher().lstFile.reading() &&
                                    static_cast<std::size_t>(window.launcher().lstFile.count()) == kept;
                         });
                UpdateWindow(files);
            });
            row = row == 6 ? 7 : 6;
            if (i == 0) continue;
            floor.push_back(took_floor);
            sorted.push_back(took_sorted);
            click.push_back(took_click);
        }
        if (!listed) return 4;
        report("win_bare_loop", floor);
        report("win_compare_sort", sorted);
        report("win_click_to_painted", click);
    }

    // RUN as the window does it, against CreateProcessW of the same command.
    struct NoScreen : doravel::Screen {
        void show_message(const std::string&, const std::string& text) override { last = text; }
        void show_help(const std::string&) override {}
        void post(std::function<void()>) override {}
        std::string last;
    } screen;
    doravel::Launcher launcher(screen, drivers);
    launcher.Form_Load();
    const std::wstring cmd = system_cmd();
    const auto line = doravel::platform::win::cmd_line(to_utf8(cmd), driver, "SHOW_TXT", "document");
    PROCESS_INFORMATION process{};
    // Each start after the last one's console has gone, the two in turn.
    const auto [run, create_process] = in_turns(
        kStarts,
        [&] {
            launcher.lstAction.Tag = "SHOW_TXT";
            launcher.lstFile.Tag = "document";
            launcher.cmdRun_Click();
        },
        [] { Sleep(500); },
        [&] {
            std::wstring command_line = to_wide(line.line);
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            startup.dwFlags = STARTF_USESHOWWINDOW;
            startup.wShowWindow = SW_SHOWNORMAL;
            CreateProcessW(cmd.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                           CREATE_NEW_CONSOLE | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &process);
            CloseHandle(process.hThread);
        },
        [&] {
            WaitForSingleObject(process.hProcess, INFINITE);
            CloseHandle(process.hProcess);
            Sleep(500);
        });
    report("win_run", run);
    report("win_create_process", create_process);
    report("win_listed", static_cast<double>(kept));
    if (!screen.last.empty()) {
        std::fprintf(stderr, "RUN: %s\n", screen.last.c_str());
        return 1;
    }
    return 0;
}
