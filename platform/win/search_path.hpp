// Where programs are looked for: the folders of PATH, and the driver's own
// search (platform/program_search.hpp has the rule both backends share).
#pragma once

#include <string>
#include <vector>

#include "platform/program_search.hpp"

namespace doravel::platform::win {

// The folder and the file name joined, as the system would spell it.
std::string join(const std::string& folder, const std::string& name);

// PATH's folders in order; quotes around one are not part of its name.
std::vector<std::string> path_folders();

// A program named without a folder is looked for as everywhere; one with a
// folder or a drive is taken as it is.
Found as_named_or_searched(const std::string& program);

}  // namespace doravel::platform::win
