// Where programs are looked for: the folders of PATH, and the driver's own
// search (platform/program_search.hpp has the rule both backends share).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/program_search.hpp"

namespace doravel::platform::posix {

// The folders of PATH, in order. An empty entry would mean the working
// folder, which is searched first anyway.
std::vector<std::string> path_folders();

// The first program called `name` in a folder of PATH.
std::optional<std::string> on_path(const std::string& name);

// A program named without a folder is looked for as everywhere; one with a
// folder is taken as it is.
Found as_named_or_searched(const std::string& program);

}  // namespace doravel::platform::posix
