// Waits (10 seconds at the most) for a window whose caption is the first
// argument, prints its client size, and closes it as its close box would.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    for (int tries = 0; tries < 200; ++tries) {
        if (const HWND window = FindWindowW(nullptr, argv[1])) {
            RECT client{};
            GetClientRect(window, &client);
            std::printf("%ldx%ld\n", client.right, client.bottom);
            std::fflush(stdout);
            PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        }
        Sleep(50);
    }
    return 1;
}
