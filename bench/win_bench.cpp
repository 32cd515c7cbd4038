// The Windows figures, each beside its reference, measured under Wine in
// one run: choosing an action in the real window until its document list is
// painted, against a bare FindFirstFileExW loop that keeps the same names
// and does nothing more, and beside it the same loop sorting them with
// CompareStringEx; and RUN from a key press in the real window until the
// driver's first line runs, against a bare button whose key press starts the
// same command with CreateProcessW. Prints one JSON line a figure. Drive
// c: must hold the big folder as "LocalMiKTeX 2.6\doc\txt".
//
// usage: win_bench BIG_FOLDER DRIVER_FOLDER [run]   (with run, RUN's figures alone)
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "launcher/launcher.hpp"
#include "launcher/lists.hpp"
#include "platform/platform.hpp"
#include "platform/win/text.hpp"
#include "samples.hpp"
#include "ui/win32/frm_main.hpp"
#include "ui/win32/resource.h"

namespace {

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

double now_seconds() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Handles the messages of every window of this thread for `seconds`.
void pump_for(double seconds, doravel::win32::frmMain* window = nullptr) {
    const double until = now_seconds() + seconds;
    MSG message;
    while (now_seconds() < until) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (window != nullptr && window->pre_translate(message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

// The space bar pressed and let go on `button`, as the keyboard does it: the
// system's input queue, to the window in front with the focus.
void press_space(HWND top, HWND button) {
    SetForegroundWindow(top);
    SetFocus(button);
    INPUT keys[2] = {};
    for (INPUT& key : keys) {
        key.type = INPUT_KEYBOARD;
        key.ki.wVk = VK_SPACE;
        key.ki.wScan = static_cast<WORD>(MapVirtualKeyW(VK_SPACE, MAPVK_VK_TO_VSC));
    }
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

// Seconds from `press` until the driver's first line has made `stamp`,
// the window's messages handled meanwhile; below zero if it never did.
template <typename Press>
double press_to_driver(const std::wstring& stamp, doravel::win32::frmMain* window, Press press) {
    DeleteFileW(stamp.c_str());
    const double pressed = now_seconds();
    press();
    const double give_up = pressed + 30;
    MSG message;
    while (now_seconds() < give_up) {
        if (GetFileAttributesW(stamp.c_str()) != INVALID_FILE_ATTRIBUTES) return now_seconds() - pressed;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (window != nullptr && window->pre_translate(message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return -1;
}

// The reference for RUN: a window with one button, whose click starts cmd
// with the line Doravel gives it, written out here as a plain program would.
struct BareButton {
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<BareButton*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED && self != nullptr) {
            std::wstring line = self->line;
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            startup.dwFlags = STARTF_USESHOWWINDOW;  // a console shown and focused, as the user wants it
            startup.wShowWindow = SW_SHOWNORMAL;
            PROCESS_INFORMATION process{};
            if (CreateProcessW(self->cmd.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                               nullptr, &startup, &process)) {
                CloseHandle(process.hThread);
                self->started = process.hProcess;
            }
            return 0;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    BareButton(std::wstring program, std::wstring command) : cmd(std::move(program)), line(std::move(command)) {
        WNDCLASSW type{};
        type.lpfnWndProc = procedure;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = L"BareButton";
        type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        RegisterClassW(&type);
        top = CreateWindowExW(0, L"BareButton", L"RUN", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200, nullptr, nullptr,
                              type.hInstance, nullptr);
        SetWindowLongPtrW(top, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        button = CreateWindowExW(0, L"BUTTON", L"RUN", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 80, 30, top,
                                 nullptr, type.hInstance, nullptr);
        ShowWindow(top, SW_SHOWNORMAL);
        UpdateWindow(top);
    }
    ~BareButton() { DestroyWindow(top); }
    std::wstring cmd, line;
    HWND top = nullptr, button = nullptr;
    HANDLE started = nullptr;
};

// Chooses SHOW_TXT and the first document in the real window, as a user
// does, by clicks on the rows; whether both are chosen.
bool choose_in_window(doravel::win32::frmMain& window) {
    const HWND actions = window.control(IDC_LSTACTION), files = window.control(IDC_LSTFILE);
    const auto click = [](HWND list, const RECT& r) {
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(list, WM_LBUTTONUP, 0, at);
    };
    RECT row{};
    SendMessageW(actions, LB_GETITEMRECT, 6, reinterpret_cast<LPARAM>(&row));
    click(actions, row);
    const doravel::Launcher& launcher = window.launcher();
    if (!pump_until(window, [&] {
            return launcher.lstAction.Tag == "SHOW_TXT" && !launcher.lstFile.reading() && launcher.lstFile.count() > 0;
        })) {
        std::fprintf(stderr, "RUN: SHOW_TXT was not listed (%s, %d rows)\n", launcher.lstAction.Tag.c_str(),
                     launcher.lstFile.count());
        return false;
    }
    pump_for(0.05, &window);
    ListView_GetItemRect(files, 0, &row, LVIR_LABEL);
    click(files, row);
    pump_for(0.05, &window);
    if (launcher.lstFile.Tag.empty()) std::fprintf(stderr, "RUN: no document was chosen\n");
    return !launcher.lstFile.Tag.empty();
}

// RUN in the real window and the bare button in turn, one press each, each
// after the last one's console has gone; the first of each warms up.
bool run_figures(const std::string& drivers, const std::string& driver, std::vector<double>& run,
                 std::vector<double>& create_process) {
    const std::wstring stamp = to_wide(drivers) + L"\\stamp";
    SetEnvironmentVariableW(L"DORAVEL_BENCH_STAMP", stamp.c_str());
    const std::wstring cmd = system_cmd();
    BareButton bare(cmd, L"\"" + cmd + L"\" /e:ON /v:OFF /d /c \"\"" + to_wide(driver) + L"\" SHOW_TXT \"document\"\"");
    doravel::win32::frmMain window(drivers);
    ShowWindow(window.hwnd(), SW_SHOWNORMAL);
    if (!pump_until(window, [&] { return !window.launcher().lstFile.reading(); })) return false;
    for (int i = 0; i <= kStarts; ++i) {
        if (!choose_in_window(window)) return false;
        const double ours =
            press_to_driver(stamp, &window, [&] { press_space(window.hwnd(), window.control(IDC_CMDRUN)); });
        pump_for(0.5, &window);
        const double theirs = press_to_driver(stamp, nullptr, [&] { press_space(bare.top, bare.button); });
        if (bare.started != nullptr) {
            WaitForSingleObject(bare.started, 30000);
            CloseHandle(bare.started);
            bare.started = nullptr;
        }
        pump_for(0.5);
        if (ours < 0 || theirs < 0) {
            std::fprintf(stderr, "RUN: the driver did not start (%s)\n", ours < 0 ? "Doravel" : "the bare button");
            return false;
        }
        if (i == 0) continue;
        run.push_back(ours);
        create_process.push_back(theirs);
    }
    DeleteFileW(stamp.c_str());
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool only_run = argc == 4 && std::wstring(argv[3]) == L"run";
    if (argc != 3 && !only_run) {
        std::fprintf(stderr, "usage: win_bench BIG_FOLDER DRIVER_FOLDER [run]\n");
        return 2;
    }
    const std::string big = to_utf8(argv[1]), drivers = to_utf8(argv[2]);
    const std::string driver = drivers + "\\DORSHOW.BAT";
    // Its first line marks the moment it runs, by a file of cmd's own making.
    if (FILE* out = _wfopen(to_wide(driver).c_str(), L"wb")) {
        std::fputs("@type nul > \"%DORAVEL_BENCH_STAMP%\"\r\n@exit /b 0\r\n", out);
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
    if (!only_run) {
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

    // RUN: a key press in the real window until the driver's first line
    // runs, against a bare button whose key press starts cmd with the same
    // command line, written out here.
    std::vector<double> run, create_process;
    if (!run_figures(drivers, driver, run, create_process)) return 5;
    report("win_run", run);
    report("win_create_process", create_process);
    if (!only_run) report("win_listed", static_cast<double>(kept));
    return 0;
}
