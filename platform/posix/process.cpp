// Starting the driver: in a terminal window where the desktop has one, else
// as a process of its own. The program is executed directly, never through
// a shell, so no character of an argument can expand, split or chain
// anything.
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include "platform/platform.hpp"
#include "platform/posix/exec_failure.hpp"
#include "platform/posix/handoff.hpp"
#include "platform/posix/handoff_writer.hpp"
#include "platform/posix/search_path.hpp"
#include "platform/posix/spawn.hpp"
#include "platform/posix/terminal.hpp"
#include "platform/posix/terminal_watch.hpp"

namespace doravel::platform {

// The console's words are for cmd's: a terminal's closing sentence names
// the display line.
StartResult start_driver(const DriverStart& start) {
    using Outcome = StartResult::Outcome;
    const Found found = posix::as_named_or_searched(start.program);
    if (found.path.empty()) return {Outcome::failed, found.why_not};
    std::vector<std::string> words{start.program};
    words.insert(words.end(), start.args.begin(), start.args.end());

    // In a terminal window, where the driver's output shows and it can ask.
    const std::string helper = program_folder() + "/doravel-run";
    if (const std::optional<posix::Terminal> terminal = posix::chosen_terminal();
        terminal && ::access(helper.c_str(), X_OK) == 0) {
        if (std::optional<StartFailure> why = posix::would_fail(found.path)) return {Outcome::failed, *why};
        StartFailure why;
        const std::optional<std::string> handoff =
            posix::make_handoff(helper, terminal_handoff::word_fields(start.words),
                                terminal_handoff::fields(working_folder(), found.path, start.display_line, words), why);
        if (!handoff) return {Outcome::failed, why};
        std::vector<std::string> terminal_words{terminal->path};
        terminal_words.insert(terminal_words.end(), terminal->before.begin(), terminal->before.end());
        // One word, which every terminal runs alike, whether it takes what
        // follows -e as one command string or as the command's words: the
        // link finds its hand-off beside itself.
        terminal_words.push_back(terminal_handoff::run_path(*handoff));
        pid_t pid = 0;
        const std::vector<std::string> ids =
            start.launch_ids ? start.launch_ids(terminal->path) : std::vector<std::string>{};
        if (const int error = posix::spawn(terminal->path, terminal_words, pid, ids); error != 0) {
            posix::drop_handoff(*handoff);
            return {Outcome::failed,
                    {.why = StartFailure::Why::terminal_not_started,
                     .path = terminal->path,
                     .system = std::strerror(error)}};
        }
        posix::watch_terminal({pid, terminal->path, *handoff, start.late_failure});
        return {};
    }

    pid_t pid = 0;
    if (const int error = posix::spawn(found.path, words, pid); error != 0)
        return {Outcome::failed, posix::start_failure(found.path, error)};
    posix::reap_detached(pid);
    return {};
}

// A start is quick enough already.
void expect_driver_start() {}

void prepare_process() {
    std::signal(SIGPIPE, SIG_IGN);
    // A fixed threshold, so that every large block (a listing's names, keys
    // and order) is mapped on its own and goes back to the system when freed,
    // rather than staying in the heap after one large folder.
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0) continue;
        // The lowest free descriptor is this one.
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) ::close(null);
    }
}

}  // namespace doravel::platform
