/*
 * Walks the working folder and then the path folders, leaving joining and looking to the caller's
 * functions, and ends at the first file or broken candidate.
 */
#include "platform/program_search.hpp"

namespace doravel::platform {

Found find_in_working_folder_then_path(const std::string& program, const ProgramSearch& search) {
    std::vector<std::string> folders{search.working_folder};
    folders.insert(folders.end(), search.path_folders.begin(), search.path_folders.end());
    std::string not_a_file;  // the first candidate that is no file
    for (const std::string& folder : folders) {
        const std::string candidate = search.join(folder, program);
        const Look look = search.look(candidate);
        switch (look.kind) {
            case Look::Kind::nothing:
                break;
            case Look::Kind::file:
                return {candidate, {}};
            case Look::Kind::broken:
                return {{}, look.why_not};
            case Look::Kind::not_a_file:
                // Remembered, not returned: a folder of that name in the first place still loses
                // to a file in the third. Only the first is reported, and only when the whole walk
                // finds no file.
                if (not_a_file.empty()) not_a_file = candidate;
                break;
        }
    }
    if (!not_a_file.empty()) return {{}, {.why = StartFailure::Why::not_a_file, .path = not_a_file}};
    return {{}, {.why = StartFailure::Why::not_found, .path = search.working_folder}};
}

}  // namespace doravel::platform
