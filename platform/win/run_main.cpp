// doravel-run.exe "NOT_STARTED" "ENDED" "PRESS_ANY_KEY" "CMD_NOT_STARTED" "CMD" LINE: owns the console that
// the launcher opens for its driver (cmd_line.hpp makes and reads this line).
// Started ahead with "--waiting" and its console hidden, it reads that line,
// the folder and the environment from its input instead, and then shows the
// console; it ends with nothing shown when its input closes empty.
// It runs the system's cmd.exe with LINE exactly as the launcher built it,
// so that cmd parses that line and nothing else, and waits for it. When the
// driver ends with a status other than 0, however it ends (`exit N`,
// `exit /b N`, a failing last command, killed from outside), the console
// says so in the launcher's words and waits for a key; otherwise it closes.
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/win/cmd_line.hpp"
#include "platform/win/system_cmd.hpp"

namespace {

void say(const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string utf8(const std::wstring& wide) {
    const int size = static_cast<int>(wide.size());
    std::string text(static_cast<std::size_t>(size) * 3, '\0');
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), static_cast<int>(text.size()),
                                      nullptr, nullptr);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

// Waits for a key, as cmd's pause does, asking for one in `prompt`; from a
// pipe, for a byte.
void wait_for_a_key(const std::wstring& prompt) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    say(utf8(prompt));
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode)) {
        SetConsoleMode(input, 0);
        FlushConsoleInputBuffer(input);
        for (;;) {
            INPUT_RECORD record{};
            DWORD n = 0;
            if (!ReadConsoleInputW(input, &record, 1, &n) || n == 0) break;
            if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
            const WORD key = record.Event.KeyEvent.wVirtualKeyCode;
            if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_CAPITAL) continue;
            break;
        }
        SetConsoleMode(input, mode);
    } else {
        char byte = 0;
        DWORD n = 0;
        (void)ReadFile(input, &byte, 1, &n, nullptr);
    }
    say("\r\n");
}

int fail(const doravel::platform::win::HelperCall& call, const std::string& why) {
    // Started by hand, without the launcher's words.
    const std::string not_started = call.not_started.empty() ? "doravel-run" : utf8(call.not_started);
    say(not_started + ": " + why + ".\r\n");
    wait_for_a_key(call.press_any_key);
    return 127;
}

// Why cmd.exe did not start, in the launcher's words where they came, with
// the system's `error`.
std::string not_started_reason(const doravel::platform::win::HelperCall& call, DWORD error) {
    std::string reason = call.cmd_not_started.empty() ? "cmd.exe: {}" : utf8(call.cmd_not_started);
    if (const std::size_t at = reason.find("{}"); at != std::string::npos) reason.replace(at, 2, std::to_string(error));
    return reason;
}

// All of standard input, until the launcher closes it.
std::wstring read_input() {
    std::string bytes;
    char buffer[16384];
    for (DWORD n = 0; ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) && n > 0;)
        bytes.append(buffer, n);
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    return text;
}

// The console, made hidden with the helper or else now, as the standard
// streams that cmd inherits, and shown: the console's own thread shows it
// while cmd starts.
void show_console() {
    CloseHandle(GetStdHandle(STD_INPUT_HANDLE));
    if (GetConsoleWindow() == nullptr) AllocConsole();
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const auto open = [&inherit](const wchar_t* name) {
        return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
    };
    SetStdHandle(STD_INPUT_HANDLE, open(L"CONIN$"));
    const HANDLE output = open(L"CONOUT$");
    SetStdHandle(STD_OUTPUT_HANDLE, output);
    SetStdHandle(STD_ERROR_HANDLE, output);
    if (const HWND window = GetConsoleWindow()) ShowWindowAsync(window, SW_SHOWNORMAL);
}

// Ctrl+C and Ctrl+Break are the driver's to answer; this waits on.
BOOL WINAPI keep_waiting(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE; }

}  // namespace

int wmain() {
    // Only the system's own cmd, and only the line the launcher made for it.
    const std::wstring cmd = doravel::platform::win::system_cmd();
    doravel::platform::win::HandedOver handed;
    // Started ahead, it writes a byte to its output once cmd is started, or
    // not: the launcher then starts the next one. (Under Wine the console's
    // own process holds that output too, so its end is not enough.) No child
    // of its gets it.
    HANDLE launcher = nullptr;
    const auto let_launcher_go = [&launcher] {
        if (launcher == nullptr) return;
        DWORD written = 0;
        WriteFile(launcher, "+", 1, &written, nullptr);
        CloseHandle(launcher);
        launcher = nullptr;
    };
    if (doravel::platform::win::is_waiting_helper_line(GetCommandLineW())) {
        launcher = GetStdHandle(STD_OUTPUT_HANDLE);
        SetHandleInformation(launcher, HANDLE_FLAG_INHERIT, 0);
        // Under Wine the hidden console's window is made when first asked for.
        (void)GetConsoleWindow();
        const std::wstring message = read_input();
        if (message.empty()) return 0;  // the launcher ended with no RUN
        handed = doravel::platform::win::read_hand_over(message);
        show_console();
    } else {
        handed.call = doravel::platform::win::read_helper_line(GetCommandLineW());
    }
    const doravel::platform::win::HelperCall& call = handed.call;
    std::wstring line(call.cmd_line);
    const std::wstring expected = L"\"" + cmd + L"\" ";
    if (line.size() <= expected.size() ||
        CompareStringOrdinal(line.c_str(), static_cast<int>(expected.size()), expected.c_str(),
                             static_cast<int>(expected.size()), TRUE) != CSTR_EQUAL) {
        let_launcher_go();
        return fail(call, "doravel-run takes a line for cmd.exe");
    }
    SetConsoleCtrlHandler(keep_waiting, TRUE);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                        handed.environment.empty() ? nullptr : handed.environment.data(),
                                        handed.folder.empty() ? nullptr : handed.folder.c_str(), &startup, &process);
    const DWORD error = GetLastError();
    if (launcher != nullptr)
        if (const HWND window = GetConsoleWindow()) SetForegroundWindow(window);
    let_launcher_go();
    if (!started) return fail(call, not_started_reason(call, error));
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    if (status == 0) return 0;
    say("\r\n" + utf8(call.ended) + " " + std::to_string(static_cast<int>(status)) + ".\r\n");
    wait_for_a_key(call.press_any_key);
    return static_cast<int>(status);
}
