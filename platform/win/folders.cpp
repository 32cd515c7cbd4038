#include <windows.h>

#include <string>

#include "platform/platform.hpp"
#include "platform/win/long_path.hpp"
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

std::string folder_stamp(const std::string& folder) {
    // Opened only to be looked at, shared with every other use of it.
    const HANDLE handle = CreateFileW(win::long_path(folder).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL known = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!known) return {};
    const auto value = [](DWORD high, DWORD low) { return (static_cast<unsigned long long>(high) << 32) | low; };
    const auto part = [&](DWORD high, DWORD low) { return std::to_string(value(high, low)); };
    // A change in the same clock tick as this look leaves the time as it is:
    // a stamp of the last two seconds changes once more when it ages.
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const unsigned long long written = value(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
    const bool recent = value(now.dwHighDateTime, now.dwLowDateTime) < written + 2 * 10000000ULL;
    return std::string(recent ? "recent:" : "") + part(0, info.dwVolumeSerialNumber) + ':' +
           part(info.nFileIndexHigh, info.nFileIndexLow) + ':' +
           part(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime) + ':' +
           part(0, info.dwFileAttributes);
}

// Windows names every folder in UTF-16, which the path keeps.
OwnProgram::OwnProgram(const std::string& name) : path_(program_folder() + "\\" + name) {}

OwnProgram::~OwnProgram() = default;

}  // namespace doravel::platform
