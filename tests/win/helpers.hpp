// The processes a test's programs have started.
#pragma once

#include <windows.h>

#include <tlhelp32.h>

#include <vector>

namespace doravel::test {

// The processes named `program` that `parent` started, still running.
inline std::vector<DWORD> children_named(DWORD parent, const wchar_t* program) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    std::vector<DWORD> children;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == parent && lstrcmpiW(entry.szExeFile, program) == 0)
            children.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return children;
}

// The console helpers this test program has started, still running.
inline std::vector<DWORD> helpers_of_ours() { return children_named(GetCurrentProcessId(), L"doravel-run.exe"); }

}  // namespace doravel::test
