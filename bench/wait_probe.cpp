// How long a window keeps its user waiting, seen from outside its process:
// every 10 ms a _NET_WM_PING, as a window manager sends it, and the time
// until the window's answer comes back. Runs until its standard input ends,
// then prints the longest wait in seconds.
//
// usage: wait_probe WINDOW_ID
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wait_probe WINDOW_ID\n");
        return 2;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || window == 0) return 3;
    const Window root = DefaultRootWindow(display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // The answer goes to the root window, to whoever looks at its children.
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    double worst = 0;
    bool input_open = true;
    for (long serial = 1; input_open; ++serial) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping);
        event.xclient.data.l[1] = serial;
        event.xclient.data.l[2] = static_cast<long>(window);
        const auto sent = Clock::now();
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        bool answered = false;
        while (!answered && input_open) {
            while (XPending(display) > 0) {
                XEvent reply;
                XNextEvent(display, &reply);
                if (reply.type == ClientMessage && reply.xclient.message_type == protocols &&
                    static_cast<Atom>(reply.xclient.data.l[0]) == ping && reply.xclient.data.l[1] == serial)
                    answered = true;
            }
            if (answered) break;
            pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
            ::poll(fds, 2, 100);
            if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
                char byte;
                if (::read(STDIN_FILENO, &byte, 1) <= 0) input_open = false;
            }
        }
        // A ping not answered when the probe ends waited at least this long.
        const double waited = since(sent);
        if (waited > worst) worst = waited;
        std::this_thread::sleep_until(sent + std::chrono::milliseconds(10));
    }
    std::printf("%.9f\n", worst);
    XCloseDisplay(display);
    return 0;
}
