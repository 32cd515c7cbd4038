// The driver is a batch file, so cmd.exe runs it. The command line is made
// so that cmd takes every character of the document's name literally.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/program_search.hpp"
#include "platform/win/cmd_line.hpp"
#include "platform/win/long_path.hpp"
#include "platform/win/text.hpp"

namespace doravel::platform {
namespace {

std::wstring environment(const wchar_t* name) {
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) return {};
    std::wstring value(needed, L'\0');
    const DWORD n = GetEnvironmentVariableW(name, value.data(), needed);
    value.resize(n < needed ? n : 0);
    return value;
}

// The folder and the file name joined, as the system would spell it.
std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + name;
    return folder + "\\" + name;
}

// PATH's folders in order; quotes around one are not part of its name.
std::vector<std::string> path_folders() {
    std::vector<std::string> folders;
    const std::string path = win::to_utf8(environment(L"PATH"));
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find(';', start), path.size());
        std::string folder = path.substr(start, end - start);
        if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"')
            folder = folder.substr(1, folder.size() - 2);
        if (!folder.empty()) folders.push_back(folder);
        start = end + 1;
    }
    return folders;
}

// A program named without a folder is looked for as everywhere; one with a
// folder or a drive is taken as it is.
Found as_named_or_searched(const std::string& program) {
    if (program.find_first_of("\\/:") != std::string::npos) return {program, {}};
    ProgramSearch search{
        working_folder(), path_folders(), join, [](const std::string& path) {
            const DWORD attributes = GetFileAttributesW(win::long_path(path).c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) return Look{};
            return Look{(attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? Look::Kind::file : Look::Kind::not_a_file, {}};
        }};
    return find_in_working_folder_then_path(program, search);
}

std::wstring system_cmd() {
    std::wstring folder(MAX_PATH, L'\0');
    const UINT n = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    folder.resize(n < folder.size() ? n : 0);
    return folder + L"\\cmd.exe";
}

}  // namespace

// The driver's console is its window, owned by doravel-run.exe, which keeps
// it open when the driver fails; the late failures of a terminal do not
// arise here.
StartResult start_driver(const std::string& program, const std::vector<std::string>& args,
                         const std::string& /*display_line*/, LateFailure /*late_failure*/,
                         const LaunchIds& /*launch_ids*/) {
    using Outcome = StartResult::Outcome;
    const Found found = as_named_or_searched(program);
    if (found.path.empty()) return {Outcome::failed, found.reason};
    if (args.size() != 2) return {Outcome::failed, "the driver takes an action and a document"};

    // Never %ComSpec%, which anyone may point elsewhere.
    const std::wstring cmd = system_cmd();
    const win::CmdLine line = win::cmd_line(win::to_utf8(cmd), found.path, args[0], args[1]);
    if (line.line.empty()) return {Outcome::failed, line.refusal};
    const std::string helper = join(program_folder(), "doravel-run.exe");
    const std::wstring helper_path = win::long_path(helper);
    if (GetFileAttributesW(helper_path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return {Outcome::failed, helper + " is missing"};
    const std::string through = win::helper_line(helper, line.line);
    if (through.empty()) return {Outcome::failed, helper + " cannot be started"};
    std::wstring command_line = win::to_wide(through);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    // A console of its own, shown and focused; no handle of ours goes with it.
    if (!CreateProcessW(helper_path.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_CONSOLE | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &process)) {
        return {Outcome::failed, helper + ": " + win::system_message(GetLastError())};
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

void prepare_process() {}

void sweep_leftovers() {}

}  // namespace doravel::platform
