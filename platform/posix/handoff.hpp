// The hand-off between the launcher and doravel-run, which runs inside the
// terminal window the driver gets. The launcher makes a private folder
// holding the file `args` (the command) and the link `run` (to doravel-run),
// and gives the terminal only `FOLDER/run`, which finds `args` beside
// itself. `args` holds the fields below in this order, each closed by a NUL
// byte.
//
// Whoever removes `args` first has the hand-off: doravel-run takes it so,
// and the launcher so claims it back from a terminal it has stopped waiting
// for.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace doravel::terminal_handoff {

inline std::string args_path(const std::string& folder) { return folder + "/args"; }
inline std::string run_path(const std::string& folder) { return folder + "/run"; }

// The fields of `args`, by their place.
inline constexpr std::size_t kWorkingFolder = 0;
inline constexpr std::size_t kDriverPath = 1;
inline constexpr std::size_t kDisplayLine = 2;  // the command as the user knows it
inline constexpr std::size_t kFirstWord = 3;    // the driver's words follow, its name first

// The fields of `args` in their order.
inline std::vector<std::string> fields(const std::string& working_folder, const std::string& driver_path,
                                       const std::string& display_line, const std::vector<std::string>& words) {
    std::vector<std::string> all(kFirstWord);
    all[kWorkingFolder] = working_folder;
    all[kDriverPath] = driver_path;
    all[kDisplayLine] = display_line;
    all.insert(all.end(), words.begin(), words.end());
    return all;
}

}  // namespace doravel::terminal_handoff
