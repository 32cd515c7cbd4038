// Why a program would not run, as the user would put it rather than exec.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.hpp"

namespace doravel::platform::posix {

// Why the system refused to run `path` with errno `error`.
StartFailure start_failure(const std::string& path, int error);

// What exec would say of `path`, known before a terminal is opened for it;
// nothing when it would run.
std::optional<StartFailure> would_fail(const std::string& path);

}  // namespace doravel::platform::posix
