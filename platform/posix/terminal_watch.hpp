// Watching a terminal that was handed a driver, until doravel-run has taken
// the hand-off or the terminal has plainly not started it.
#pragma once

#include <string>

#include <sys/types.h>

#include "platform/platform.hpp"

namespace doravel::platform::posix {

struct TerminalStart {
    pid_t pid;
    std::string terminal;  // its path
    std::string handoff;   // the hand-off folder it was given
    LateFailure late_failure;
};

// Watches `start` on a detached thread. A terminal that ends without its
// hand-off taken, at once when it failed or within a time limit when it
// ended well, did not start the driver: the hand-off is claimed back, so
// that doravel-run can no longer run it, and `late_failure` is told. A
// terminal still open at the time limit may yet take it.
void watch_terminal(TerminalStart start);

}  // namespace doravel::platform::posix
