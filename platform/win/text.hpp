// Names are UTF-16 at the Windows API and UTF-8 in the launcher. A name that
// is not valid UTF-16 (a lone surrogate) becomes WTF-8, the same 3-byte form
// UTF-8 would give the surrogate, and comes back unchanged.
#pragma once

#include <string>
#include <string_view>

namespace doravel::platform::win {

std::string to_utf8(std::wstring_view wide);
// Bytes that are neither UTF-8 nor WTF-8 become U+FFFD.
std::wstring to_wide(std::string_view utf8);

// The system's text for an error code, without the closing period and line
// break, and the code itself in brackets.
std::string system_message(unsigned long error);

}  // namespace doravel::platform::win
