#include <windows.h>

#include "platform/platform.hpp"
#include "platform/win/text.hpp"

namespace doravel::platform {

std::string program_folder() {
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (n == 0) return working_folder();
        if (n < exe.size()) {
            exe.resize(n);
            break;
        }
        exe.resize(exe.size() * 2);
    }
    const auto slash = exe.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return working_folder();
    // "C:\" keeps its backslash; any other folder loses it.
    return win::to_utf8(exe.substr(0, slash == 2 && exe[1] == L':' ? 3 : slash));
}

std::string working_folder() {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return {};
    std::wstring folder(needed, L'\0');
    const DWORD n = GetCurrentDirectoryW(needed, folder.data());
    folder.resize(n < needed ? n : 0);
    return win::to_utf8(folder);
}

std::string set_working_folder(const std::string& folder) {
    if (SetCurrentDirectoryW(win::to_wide(folder).c_str())) return {};
    return win::system_message(GetLastError());
}

}  // namespace doravel::platform
