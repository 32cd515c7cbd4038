// Waits (10 seconds at the most) for a window whose caption is the last
// argument, prints its client size, and closes it as its close box would;
// with --find first, leaves it open.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    const bool only_find = argc == 3 && lstrcmpW(argv[1], L"--find") == 0;
    if (argc != 2 && !only_find) return 2;
    for (int tries = 0; tries < 200; ++tries) {
        if (const HWND window = FindWindowW(nullptr, argv[argc - 1])) {
            RECT client{};
            GetClientRect(window, &client);
            std::printf("%ldx%ld\n", client.right, client.bottom);
            std::fflush(stdout);
            if (!only_find) PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        }
        Sleep(50);
    }
    return 1;
}
