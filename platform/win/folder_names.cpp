// The Windows window looks at the folder's stamp instead of being told.
#include <windows.h>

#include "platform/platform.hpp"
#include "platform/win/long_path.hpp"

namespace doravel::platform {

bool is_ordinary_file(const std::string& folder, std::string_view name) {
    // A separator would let the name reach into another folder, and an empty name would ask about
    // the folder itself.
    if (name.empty() || name.find_first_of("\\/") != std::string_view::npos) return false;
    const DWORD attributes = GetFileAttributesW(win::long_path(folder + "\\" + std::string(name)).c_str());
    // The same mask as in list_ordinary_files(), so that both agree on which files count.
    constexpr DWORD kNotOrdinary = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kNotOrdinary) == 0;
}

FolderNames::FolderNames(const std::string&) {}

FolderNames::~FolderNames() = default;

// No watch is set up, so this returns a default News.
FolderNames::News FolderNames::take() { return {}; }

}  // namespace doravel::platform
