#include "platform/win/waiting_helper.hpp"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/win/cmd_line.hpp"
#include "platform/win/long_path.hpp"
#include "platform/win/text.hpp"

namespace doravel::platform::win {
namespace {

// The helper, and our ends of its input and of its output, where it writes a
// byte once it has started cmd.
struct Helper {
    HANDLE process = nullptr;
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    DWORD id = 0;

    void close() {
        for (HANDLE* handle : {&process, &input, &output}) {
            if (*handle != nullptr) CloseHandle(*handle);
            *handle = nullptr;
        }
        id = 0;
    }
};

struct Waiting {
    std::mutex lock;
    std::condition_variable started;
    bool starting = false;
    Helper helper;
};

// Never destroyed: a start still on its way at exit finds it.
Waiting& waiting() {
    static auto* one = new Waiting;
    return *one;
}

// A start on its way as the launcher ends is let finish first: under Wine, a
// process whose parent ends while starting it never runs, and never ends.
struct LetStartsFinish {
    ~LetStartsFinish() {
        Waiting& w = waiting();
        std::unique_lock<std::mutex> hold(w.lock);
        w.started.wait_for(hold, std::chrono::seconds(5), [&w] { return !w.starting; });
    }
} let_starts_finish;

// Starts `path` with a console of its own, hidden, and two pipes for its
// input and output, the only handles of ours it gets; its folder is its
// own, so that it holds no other.
Helper start(const std::string& path) {
    Helper helper;
    HANDLE input = nullptr, output = nullptr;
    // Room for the longest line and environment, so that handing over never waits.
    if (!CreatePipe(&input, &helper.input, nullptr, 256 * 1024) || !CreatePipe(&helper.output, &output, nullptr, 0) ||
        !SetHandleInformation(input, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) ||
        !SetHandleInformation(output, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        for (HANDLE handle : {input, output})
            if (handle != nullptr) CloseHandle(handle);
        helper.close();
        return helper;
    }
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string room(size, '\0');
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(room.data());
    HANDLE inherited[] = {input, output};
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    // Making a console takes longer than starting cmd: it is made now.
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    PROCESS_INFORMATION process{};
    bool started = false;
    if (InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        if (UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                      nullptr, nullptr)) {
            startup.lpAttributeList = attributes;
            const std::wstring program = long_path(path);
            std::wstring line = to_wide(waiting_helper_line(path));
            const std::wstring folder = program.substr(0, program.find_last_of(L'\\') + 1);
            started = !line.empty() && CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                                      CREATE_NEW_CONSOLE | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                                      folder.c_str(), &startup.StartupInfo, &process);
        }
        DeleteProcThreadAttributeList(attributes);
    }
    CloseHandle(input);
    CloseHandle(output);
    if (!started) {
        helper.close();
        return helper;
    }
    CloseHandle(process.hThread);
    helper.process = process.hProcess;
    helper.id = process.dwProcessId;
    return helper;
}

// The environment of this moment, as the system's block.
std::wstring environment_now() {
    wchar_t* block = GetEnvironmentStringsW();
    if (block == nullptr) return {};
    const wchar_t* end = block;
    while (*end != L'\0') end += wcslen(end) + 1;
    std::wstring copy(block, static_cast<std::size_t>(end - block) + 1);
    FreeEnvironmentStringsW(block);
    return copy;
}

std::wstring folder_now() {
    std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return folder;
}

}  // namespace

void get_helper_waiting(const std::string& helper) {
    Waiting& w = waiting();
    {
        const std::lock_guard<std::mutex> hold(w.lock);
        if (w.starting) return;
        if (w.helper.process != nullptr && WaitForSingleObject(w.helper.process, 0) == WAIT_TIMEOUT) return;
        w.helper.close();
        w.starting = true;
    }
    std::thread([helper, &w] {
        Helper started = start(helper);
        {
            const std::lock_guard<std::mutex> hold(w.lock);
            w.starting = false;
            w.helper = started;
        }
        w.started.notify_all();
    }).detach();
}

bool hand_to_waiting_helper(const std::string& helper_path, const std::string& line) {
    Waiting& w = waiting();
    Helper helper;
    {
        std::unique_lock<std::mutex> hold(w.lock);
        // One on its way is sooner than one started now.
        w.started.wait_for(hold, std::chrono::seconds(5), [&w] { return !w.starting; });
        helper = w.helper;
        w.helper = {};
    }
    if (helper.process == nullptr || WaitForSingleObject(helper.process, 0) != WAIT_TIMEOUT) {
        helper.close();
        return false;
    }
    const std::wstring message = hand_over(to_wide(line), folder_now(), environment_now());
    AllowSetForegroundWindow(helper.id);
    const auto* bytes = reinterpret_cast<const char*>(message.data());
    const std::size_t size = message.size() * sizeof(wchar_t);
    std::size_t sent = 0;
    for (DWORD n = 0; sent < size; sent += n)
        if (!WriteFile(helper.input, bytes + sent, static_cast<DWORD>(size - sent), &n, nullptr) || n == 0) break;
    if (sent < size) {
        // It ends with nothing run, and is never handed anything again.
        TerminateProcess(helper.process, 1);
        helper.close();
        return false;
    }
    CloseHandle(helper.input);
    helper.input = nullptr;
    // The next is started once this one has started cmd, so that the two
    // starts do not slow each other.
    std::thread([helper_path, helper]() mutable {
        char byte = 0;
        DWORD n = 0;
        (void)ReadFile(helper.output, &byte, 1, &n, nullptr);  // its byte, or its end
        helper.close();
        get_helper_waiting(helper_path);
    }).detach();
    return true;
}

}  // namespace doravel::platform::win
