#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace doravel {

inline constexpr std::string_view kDriverName = "DORSHOW.BAT";

// The driver's program and its two arguments, kept apart so that no
// character of a name is ever parsed again.
struct DriverCommand {
    std::string program;
    std::vector<std::string> args;

    // DORSHOW.BAT, a blank, the keyword, a blank, the base name in double
    // quotes: the command as the user is shown it (RUN's tooltip, the
    // driver's window). No interpreter is given this line; on Windows cmd's
    // own is made by cmd_line().
    std::string display_line() const;
};

DriverCommand make_driver_command(std::string keyword, std::string base_name);

}  // namespace doravel
