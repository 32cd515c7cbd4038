/*
 * Settles which file a program name stands for. A name holding a slash, backslash or colon is
 * returned as given; any other goes to the shared search together with the working folder, the
 * folders of PATH read anew, the joiner and a probe that tells files from folders.
 */
#include "platform/win/search_path.hpp"

#include <windows.h>

#include <algorithm>

#include "platform/platform.hpp"
#include "platform/win/long_path.hpp"
#include "platform/win/text.hpp"

namespace doravel::platform::win {
namespace {

std::wstring environment(const wchar_t* name) {
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) return {};
    std::wstring value(needed, L'\0');
    const DWORD n = GetEnvironmentVariableW(name, value.data(), needed);
    // The first call counts the closing NUL, the second does not: for "C:\a" they give 5 and 4.
    // Had the value grown in between, n would not be below needed, and the result is empty.
    value.resize(n < needed ? n : 0);
    return value;
}

}  // namespace

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + name;
    return folder + "\\" + name;
}

std::vector<std::string> path_folders() {
    std::vector<std::string> folders;
    const std::string path = to_utf8(environment(L"PATH"));
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find(';', start), path.size());
        std::string folder = path.substr(start, end - start);
        if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"')
            folder = folder.substr(1, folder.size() - 2);
        // An empty piece, as in "a;;b", is dropped: joined, it would leave the bare name, which
        // means the working folder.
        if (!folder.empty()) folders.push_back(folder);
        start = end + 1;
    }
    return folders;
}

Found as_named_or_searched(const std::string& program) {
    if (program.find_first_of("\\/:") != std::string::npos) return {program, {}};
    ProgramSearch search{
        working_folder(), path_folders(), join, [](const std::string& path) {
            const DWORD attributes = GetFileAttributesW(long_path(path).c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) return Look{};
            return Look{(attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? Look::Kind::file : Look::Kind::not_a_file, {}};
        }};
    return find_in_working_folder_then_path(program, search);
}

}  // namespace doravel::platform::win
