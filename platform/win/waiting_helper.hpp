// One doravel-run.exe started ahead of RUN, so that RUN starts no process
// of the launcher's own: it waits, its console hidden, for what it is to run.
#pragma once

#include <string>

namespace doravel::platform::win {

// Starts `helper` waiting, on a thread of its own, unless one is waiting or
// on its way.
void get_helper_waiting(const std::string& helper);

// Hands a waiting helper the line helper_line() made, with the working
// folder and the environment of this moment, and gives it the right to take
// the focus; whether one was waiting, or on its way, and took it. The helper
// is then the driver's, and the next `helper` is got waiting once it has
// started cmd.
bool hand_to_waiting_helper(const std::string& helper, const std::string& line);

}  // namespace doravel::platform::win
