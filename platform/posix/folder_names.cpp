/*
 * Watches one folder through inotify and checks single names in it. The constructor sets up a
 * non-blocking descriptor with one watch, and take() drains it into names and a flag that asks for
 * a full reading.
 */
#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.hpp"

namespace doravel::platform {
namespace {

constexpr std::uint32_t kNames = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// The folder itself: moved, removed, its rights changed, its file system gone.
constexpr std::uint32_t kWhole = IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED | IN_Q_OVERFLOW;

}  // namespace

bool is_ordinary_file(const std::string& folder, std::string_view name) {
    // A slash would let the name reach outside the folder itself.
    if (name.empty() || name.front() == '.' || name.find('/') != std::string_view::npos) return false;
    struct stat st {};
    return ::stat((folder + "/" + std::string(name)).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FolderNames::FolderNames(const std::string& folder) {
    handle_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (handle_ < 0) return;
    // IN_ONLYDIR makes the watch fail on anything but a folder; handle_ then returns to -1, which
    // take() and the destructor test.
    if (::inotify_add_watch(handle_, folder.c_str(), kNames | kWhole | IN_ONLYDIR | IN_EXCL_UNLINK) < 0) {
        ::close(handle_);
        handle_ = -1;
    }
}

FolderNames::~FolderNames() {
    if (handle_ >= 0) ::close(handle_);
}

FolderNames::News FolderNames::take() {
    News news;
    if (handle_ < 0) return news;
    alignas(inotify_event) char buffer[1 << 16];
    // Reads until the queue is empty, when read fails with EAGAIN; a signal only repeats the read.
    for (;;) {
        const ssize_t n = ::read(handle_, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        for (ssize_t at = 0; at < n;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            // A file's own rights are no news; the folder's are.
            if ((event.mask & kWhole) != 0 && !((event.mask & IN_ATTRIB) != 0 && event.len > 0)) news.whole = true;
            // A rename within the folder yields both the old and the new name, and a name may
            // occur more than once.
            if ((event.mask & kNames) != 0 && event.len > 0) news.names.emplace_back(buffer + at + sizeof event);
            // len counts the NUL padding after the name, so this lands on the next event.
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
    return news;
}

}  // namespace doravel::platform
