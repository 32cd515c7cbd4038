// The terminal window a driver is run in, where its output shows and it can
// ask.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace doravel::platform::posix {

// A terminal program, and the words that come before the command it is to
// run.
struct Terminal {
    std::string path;
    std::vector<std::string> before;
};

// DORAVEL_TERMINAL=none: no window. DORAVEL_TERMINAL=PROGRAM: that terminal,
// given "-e" and the command. Otherwise, on a desktop, xdg-terminal-exec, or
// else Debian's x-terminal-emulator -e; with neither, no window.
std::optional<Terminal> chosen_terminal();

}  // namespace doravel::platform::posix
