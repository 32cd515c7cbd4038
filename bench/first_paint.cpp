// Start-up to the first painted frame, as the X server sees it: starts a
// program, waits for its window to be mapped and for the first drawing in
// it (the X Damage extension), then ends the program. Prints one JSON line
// of the seconds each run took.
//
// usage: first_paint NAME RUNS [--cwd FOLDER] -- PROGRAM [ARGUMENT...]
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "samples.hpp"

extern char** environ;

namespace {

using doravel::bench::Clock;
using doravel::bench::seconds_since;

// Waits for the next event, for at most `seconds`.
bool next_event(Display* display, XEvent& event, double seconds) {
    const auto start = Clock::now();
    while (XPending(display) == 0) {
        const double left = seconds - seconds_since(start);
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left * 1000) + 1);
    }
    XNextEvent(display, &event);
    return true;
}

void drain(Display* display, double quiet_seconds) {
    XEvent event;
    while (next_event(display, event, quiet_seconds)) {}
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: first_paint NAME RUNS [--cwd FOLDER] -- PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const std::string name = argv[1];
    const int runs = std::atoi(argv[2]);
    int at = 3;
    const char* cwd = nullptr;
    if (std::strcmp(argv[at], "--cwd") == 0) {
        cwd = argv[at + 1];
        at += 2;
    }
    if (std::strcmp(argv[at], "--") != 0) return 2;
    char** program = argv + at + 1;

    Display* display = XOpenDisplay(nullptr);
    int damage_event = 0, damage_error = 0;
    if (display == nullptr || !XDamageQueryExtension(display, &damage_event, &damage_error)) {
        std::fprintf(stderr, "first_paint: no X display with the Damage extension\n");
        return 3;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    const Damage damage = XDamageCreate(display, root, XDamageReportRawRectangles);
    XSync(display, False);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (cwd != nullptr) posix_spawn_file_actions_addchdir_np(&files, cwd);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);

    std::vector<double> seconds;
    for (int run = 0; run <= runs; ++run) {
        drain(display, 0.3);
        const auto start = Clock::now();
        pid_t pid = 0;
        if (posix_spawnp(&pid, program[0], &files, &attr, program, environ) != 0) return 4;
        // The first drawing inside a window of a useful size once it is mapped.
        int left = 0, top = 0;
        unsigned width = 0, height = 0;
        double took = -1;
        XEvent event;
        while (took < 0 && next_event(display, event, 60)) {
            if (event.type == MapNotify && width == 0) {
                Window ignored;
                unsigned border, depth;
                XGetGeometry(display, event.xmap.window, &ignored, &left, &top, &width, &height, &border, &depth);
                if (width < 100 || height < 100) width = 0;
            } else if (event.type == damage_event + XDamageNotify && width != 0) {
                const auto& area = reinterpret_cast<XDamageNotifyEvent&>(event).area;
                if (area.x < left + static_cast<int>(width) && area.x + area.width > left &&
                    area.y < top + static_cast<int>(height) && area.y + area.height > top)
                    took = seconds_since(start);
            }
        }
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        if (took < 0) {
            std::fprintf(stderr, "first_paint: %s never painted a window\n", program[0]);
            return 5;
        }
        if (run > 0) seconds.push_back(took);  // the first warms the caches
    }
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    doravel::bench::report(name, seconds);
    return 0;
}
