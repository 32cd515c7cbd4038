// Document order as Explorer has it: the user's locale's sort keys, numbers
// by value, letter case aside.
#include <windows.h>

#include <string>

#include "platform/platform.hpp"
#include "platform/win/text.hpp"

namespace doravel::platform {

void append_collation_key(std::string_view name, std::string& key) {
    const std::wstring text = win::to_wide(name);
    constexpr DWORD kFlags = LCMAP_SORTKEY | LINGUISTIC_IGNORECASE | SORT_DIGITSASNUMBERS;
    const int length = static_cast<int>(text.size());
    const int needed =
        LCMapStringEx(LOCALE_NAME_USER_DEFAULT, kFlags, text.c_str(), length, nullptr, 0, nullptr, nullptr, 0);
    if (needed <= 0) {
        key.append(name);
        return;
    }
    const std::size_t start = key.size();
    key.resize(start + static_cast<std::size_t>(needed));
    const int made = LCMapStringEx(LOCALE_NAME_USER_DEFAULT, kFlags, text.c_str(), length,
                                   reinterpret_cast<LPWSTR>(&key[start]), needed, nullptr, nullptr, 0);
    // The key is bytes, closed by a NUL that is no part of it.
    key.resize(start + static_cast<std::size_t>(made > 0 ? made - 1 : 0));
}

}  // namespace doravel::platform
