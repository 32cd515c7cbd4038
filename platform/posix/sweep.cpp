// What driver starts leave behind: hand-off folders that no terminal will
// take any more.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.hpp"
#include "platform/posix/handoff_writer.hpp"

namespace doravel::platform {
namespace {

// Older than any terminal would take to start: another launcher's hand-off
// folders are left alone until then.
constexpr auto kLeftoverAge = std::chrono::minutes(10);

// Whether the launcher that made a hand-off folder of this name has ended.
bool maker_has_ended(std::string_view name) {
    name.remove_prefix(posix::kHandoffPrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) return true;  // named before folders carried their maker
    pid_t pid = 0;
    for (const char c : name.substr(0, dash)) {
        if (c < '0' || c > '9' || pid > 1'000'000'000) return true;
        pid = pid * 10 + (c - '0');
    }
    return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

// This process's hand-offs whose terminal has ended, and those of this
// user's launchers that have ended, once they are older than any terminal
// would take to start.
void sweep_leftovers() {
    posix::remove_untaken_handoffs();
    const std::string base = posix::handoff_base();
    DIR* folder = ::opendir(base.c_str());
    if (folder == nullptr) return;
    const auto now = std::chrono::system_clock::now();
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name.substr(0, posix::kHandoffPrefix.size()) != posix::kHandoffPrefix) continue;
        struct stat st {};
        if (::fstatat(::dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::getuid() || now - std::chrono::system_clock::from_time_t(st.st_mtime) < kLeftoverAge ||
            !maker_has_ended(name))
            continue;
        posix::remove_handoff(base + "/" + std::string(name));
    }
    ::closedir(folder);
}

}  // namespace doravel::platform
