#include "launcher/names.hpp"

namespace doravel {
namespace {

unsigned char byte_at(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

unsigned char ascii_lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c; }

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The length of the character that starts at `i`: a valid UTF-8 sequence,
// or else one byte.
std::size_t char_length(std::string_view s, std::size_t i) {
    const unsigned char lead = byte_at(s, i);
    std::size_t length = 1;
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
    if (i + length > s.size()) return 1;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char c = byte_at(s, i + k);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return 1;
    }
    return length;
}

bool same_character(std::string_view a, std::size_t i, std::size_t a_length, std::string_view b, std::size_t j,
                    std::size_t b_length) {
    if (a_length != b_length) return false;
    for (std::size_t k = 0; k < a_length; ++k)
        if (ascii_lower(byte_at(a, i + k)) != ascii_lower(byte_at(b, j + k))) return false;
    return true;
}

// Compares without the byte tie-break: names are sequences of elements, each
// a run of digits (ranked by value, and among other bytes where "0" stands)
// or one other byte, ASCII letters folded to small.
int compare_folded(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const unsigned char x = ascii_lower(byte_at(a, i));
        const unsigned char y = ascii_lower(byte_at(b, j));
        if (is_digit(x) && is_digit(y)) {
            while (i < a.size() && byte_at(a, i) == '0') ++i;
            while (j < b.size() && byte_at(b, j) == '0') ++j;
            const std::size_t a_start = i, b_start = j;
            while (i < a.size() && is_digit(byte_at(a, i))) ++i;
            while (j < b.size() && is_digit(byte_at(b, j))) ++j;
            const std::size_t a_digits = i - a_start, b_digits = j - b_start;
            if (a_digits != b_digits) return a_digits < b_digits ? -1 : 1;
            if (const int c = a.substr(a_start, a_digits).compare(b.substr(b_start, b_digits)); c != 0) return c;
            continue;
        }
        const unsigned char x_rank = is_digit(x) ? '0' : x;
        const unsigned char y_rank = is_digit(y) ? '0' : y;
        if (x_rank != y_rank) return x_rank < y_rank ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace

bool matches_pattern(std::string_view name, std::string_view pattern) {
    std::size_t n = 0, p = 0;
    std::size_t star = std::string_view::npos;  // pattern position after the last "*"
    std::size_t resume = 0;                      // where that "*" would take the next character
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
        resume += char_length(name, resume);
        n = resume;
        p = star;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool document_order(std::string_view a, std::string_view b) {
    const int folded = compare_folded(a, b);
    return folded != 0 ? folded < 0 : a < b;
}

std::string base_name(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(file_name.substr(0, dot));
}

}  // namespace doravel
