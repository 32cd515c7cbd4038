// How the driver is found, the same on every system: the working folder
// first, then the search path's folders in order. The first file of that
// name wins, and so does the first link that leads nowhere, so that the user
// learns of a broken driver rather than having another one run in its place.
// Folders of that name are passed over. Each system says how it joins a
// folder and a name and what one look at a path finds.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace doravel::platform {

struct Found {
    std::string path;      // empty when nothing runnable was found
    StartFailure why_not;  // when empty
};

// What there is at one candidate path.
struct Look {
    enum class Kind { nothing, file, not_a_file, broken } kind = Kind::nothing;
    StartFailure why_not;  // for broken: why it cannot be run
};

struct ProgramSearch {
    std::string working_folder;
    std::vector<std::string> path_folders;
    std::function<std::string(const std::string& folder, const std::string& name)> join;
    std::function<Look(const std::string& path)> look;
};

[[nodiscard]] Found find_in_working_folder_then_path(const std::string& program, const ProgramSearch& search);

}  // namespace doravel::platform
