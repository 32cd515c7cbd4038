#pragma once

#include <string>
#include <string_view>

namespace doravel::platform::win {

// `path` as UTF-16 for the -W calls: made absolute, and given the "\\?\"
// prefix when it is too long for the classic limit of 260 characters.
std::wstring long_path(std::string_view path);

}  // namespace doravel::platform::win
