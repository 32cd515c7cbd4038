/*
 * Matches file names against wildcard patterns and turns names into the forms used for sorting,
 * showing and stripping. Matching first tries a plain comparison of the name's end, and falls back
 * to a scan that steps by whole characters and returns to the last "*" on a mismatch. The
 * functions share no state and accept bytes that are not valid UTF-8.
 */
#include "launcher/names.hpp"

#include "platform/ascii.hpp"
#include "platform/platform.hpp"

#include <algorithm>
#include <optional>

namespace doravel {
namespace {

unsigned char byte_at(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

using platform::ascii_lower;

// The length of the character that starts at `i`: a valid UTF-8 sequence,
// or else one byte.
std::size_t char_length(std::string_view s, std::size_t i) {
    const unsigned char lead = byte_at(s, i);
    std::size_t length = 1;
    // The second byte's range narrows after four lead bytes: E0 and F0 would otherwise admit
    // overlong forms, ED surrogates, and F4 code points above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 1;
    }
    // A sequence cut off by the end of the string counts as one byte, which also keeps the loop
    // below in bounds.
    if (i + length > s.size()) return 1;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char c = byte_at(s, i + k);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return 1;
    }
    return length;
}

bool same_character(std::string_view a, std::size_t i, std::size_t a_length, std::string_view b, std::size_t j,
                    std::size_t b_length) {
    // Folding byte by byte is enough, since ascii_lower leaves bytes from 0x80 up alone.
    if (a_length != b_length) return false;
    for (std::size_t k = 0; k < a_length; ++k)
        if (ascii_lower(byte_at(a, i + k)) != ascii_lower(byte_at(b, j + k))) return false;
    return true;
}

}  // namespace

void append_sort_key(std::string_view name, std::string& key) { platform::append_collation_key(name, key); }

namespace {

// "*" then ASCII letters only, as "*.txt": the end of the name decides.
// Nothing for a pattern of another shape.
std::optional<bool> match_by_suffix(std::string_view name, std::string_view pattern) {
    if (pattern.empty() || pattern.front() != '*') return std::nullopt;
    const std::string_view suffix = pattern.substr(1);
    // A byte from 0x80 up needs the scan: "*" and a lone A9 would match the end of "é" (C3 A9)
    // here, though that is half a character.
    for (const char c : suffix)
        if (c == '*' || c == '?' || static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    if (name.size() < suffix.size()) return false;
    const std::string_view end = name.substr(name.size() - suffix.size());
    return std::equal(end.begin(), end.end(), suffix.begin(), [](char x, char y) {
        return ascii_lower(static_cast<unsigned char>(x)) == ascii_lower(static_cast<unsigned char>(y));
    });
}

}  // namespace

bool matches_pattern(std::string_view name, std::string_view pattern) {
    if (const std::optional<bool> matches = match_by_suffix(name, pattern)) return *matches;

    std::size_t n = 0, p = 0;
    std::size_t star = std::string_view::npos;  // pattern position after the last "*"
    std::size_t resume = 0;                     // where that "*" would take the next character
    // Name "a1b12" against "*1?": the first "1" and "b" fit, but "1" is left over, so "*" is
    // widened until the second "1" and "2" fit.
    while (n < name.size()) {
        if (p < pattern.size()) {
            if (pattern[p] == '*') {
                star = ++p;
                resume = n;
                continue;
            }
            const std::size_t n_length = char_length(name, n);
            const std::size_t p_length = char_length(pattern, p);
            if (pattern[p] == '?' || same_character(name, n, n_length, pattern, p, p_length)) {
                n += n_length;
                p += p_length;
                continue;
            }
        }
        if (star == std::string_view::npos) return false;
        // Only the last "*" is ever widened; `resume` moves past a whole character each time, so
        // the loop ends.
        resume += char_length(name, resume);
        n = resume;
        p = star;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The name is used up, so whatever the pattern still holds besides trailing stars is
    // unmatched.
    return p == pattern.size();
}

std::string visible_name(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    for (const char c : name) {
        switch (c) {
            case '\t':
                shown += "\u21E5";
                break;
            case '\n':
                shown += "\u21B5";
                break;
            case '\r':
                shown += "\u23CE";
                break;
            default:
                // Without the cast, bytes from 0x80 up would be negative where char is signed, and
                // UTF-8 letters would be replaced.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                    shown += "\uFFFD";
                else
                    shown.push_back(c);
        }
    }
    return shown;
}

std::string base_name(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    // "a.tar.gz" gives "a.tar"; ".profile" gives empty text, just as a name without a dot does.
    return dot == std::string_view::npos ? std::string() : std::string(file_name.substr(0, dot));
}

}  // namespace doravel
