#include "platform/program_search.hpp"

namespace doravel::platform {

Found find_in_working_folder_then_path(const std::string& program, const ProgramSearch& search) {
    std::vector<std::string> folders{search.working_folder};
    folders.insert(folders.end(), search.path_folders.begin(), search.path_folders.end());
    std::string folder_reason;
    for (const std::string& folder : folders) {
        const std::string candidate = search.join(folder, program);
        const Look look = search.look(candidate);
        switch (look.kind) {
            case Look::Kind::nothing:
                break;
            case Look::Kind::file:
                return {candidate, {}};
            case Look::Kind::broken:
                return {{}, look.reason};
            case Look::Kind::not_a_file:
                if (folder_reason.empty()) folder_reason = candidate + " is not a file";
                break;
        }
    }
    if (!folder_reason.empty()) return {{}, folder_reason};
    return {{}, "it was found neither in " + search.working_folder + " nor on PATH"};
}

}  // namespace doravel::platform
