// Why a program would not run, in the user's terms rather than exec's.
#pragma once

#include <string>

namespace doravel::platform::posix {

// Why the system refused to run `path` with errno `error`.
std::string start_failure(const std::string& path, int error);

// What exec would say of `path`, known before a terminal is opened for it;
// empty when it would run.
std::string would_fail(const std::string& path);

}  // namespace doravel::platform::posix
