#include "platform/posix/terminal_watch.hpp"

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/handoff.hpp"
#include "platform/posix/handoff_writer.hpp"
#include "platform/posix/spawn.hpp"

namespace doravel::platform::posix {
namespace {

// How long a terminal that ended well has to get its hand-off taken, as a
// terminal's client that passes its command to a running server does.
constexpr auto kTakeLimit = std::chrono::seconds(3);
// How often the watcher looks at the hand-off and the terminal meanwhile.
constexpr auto kLookInterval = std::chrono::milliseconds(10);

StartFailure ended_without_driver(const std::string& terminal, int status) {
    StartFailure failure{.why = StartFailure::Why::terminal_ended, .path = terminal};
    if (WIFEXITED(status)) failure.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) failure.signal = WTERMSIG(status);
    return failure;
}

void* watch(void* arg) {
    const std::unique_ptr<TerminalStart> start(static_cast<TerminalStart*>(arg));
    const std::string args = terminal_handoff::args_path(start->handoff);
    const auto give_up = std::chrono::steady_clock::now() + kTakeLimit;
    int status = 0;
    bool ended = false;
    bool taken = false;
    for (;;) {
        taken = ::access(args.c_str(), F_OK) != 0 && errno == ENOENT;
        if (taken) break;
        if (!ended) {
            pid_t done;
            while ((done = ::waitpid(start->pid, &status, WNOHANG)) < 0 && errno == EINTR) {}
            ended = done == start->pid;
        }
        const bool failed = ended && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        if (!failed && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(kLookInterval);
            continue;
        }
        if (!ended) break;
        // Whoever removes it first has it.
        if (::unlink(args.c_str()) != 0) {
            taken = true;
            break;
        }
        drop_handoff(start->handoff);
        start->late_failure(ended_without_driver(start->terminal, status));
        return nullptr;
    }
    if (!ended) wait_for(start->pid);
    terminal_ended(start->handoff, taken);
    return nullptr;
}

}  // namespace

void watch_terminal(TerminalStart start) { run_detached(watch, new TerminalStart(std::move(start))); }

}  // namespace doravel::platform::posix
