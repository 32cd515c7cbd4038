#include "platform/win/long_path.hpp"

#include <windows.h>

#include "platform/win/text.hpp"

namespace doravel::platform::win {

std::wstring long_path(std::string_view path) {
    const std::wstring wide = to_wide(path);
    if (wide.rfind(L"\\\\", 0) == 0) return wide;  // already a device or network path
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return wide;
    std::wstring full(needed, L'\0');
    const DWORD n = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (n == 0 || n >= needed) return wide;
    full.resize(n);
    if (full.size() < MAX_PATH - 12) return full;  // room for a file name's 8.3 form
    return L"\\\\?\\" + full;
}

}  // namespace doravel::platform::win
