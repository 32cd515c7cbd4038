// Any file name: the driver's second argument is exactly the bytes before
// its last ".", and the keyword stays the first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "launcher/driver_command.hpp"
#include "launcher/names.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    // Found from the end by hand, not with rfind.
    std::size_t cut = size;
    bool dot = false;
    while (cut > 0) {
        --cut;
        if (name[cut] == '.') {
            dot = true;
            break;
        }
    }
    const std::string expected = dot ? name.substr(0, cut) : std::string();
    const doravel::DriverCommand command = doravel::make_driver_command("SHOW_TXT", doravel::base_name(name));
    if (command.program != "DORSHOW.BAT" || command.args.size() != 2 || command.args[0] != "SHOW_TXT" ||
        command.args[1] != expected)
        std::abort();
    if (command.display_line() != "DORSHOW.BAT SHOW_TXT \"" + expected + "\"") std::abort();
    return 0;
}
