#include "platform/posix/handoff_writer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/handoff.hpp"

namespace doravel::platform::posix {
namespace {

// Only letters, digits and / . _ - : a path a terminal cannot misread,
// whatever it does with the words it is given.
bool is_plain(const std::string& path) {
    return !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
               c == '_' || c == '-';
    });
}

// This process's hand-off folders that are still there, each with whether
// the terminal it was made for has ended. Never destroyed: a terminal's
// watcher may outlive main.
struct Handoffs {
    std::mutex mutex;
    std::map<std::string, bool> ended;
};
Handoffs& handoffs() {
    static auto* all = new Handoffs;
    return *all;
}

// Writes a new private file `path` of `fields`: 0, or errno.
int write_fields(const std::string& path, const std::vector<std::string>& fields) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    const std::string bytes = terminal_handoff::file_bytes(fields);
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    int error = n == static_cast<ssize_t>(bytes.size()) ? 0 : n < 0 ? errno : ENOSPC;
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

}  // namespace

std::string handoff_base() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && is_plain(runtime) ? runtime : "/tmp";
}

void remove_handoff(const std::string& folder) {
    ::unlink(terminal_handoff::args_path(folder).c_str());
    ::unlink(terminal_handoff::run_path(folder).c_str());
    ::unlink(terminal_handoff::words_path(folder).c_str());
    ::rmdir(folder.c_str());
}

void drop_handoff(const std::string& folder) {
    remove_handoff(folder);
    const std::lock_guard lock(handoffs().mutex);
    handoffs().ended.erase(folder);
}

std::optional<std::string> make_handoff(const std::string& helper, const std::vector<std::string>& words,
                                        const std::vector<std::string>& args, StartFailure& why) {
    const std::string base = handoff_base();
    std::string folder = base + "/" + std::string(kHandoffPrefix) + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        why = {.why = StartFailure::Why::no_handoff_folder, .path = base, .system = std::strerror(errno)};
        return std::nullopt;
    }
    int error = write_fields(terminal_handoff::words_path(folder), words);
    if (error == 0) error = write_fields(terminal_handoff::args_path(folder), args);
    if (error == 0 && ::symlink(helper.c_str(), terminal_handoff::run_path(folder).c_str()) != 0) error = errno;
    if (error != 0) {
        remove_handoff(folder);
        why = {.why = StartFailure::Why::no_handoff_folder, .path = base, .system = std::strerror(error)};
        return std::nullopt;
    }
    const std::lock_guard lock(handoffs().mutex);
    handoffs().ended[folder] = false;
    return folder;
}

void terminal_ended(const std::string& folder, bool taken) {
    const std::lock_guard lock(handoffs().mutex);
    if (taken)
        handoffs().ended.erase(folder);
    else
        handoffs().ended[folder] = true;
}

void remove_untaken_handoffs() {
    const std::lock_guard lock(handoffs().mutex);
    for (auto it = handoffs().ended.begin(); it != handoffs().ended.end();) {
        if (it->second) {
            remove_handoff(it->first);
            it = handoffs().ended.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace doravel::platform::posix
