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

}  // namespace doravel
