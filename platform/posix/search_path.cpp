#include "platform/posix/search_path.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.hpp"

namespace doravel::platform::posix {
namespace {

std::string link_target(const std::string& link) {
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return target;
}

}  // namespace

std::vector<std::string> path_folders() {
    std::string path;
    if (const char* env = std::getenv("PATH"); env != nullptr) {
        path = env;
    } else {
        path.resize(::confstr(_CS_PATH, nullptr, 0));
        ::confstr(_CS_PATH, path.data(), path.size());
        path.resize(std::strlen(path.c_str()));
    }
    std::vector<std::string> folders;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        if (end > start) folders.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

std::optional<std::string> on_path(const std::string& name) {
    for (const std::string& folder : path_folders()) {
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

Found as_named_or_searched(const std::string& program) {
    if (program.find('/') != std::string::npos) return {program, {}};
    ProgramSearch search{working_folder(), path_folders(),
                         [](const std::string& folder, const std::string& name) { return folder + "/" + name; },
                         [](const std::string& path) {
                             struct stat st {};
                             if (::stat(path.c_str(), &st) == 0)
                                 return Look{S_ISREG(st.st_mode) ? Look::Kind::file : Look::Kind::not_a_file, {}};
                             const int error = errno;
                             if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return Look{};
                             Look broken{Look::Kind::broken, {.why = StartFailure::Why::broken_link, .path = path}};
                             broken.why_not.other = link_target(path);
                             if (error != ENOENT) broken.why_not.system = std::strerror(error);
                             return broken;
                         }};
    return find_in_working_folder_then_path(program, search);
}

}  // namespace doravel::platform::posix
