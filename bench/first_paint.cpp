// Start-up, as the X server sees it: starts a program, waits for its window
// to be mapped and for the drawing in it (the X Damage extension) until its
// picture is complete, then ends the program. Complete is the first drawing
// after which the window's pixels no longer change, until nothing has been
// drawn in it for a while (and, with --idle, the program has been idle for
// that while). With several programs they start in turn, one
// run each, so that a slow spell of the machine falls on all of them alike.
// Prints two JSON lines a program, of the seconds each run took: NAME to the
// complete picture, NAME/first to the first drawing.
//
// usage: first_paint [--quiet SECONDS] [--idle] RUNS NAME FOLDER PROGRAM [ARGUMENT...]
//                    [-- NAME FOLDER PROGRAM [ARGUMENT...]]...
// (each program runs in its FOLDER)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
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
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "samples.hpp"

extern char** environ;

namespace {

using doravel::bench::Clock;
using doravel::bench::seconds_since;

struct Program {
    std::string name;
    const char* folder = nullptr;
    std::vector<char*> argv;            // ends with a null
    std::vector<double> seconds;        // to the complete picture
    std::vector<double> first_seconds;  // to the first drawing
};

// How long no drawing in the window means that its picture is complete;
// --quiet sets another.
double quiet_seconds = 0.3;
// With --idle, the program must also have been idle for that while: a
// program that reads a large folder draws nothing until it shows it.
bool until_idle = false;

// The CPU time of process `pid`, all its threads, in seconds.
double cpu_seconds(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* in = std::fopen(path, "r");
    if (in == nullptr) return 0;
    char text[1024] = {};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, in);
    std::fclose(in);
    // After the name in parentheses: state, then fields 4 to 13, then utime
    // and stime in clock ticks.
    const char* at = std::strrchr(text, ')');
    if (n == 0 || at == nullptr) return 0;
    unsigned long user = 0, system = 0;
    if (std::sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2) return 0;
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The window's pixels as they are now, as one number.
std::size_t picture(Display* display, int left, int top, unsigned width, unsigned height) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), left, top, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    const std::size_t hash = std::hash<std::string_view>{}(
        std::string_view(image->data, static_cast<std::size_t>(image->bytes_per_line) * image->height));
    XDestroyImage(image);
    return hash;
}

struct Timing {
    double first = -1;
    double complete = -1;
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
// of a useful size once it is mapped, and to its complete picture; below
// zero if it never painted.
Timing first_paint(Display* display, int damage_event, const Program& program) {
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
    Timing timing;
    if (failed != 0) return timing;
    int left = 0, top = 0;
    unsigned width = 0, height = 0;
    std::vector<std::pair<double, std::size_t>> drawn;  // each drawing's time, and the picture after it
    XEvent event;
    double cpu_mark = 0;
    for (;;) {
        if (!next_event(display, event, drawn.empty() ? 60 : quiet_seconds)) {
            // Quiet: complete, unless the program was busy all the while.
            const double cpu = cpu_seconds(pid);
            if (!until_idle || drawn.empty() || cpu - cpu_mark <= 0.02 * quiet_seconds || seconds_since(start) > 120)
                break;
            cpu_mark = cpu;
            continue;
        }
        if (event.type == MapNotify && width == 0) {
            Window ignored;
            unsigned border, depth;
            XGetGeometry(display, event.xmap.window, &ignored, &left, &top, &width, &height, &border, &depth);
            if (width < 100 || height < 100) width = 0;
        } else if (event.type == damage_event + XDamageNotify && width != 0) {
            const auto& area = reinterpret_cast<XDamageNotifyEvent&>(event).area;
            if (area.x < left + static_cast<int>(width) && area.x + area.width > left &&
                area.y < top + static_cast<int>(height) && area.y + area.height > top) {
                const double at = seconds_since(start);
                drawn.emplace_back(at, picture(display, left, top, width, height));
                if (until_idle) cpu_mark = cpu_seconds(pid);
            }
        }
    }
    if (!drawn.empty()) {
        timing.first = drawn.front().first;
        // The picture as it stays after the window has been quiet a while.
        const std::size_t last = picture(display, left, top, width, height);
        timing.complete = drawn.back().first;
        for (auto at = drawn.rbegin(); at != drawn.rend() && at->second == last; ++at) timing.complete = at->first;
    }
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return timing;
}

}  // namespace

int main(int argc, char** argv) {
    for (;;) {
        if (argc > 2 && std::strcmp(argv[1], "--quiet") == 0) {
            quiet_seconds = std::atof(argv[2]);
            argc -= 2;
            argv += 2;
        } else if (argc > 1 && std::strcmp(argv[1], "--idle") == 0) {
            until_idle = true;
            --argc;
            ++argv;
        } else {
            break;
        }
    }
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
        std::fprintf(
            stderr,
            "usage: first_paint [--quiet SECONDS] [--idle] RUNS NAME FOLDER PROGRAM [ARGUMENT...] [-- NAME FOLDER "
            "PROGRAM [ARGUMENT...]]...\n");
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
            const Timing took = first_paint(display, damage_event, program);
            if (took.first < 0) {
                std::fprintf(stderr, "first_paint: %s never painted a window\n", program.argv[0]);
                return 5;
            }
            if (run == 0) continue;  // the first warms the caches
            program.seconds.push_back(took.complete);
            program.first_seconds.push_back(took.first);
        }
    }
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    for (const Program& program : programs) {
        doravel::bench::report(program.name, program.seconds);
        doravel::bench::report(program.name + "/first", program.first_seconds);
    }
    return 0;
}
