// Starting a program as a process of its own, in a console of its own.
#pragma once

#include <string>

namespace doravel::platform::win {

// Starts `program` with `command_line` (its own quoted path first) in a new
// console, shown and focused, with no handle of the launcher's, and does not
// wait for it. Empty, or the system's reason.
std::string spawn(const std::string& program, const std::string& command_line);

}  // namespace doravel::platform::win
