#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace doravel {

inline constexpr std::string_view kDriverName = "DORSHOW.BAT";

// Why a terminal that the launcher had stopped waiting for runs nothing.
inline constexpr std::string_view kStoppedWaiting = "Doravel had stopped waiting for this window; press RUN again";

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
    // "DORSHOW.BAT could not be started", which begins every sentence that
    // says why it was not: the launcher's messages and the driver's window.
    std::string not_started() const;
    // "DORSHOW.BAT ended with status", which begins the sentence of a console
    // that the driver failed in.
    std::string ended() const;
    // All that the driver's own window says, these sentences among them.
    platform::WindowWords window_words() const;
};

DriverCommand make_driver_command(std::string keyword, std::string base_name);

}  // namespace doravel
