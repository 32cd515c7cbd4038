/*
 * Starts a program through CreateProcessW, from UTF-8 names, and reports failure as readable text.
 */
#include "platform/win/spawn.hpp"

#include <windows.h>

#include "platform/win/long_path.hpp"
#include "platform/win/text.hpp"

namespace doravel::platform::win {

std::string spawn(const std::string& program, const std::string& command_line) {
    const std::wstring path = long_path(program);
    // Kept in a buffer that is not const, since CreateProcessW may write into its command line.
    std::wstring line = to_wide(command_line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_CONSOLE | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &process))
        return system_message(GetLastError());
    // Closing both handles does not end the process; keeping them would leak two per start.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

}  // namespace doravel::platform::win
