// Drive letters are native here: a path is what it says.
#include "platform/platform.hpp"

namespace doravel::platform {

std::string map_path(std::string_view path) { return std::string(path); }

}  // namespace doravel::platform
