#include "platform/platform.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace doravel::platform {
namespace {

// How many names are looked at between two asks whether the listing is
// still wanted.
constexpr std::size_t kBatch = 1024;

// Hidden files are those whose name begins with ".".
bool is_hidden(std::string_view name) { return !name.empty() && name.front() == '.'; }

// Only regular files, symlinks followed, are ordinary: folders, FIFOs,
// sockets, devices and dangling links count as system files.
bool is_ordinary(int folder_fd, const dirent& entry) {
    if (entry.d_type == DT_REG) return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    struct stat st {};
    return ::fstatat(folder_fd, entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// Why `folder` could not be opened, `error` being what open said.
FolderListing not_opened(const std::string& folder, int error) {
    FolderListing listing;
    struct stat st {};
    // ENOTDIR also comes when a folder on the way is a file: then the
    // folder itself is not there.
    const bool is_there = ::stat(folder.c_str(), &st) == 0;
    listing.status = error == ENOENT                ? FolderListing::Status::not_found
                     : error == ENOTDIR && is_there ? FolderListing::Status::not_a_folder
                     : error == ENOTDIR             ? FolderListing::Status::not_found
                                                    : FolderListing::Status::cannot_read;
    listing.reason = std::strerror(error);
    return listing;
}

// Room for the names as the folder's own size tells them, so that a list
// never grows by copying; pages left unused are never touched.
void make_room(int folder_fd, NameList* names, const std::function<void(std::size_t)>& expect) {
    struct stat folder_info {};
    if (::fstat(folder_fd, &folder_info) != 0 || folder_info.st_size <= 0) return;
    const auto bytes = static_cast<std::size_t>(std::min<off_t>(folder_info.st_size, off_t{256} << 20));
    if (names != nullptr) names->reserve(bytes / 16, bytes);
    if (expect) expect(bytes);
}

}  // namespace

FolderListing list_ordinary_files(const std::string& folder, const std::function<bool(std::string_view)>& accept,
                                  const std::function<bool()>& abandoned,
                                  const std::function<void(std::string_view)>& take,
                                  const std::function<void(std::size_t)>& expect) {
    FolderListing listing;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return not_opened(folder, errno);
    make_room(fd, take ? nullptr : &listing.names, expect);
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        listing.status = FolderListing::Status::cannot_read;
        listing.reason = std::strerror(errno);
        ::close(fd);
        return listing;
    }
    for (std::size_t seen = 1;; ++seen) {
        if (seen % kBatch == 0 && abandoned && abandoned()) break;
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) {
                listing.status = FolderListing::Status::cannot_read;
                listing.reason = std::strerror(errno);
                listing.names.clear();
            }
            break;
        }
        const std::string_view name = entry->d_name;
        if (is_hidden(name) || !accept(name) || !is_ordinary(fd, *entry)) continue;
        if (take)
            take(name);
        else
            listing.names.push_back(name);
    }
    ::closedir(dir);
    return listing;
}

RemoveResult remove_file(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {RemoveResult::Outcome::absent, {}};
        return {RemoveResult::Outcome::failed, std::strerror(errno)};
    }
    if (S_ISDIR(st.st_mode)) return {RemoveResult::Outcome::failed, std::strerror(EISDIR)};
    if (::unlink(path.c_str()) == 0) return {RemoveResult::Outcome::removed, {}};
    if (errno == ENOENT) return {RemoveResult::Outcome::absent, {}};
    return {RemoveResult::Outcome::failed, std::strerror(errno)};
}

}  // namespace doravel::platform
