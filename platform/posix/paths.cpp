// Drive-letter paths live below $WINEPREFIX/dosdevices: "c:\a\b" is
// "$WINEPREFIX/dosdevices/c:/a/b". A component missing in that exact letter
// case is looked up without regard to ASCII letter case.
#include "platform/ascii.hpp"
#include "platform/platform.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace doravel::platform {
namespace {

// Captured before anything can change the working folder, so that a relative
// WINEPREFIX means what it meant when the program was started.
const std::string g_start_folder = working_folder();

bool ascii_iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool is_drive_path(std::string_view path) {
    const bool letter = !path.empty() && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return letter && path.size() >= 2 && path[1] == ':' && (path.size() == 2 || path[2] == '\\' || path[2] == '/');
}

std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return "/";
}

std::string prefix_folder() {
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix == nullptr || *prefix == '\0') return home_folder() + "/.wine";
    if (*prefix == '/') return prefix;
    return g_start_folder + "/" + prefix;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` equal to `name` but for ASCII letter case; the
// first in byte order when several are.
std::optional<std::string> find_other_case(const std::string& folder, std::string_view name) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view candidate = entry->d_name;
        if (ascii_iequal(candidate, name) && (!found || candidate < *found)) found = std::string(candidate);
    }
    ::closedir(dir);
    return found;
}

}  // namespace

std::string map_path(std::string_view path) {
    if (!is_drive_path(path)) return std::string(path);

    std::string mapped = prefix_folder() + "/dosdevices/" + ascii_lower(path[0]) + ":";
    bool parent_exists = true;
    std::size_t start = 2;
    while (start < path.size()) {
        const std::size_t end = std::min(path.find_first_of("\\/", start), path.size());
        const std::string_view component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;

        std::string exact = mapped + "/";
        exact += component;
        if (parent_exists && !exists(exact)) {
            if (auto other = find_other_case(mapped, component)) {
                mapped += "/" + *other;
                continue;
            }
            parent_exists = false;
        }
        mapped = std::move(exact);
    }
    return mapped;
}

}  // namespace doravel::platform
