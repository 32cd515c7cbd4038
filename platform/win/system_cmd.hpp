// The system's own cmd.exe, never one found on PATH or in the working folder.
#pragma once

#include <windows.h>

#include <string>

namespace doravel::platform::win {

inline std::wstring system_cmd() {
    std::wstring folder(MAX_PATH, L'\0');
    const UINT n = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    folder.resize(n < folder.size() ? n : 0);
    return folder + L"\\cmd.exe";
}

}  // namespace doravel::platform::win
