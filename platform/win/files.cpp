/*
 * Lists a folder's ordinary files and deletes single files, turning system errors into statuses
 * the caller can tell apart. Both functions widen their path through long_path(), so deep folders
 * work too. A listing either collects names or streams them to `take`, and an error partway makes
 * it unreadable as a whole.
 */
#include <windows.h>

#include "platform/platform.hpp"
#include "platform/win/long_path.hpp"
#include "platform/win/text.hpp"

namespace doravel::platform {

// Listed with "*" and matched by the caller: the system's own matching also
// tries each name's short 8.3 form, so "*.txt" would list "a.txtx".
FolderListing list_ordinary_files(const std::string& folder, const std::function<bool(std::string_view)>& accept,
                                  const std::function<bool()>& abandoned,
                                  const std::function<void(std::string_view)>& take,
                                  const std::function<void(std::size_t)>& /*expect: the system tells nothing*/) {
    FolderListing listing;
    const std::wstring wide = win::long_path(folder);
    std::wstring pattern = wide;
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return listing;  // nothing at all, not even "."
        // The search error alone doesn't tell a missing folder from a file or an unreadable
        // folder, so the path's attributes choose the status; the reason still comes from the
        // search error.
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        const bool is_there = attributes != INVALID_FILE_ATTRIBUTES;
        listing.status = is_there && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? FolderListing::Status::not_a_folder
                         : !is_there                                              ? FolderListing::Status::not_found
                                                                                  : FolderListing::Status::cannot_read;
        listing.reason = win::system_message(error);
        return listing;
    }
    constexpr DWORD kNotOrdinary = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    std::size_t seen = 0;
    do {
        // Asked between batches of names.
        if (++seen % 1024 == 0 && abandoned && abandoned()) {
            FindClose(find);
            return listing;
        }
        // In a do-while, continue still runs the condition, so a skipped entry moves on to the
        // next one.
        if ((found.dwFileAttributes & kNotOrdinary) != 0) continue;
        const std::string name = win::to_utf8(found.cFileName);
        if (!accept(name)) continue;
        if (take)
            take(name);
        else
            listing.names.push_back(name);
    } while (FindNextFileW(find, &found));
    // Read before FindClose, which may overwrite the last error.
    const DWORD error = GetLastError();
    FindClose(find);
    if (error != ERROR_NO_MORE_FILES) {
        listing.status = FolderListing::Status::cannot_read;
        listing.reason = win::system_message(error);
        // A partial list must not pass for the whole folder; names already given to `take` cannot
        // be withdrawn.
        listing.names.clear();
    }
    return listing;
}

RemoveResult remove_file(const std::string& path) {
    const std::wstring wide = win::long_path(path);
    // DeleteFileW reports a folder only as access denied, so folders are caught first to give a
    // plainer reason.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {RemoveResult::Outcome::failed, "it is a folder"};
    if (DeleteFileW(wide.c_str())) return {RemoveResult::Outcome::removed, {}};
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {RemoveResult::Outcome::absent, {}};
    return {RemoveResult::Outcome::failed, win::system_message(error)};
}

}  // namespace doravel::platform
