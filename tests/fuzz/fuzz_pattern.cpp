// The pattern matcher against a reference written another way: dynamic
// programming over characters. The input is a pattern, a NUL, and a name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/names.hpp"

namespace {

// Splits bytes into characters: a well-formed UTF-8 sequence (shortest form,
// no surrogates, at most U+10FFFF) is one character, any other byte is one.
std::vector<std::string_view> characters(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
        if (n > 1) {
            if (i + n > s.size()) n = 1;
            std::uint32_t cp = b & (0xFF >> (n + 1));
            for (std::size_t k = 1; n > 1 && k < n; ++k) {
                const unsigned char c = static_cast<unsigned char>(s[i + k]);
                if ((c & 0xC0) != 0x80) n = 1;
                cp = (cp << 6) | (c & 0x3F);
            }
            const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            if (n > 1 && (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) n = 1;
        }
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

bool same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        char x = a[k], y = b[k];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

bool reference(std::string_view name, std::string_view pattern) {
    const auto n = characters(name), p = characters(pattern);
    // match[i][j]: the first i pattern characters match the first j name characters.
    std::vector<std::vector<char>> match(p.size() + 1, std::vector<char>(n.size() + 1, 0));
    match[0][0] = 1;
    for (std::size_t i = 1; i <= p.size(); ++i) {
        for (std::size_t j = 0; j <= n.size(); ++j) {
            if (p[i - 1] == "*")
                match[i][j] = match[i - 1][j] || (j > 0 && match[i][j - 1]);
            else if (j > 0)
                match[i][j] = match[i - 1][j - 1] && (p[i - 1] == "?" || same(p[i - 1], n[j - 1]));
        }
    }
    return match[p.size()][n.size()] != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    if (split == std::string_view::npos || size > 512) return 0;
    const std::string_view pattern = input.substr(0, split), name = input.substr(split + 1);
    if (doravel::matches_pattern(name, pattern) != reference(name, pattern)) std::abort();
    return 0;
}
