// The window's longest wait as another process sees it: a thread sends the
// window a message that does nothing (WM_NULL) every millisecond and times
// each answer. Run beside a Doravel that has just started, from its first
// answer on: first while its document list arrives and is shown (until the
// list holds NAMES rows, and a second more), then while the rows are
// clicked one after another. With
// NAMES 0 it probes a window that has nothing to list, the reference. Prints
// one JSON line a phase, the longest wait in seconds.
//
// usage: window_waits NAMES LABEL
#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

class Probe {
public:
    explicit Probe(HWND window) : window_(window), thread_([this] { run(); }) {}
    ~Probe() {
        stop_ = true;
        thread_.join();
    }
    // The longest wait since the last call.
    double take_longest() {
        std::lock_guard lock(mutex_);
        const double longest = longest_;
        longest_ = 0;
        return longest;
    }

private:
    void run() {
        while (!stop_) {
            const auto start = Clock::now();
            DWORD_PTR result = 0;
            SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result);
            const double took = std::chrono::duration<double>(Clock::now() - start).count();
            {
                std::lock_guard lock(mutex_);
                if (took > longest_) longest_ = took;
            }
            Sleep(1);
        }
    }
    HWND window_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    double longest_ = 0;
    std::thread thread_;
};

int rows(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

void click(HWND list, int x, int y) {
    const LPARAM at = MAKELPARAM(x, y);
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(list, WM_LBUTTONUP, 0, at);
}

void report(const char* phase, const wchar_t* label, double seconds) {
    std::printf("{\"name\": \"win_wait_%s/%ls\", \"seconds\": [%.6f]}\n", phase, label, seconds);
    std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    const int names = static_cast<int>(std::wcstol(argv[1], nullptr, 10));
    const wchar_t* label = argv[2];
    HWND window = nullptr, list = nullptr;
    for (int tries = 0; tries < 600 && list == nullptr; ++tries) {
        window = FindWindowW(L"Doravel.frmMain", nullptr);
        if (window != nullptr) list = FindWindowExW(window, nullptr, L"SysListView32", nullptr);
        if (list == nullptr) Sleep(50);
    }
    if (list == nullptr) return 3;
    // Start-up is over once the window answers: it is not what is measured.
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &answer) == 0) return 5;
    Sleep(100);
    {
        Probe probe(window);
        const auto give_up = Clock::now() + std::chrono::seconds(names >= 1000000 ? 240 : 60);
        while (rows(list) < names && Clock::now() < give_up) Sleep(20);
        if (rows(list) < names) {
            std::fprintf(stderr, "the list has %d rows, not %d\n", rows(list), names);
            PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 4;
        }
        Sleep(names == 0 ? 3000 : 1000);
        report("shown", label, probe.take_longest());
        // Rows near the top, one after another, as a user would choose.
        RECT inside{};
        GetClientRect(list, &inside);
        for (int i = 0; i < 10; ++i) {
            click(list, inside.right / 2, 6 + (i % 5) * 16);
            Sleep(300);
        }
        report("clicks", label, probe.take_longest());
    }
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
}
