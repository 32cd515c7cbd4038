// Start-up to the first painted frame, as the X server sees it: starts a
// program, waits for its window to be mapped and for the first drawing in
// it (the X Damage extension), then ends the program. With several programs
// they start in turn, one run each, so that a slow spell of the machine
// falls on all of them alike. Prints one JSON line a program, of the seconds
// each run took.
//
// usage: first_paint RUNS NAME FOLDER PROGRAM [ARGUMENT...] [-- NAME FOLDER PROGRAM [ARGUMENT...]]...
// (each program runs in its FOLDER)
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

struct Program {
    std::string name;
    const char* folder = nullptr;
    std::vector<char*> argv;  // ends with a null
    std::vector<double> seconds;
};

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

// Seconds from the start of `program` to the first drawing inside a window
// of a useful size once it is mapped; below zero if it never painted.
double first_paint(Display* display, int damage_event, const Program& program) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&files, program.folder);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);

    drain(display, 0.3);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, program.argv[0], &files, &attr, program.argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (failed != 0) return -1;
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
    return took;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Program> programs;
    for (int at = 2; at + 2 < argc; ++at) {
        Program& program = programs.emplace_back();
        program.name = argv[at];
        program.folder = argv[at + 1];
        for (at += 2; at < argc && std::strcmp(argv[at], "--") != 0; ++at) program.argv.push_back(argv[at]);
        program.argv.push_back(nullptr);
    }
    const int runs = argc > 1 ? std::atoi(argv[1]) : 0;
    const bool named =
        std::all_of(programs.begin(), programs.end(), [](const Program& p) { return p.argv.size() > 1; });
    if (runs <= 0 || programs.empty() || !named) {
        std::fprintf(stderr,
                     "usage: first_paint RUNS NAME FOLDER PROGRAM [ARGUMENT...] [-- NAME FOLDER PROGRAM "
                     "[ARGUMENT...]]...\n");
        return 2;
    }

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

    for (int run = 0; run <= runs; ++run) {
        for (Program& program : programs) {
            const double took = first_paint(display, damage_event, program);
            if (took < 0) {
                std::fprintf(stderr, "first_paint: %s never painted a window\n", program.argv[0]);
                return 5;
            }
            if (run > 0) program.seconds.push_back(took);  // the first warms the caches
        }
    }
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    for (const Program& program : programs) doravel::bench::report(program.name, program.seconds);
    return 0;
}
