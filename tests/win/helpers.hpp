// The console helpers this test program has started.
#pragma once

#include <windows.h>

#include <tlhelp32.h>

#include <vector>

namespace doravel::test {

// The doravel-run.exe processes of ours still running.
inline std::vector<DWORD> helpers_of_ours() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    std::vector<DWORD> helpers;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == GetCurrentProcessId() && lstrcmpiW(entry.szExeFile, L"doravel-run.exe") == 0)
            helpers.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return helpers;
}

}  // namespace doravel::test
