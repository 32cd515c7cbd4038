// Letter case of ASCII letters only, whatever the locale: for patterns,
// drive letters and folder names, which compare as the system does.
#pragma once

namespace doravel::platform {

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr unsigned char ascii_lower(unsigned char c) {
    return static_cast<unsigned char>(ascii_lower(static_cast<char>(c)));
}

}  // namespace doravel::platform
