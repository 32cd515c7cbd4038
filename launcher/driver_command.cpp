#include "launcher/driver_command.hpp"

namespace doravel {

DriverCommand make_driver_command(std::string keyword, std::string base_name) {
    return {std::string(kDriverName), {std::move(keyword), std::move(base_name)}};
}

std::string DriverCommand::display_line() const {
    std::string line = program + " " + args.at(0) + " ";
    line += '"';
    line += args.at(1);
    line += '"';
    return line;
}

std::string DriverCommand::not_started() const { return program + " could not be started"; }

std::string DriverCommand::ended() const { return program + " ended with status"; }

platform::WindowWords DriverCommand::window_words() const {
    platform::WindowWords words;
    words.not_started = not_started();
    words.ended = ended();
    words.ended_status = "ended with status";
    words.ended_signal = "was ended by signal";
    words.press_enter = "Press Enter to close this window.";
    words.press_any_key = "Press any key to continue . . . ";
    words.cmd_not_started = "cmd.exe did not start (error {})";
    words.taken_back = std::string(kStoppedWaiting);
    words.not_own = "its hand-off file {} is not this user's own";
    words.incomplete = "its hand-off file was incomplete";
    return words;
}

}  // namespace doravel
