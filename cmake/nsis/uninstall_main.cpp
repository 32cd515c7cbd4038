// Uninstall.exe: what Add/Remove Programs and deployment tools run. The
// uninstaller the installer writes (doravel-uninstall.exe beside this) would
// copy itself to %TEMP%, start the copy and end at once with 0, before it
// has removed anything or found Doravel running. This does that copy's work
// itself and waits: it starts a copy of doravel-uninstall.exe from a
// temporary folder on this folder (_?=), passes on its exit code, and once
// the rest of the install has gone, takes itself and the folder away: it
// moves out to the temporary folder, and a clone of it that waits for it to
// end removes it there. The clone's own file goes with the clone, for the
// only handle that keeps it deletes it on close.
#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>

namespace {

// The clone's switch: a process handle it inherited, and the folder to remove.
constexpr std::wstring_view kRemoveAfter = L"/remove-after ";
// The clone waits no longer than this for the wrapper to end.
constexpr DWORD kCloneWaitMilliseconds = 60 * 1000;

std::wstring own_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring temp_folder() {
    std::wstring folder(MAX_PATH + 1, L'\0');
    const DWORD n = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    folder.resize(n < folder.size() ? n : 0);
    return folder;
}

// What followed this program's own name on its command line, without a
// "_?=" and what follows it: the folder removed is always this one.
std::wstring own_arguments() {
    const wchar_t* line = GetCommandLineW();
    bool quoted = false;
    for (; *line != L'\0'; ++line) {
        if (*line == L'"') quoted = !quoted;
        if (!quoted && (*line == L' ' || *line == L'\t')) break;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    std::wstring arguments = line;
    if (arguments.rfind(L"_?=", 0) == 0) return {};
    if (const std::size_t folder = arguments.find(L" _?="); folder != std::wstring::npos) arguments.resize(folder);
    return arguments;
}

bool silent() {
    const std::wstring arguments = L" " + own_arguments() + L" ";
    return arguments.find(L" /S ") != std::wstring::npos;
}

int show_failure(const std::wstring& text) {
    // Silent, nobody reads a message; the exit code says it.
    if (!silent()) MessageBoxW(nullptr, text.c_str(), L"Doravel", MB_OK | MB_ICONSTOP);
    return 2;
}

// The clone's work: waits for the process `arguments` names by its handle,
// then removes its folder, which holds nothing but the moved Uninstall.exe.
int remove_after(const std::wstring& arguments) {
    wchar_t* rest = nullptr;
    const auto handle =
        reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(arguments.c_str(), &rest, 10)));
    while (*rest == L' ') ++rest;
    const std::wstring work = rest;
    if (handle == nullptr || work.empty()) return 2;
    WaitForSingleObject(handle, kCloneWaitMilliseconds);
    CloseHandle(handle);
    const std::wstring moved = work + L"\\Uninstall.exe";
    // The ended process's file may stay locked a moment.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (DeleteFileW(moved.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) break;
        Sleep(100);
    }
    return RemoveDirectoryW(work.c_str()) ? 0 : 2;
}

// Starts the clone that removes `work` once this process has ended. The
// clone is a copy of `self` beside `work`, held open to be deleted when its
// last handle closes; that handle goes to the clone alone.
bool start_remover(const std::wstring& self, const std::wstring& temp, const std::wstring& work) {
    const std::wstring clone = work + L".exe";
    if (!CopyFileW(self.c_str(), clone.c_str(), TRUE)) return false;
    // No access but the delete that closing it does, shared for reading
    // only: the clone's program can be loaded from it, nothing else opens it.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE file =
        CreateFileW(clone.c_str(), 0, FILE_SHARE_READ, &inherited, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileW(clone.c_str());
        return false;
    }
    HANDLE waited = nullptr;
    bool started = false;
    if (DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &waited, SYNCHRONIZE, TRUE, 0)) {
        std::wstring line = L"\"" + clone + L"\" " + std::wstring(kRemoveAfter) +
                            std::to_wstring(reinterpret_cast<std::uintptr_t>(waited)) + L" " + work;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        started = CreateProcessW(clone.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, temp.c_str(), &startup,
                                 &process) != FALSE;
        if (started) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        CloseHandle(waited);
    }
    CloseHandle(file);  // the clone's inherited handle keeps the file while it runs
    return started;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    if (const std::wstring arguments = own_arguments(); arguments.rfind(kRemoveAfter, 0) == 0)
        return remove_after(arguments.substr(kRemoveAfter.size()));
    const std::wstring self = own_path();
    const std::size_t slash = self.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return 2;
    const std::wstring folder = self.substr(0, slash);
    const std::wstring uninstaller = folder + L"\\doravel-uninstall.exe";
    if (GetFileAttributesW(uninstaller.c_str()) == INVALID_FILE_ATTRIBUTES)
        return show_failure(L"There is no Doravel to uninstall in " + folder + L".");

    // A folder of this run's own for the copy.
    const std::wstring temp = temp_folder();
    std::wstring work;
    for (unsigned attempt = 0; attempt < 100 && work.empty(); ++attempt) {
        const std::wstring candidate =
            temp + L"doravel-uninstall-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
        if (CreateDirectoryW(candidate.c_str(), nullptr)) work = candidate;
    }
    if (work.empty()) return show_failure(L"No temporary folder could be made in " + temp + L".");
    const std::wstring copy = work + L"\\doravel-uninstall.exe";
    if (!CopyFileW(uninstaller.c_str(), copy.c_str(), TRUE)) {
        RemoveDirectoryW(work.c_str());
        return show_failure(L"The uninstaller could not be copied to " + work + L".");
    }

    // "_?=" comes last and unquoted: the uninstaller takes the rest as the
    // folder it removes.
    std::wstring line = L"\"" + copy + L"\" " + own_arguments() + L" _?=" + folder;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    DWORD status = 2;
    if (CreateProcessW(copy.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, work.c_str(), &startup,
                       &process)) {
        CloseHandle(process.hThread);
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hProcess);
    }
    DeleteFileW(copy.c_str());

    // The uninstaller has removed the rest but for this program, which runs:
    // it moves out of the folder, to go when the machine next starts.
    if (status == 0 && GetFileAttributesW(uninstaller.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const std::wstring away = work + L"\\Uninstall.exe";
        if (MoveFileExW(self.c_str(), away.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            RemoveDirectoryW(folder.c_str());
            // Without a clone, at least when the machine next starts, where
            // the rights allow it.
            if (!start_remover(away, temp, work)) {
                MoveFileExW(away.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
                MoveFileExW(work.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            }
            return 0;
        }
        MoveFileExW(self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
    RemoveDirectoryW(work.c_str());
    return static_cast<int>(status);
}
