// Why the driver could not be started, in the launcher's words: the REASON
// of "DORSHOW.BAT could not be started: REASON.", made of the facts the
// backend found.
#pragma once

#include <string>

#include "platform/platform.hpp"

namespace doravel {

std::string start_failure_reason(const platform::StartFailure& failure);

}  // namespace doravel
