/*
 * Picks the terminal from the environment: a non-empty setting decides alone, even with no display
 * set, and otherwise the two known commands are looked for only when X11 or Wayland is announced.
 */
#include "platform/posix/terminal.hpp"

#include <cstdlib>
#include <cstring>

#include "platform/posix/search_path.hpp"

namespace doravel::platform::posix {

std::optional<Terminal> chosen_terminal() {
    if (const char* setting = std::getenv("DORAVEL_TERMINAL"); setting != nullptr && *setting != '\0') {
        if (std::strcmp(setting, "none") == 0) return std::nullopt;
        const std::string named = setting;
        const std::optional<std::string> found = named.find('/') != std::string::npos ? named : on_path(named);
        // A name not found is still returned as given, because nullopt would mean no window.
        return Terminal{found.value_or(named), {"-e"}};
    }
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) return std::nullopt;
    if (auto found = on_path("xdg-terminal-exec")) return Terminal{*found, {}};
    if (auto found = on_path("x-terminal-emulator")) return Terminal{*found, {"-e"}};
    return std::nullopt;
}

}  // namespace doravel::platform::posix
