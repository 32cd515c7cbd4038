#include "platform/platform.hpp"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace doravel::platform {

std::string program_folder() {
    std::string exe(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0) return working_folder();
    exe.resize(static_cast<std::size_t>(n));
    const auto slash = exe.rfind('/');
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string working_folder() {
    std::string folder(PATH_MAX, '\0');
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) return {};
        folder.resize(folder.size() * 2);
    }
    folder.resize(std::strlen(folder.c_str()));
    return folder;
}

std::string set_working_folder(const std::string& folder) {
    if (::chdir(folder.c_str()) == 0) return {};
    return std::strerror(errno);
}

std::string folder_stamp(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return {};
    // A change in the same clock tick as this look leaves the times as they
    // are: a stamp of the last two seconds changes once more when it ages.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const bool recent = now.tv_sec - info.st_ctim.tv_sec < 2;
    // The inode's change time moves with its entries and its permissions.
    return std::string(recent ? "recent:" : "") + std::to_string(info.st_dev) + ':' + std::to_string(info.st_ino) +
           ':' + std::to_string(info.st_mtim.tv_sec) + '.' + std::to_string(info.st_mtim.tv_nsec) + ':' +
           std::to_string(info.st_ctim.tv_sec) + '.' + std::to_string(info.st_ctim.tv_nsec) + ':' +
           std::to_string(info.st_mode);
}

// The folder opened by its bytes: its descriptor names it exactly, and a
// child resolves the path before its exec closes the descriptor, so that the
// program started inherits nothing of it.
OwnProgram::OwnProgram(const std::string& name)
    : folder_(::open(program_folder().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    path_ = folder_ >= 0 ? "/proc/self/fd/" + std::to_string(folder_) + "/" + name : program_folder() + "/" + name;
}

OwnProgram::~OwnProgram() {
    if (folder_ >= 0) ::close(folder_);
}

}  // namespace doravel::platform
