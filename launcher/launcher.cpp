#include "launcher/launcher.hpp"

#include "launcher/actions.hpp"
#include "launcher/driver_command.hpp"
#include "launcher/names.hpp"
#include "platform/platform.hpp"

namespace doravel {

Launcher::Launcher(Screen& screen) : Launcher(screen, platform::program_folder()) {}

Launcher::Launcher(Screen& screen, std::string own_folder) : screen_(screen), own_folder_(std::move(own_folder)) {}

void Launcher::Form_Load() {
    // The driver and the help file are named without a folder and are found
    // in the launcher's own folder.
    platform::set_working_folder(own_folder_);
    for (const Action& action : kActions) lstAction.add_item(action.keyword);
}

void Launcher::lstAction_Click() {
    lstFile.set_folder(std::string(kDefaultFolder));
    lstFile.set_pattern(std::string(kDefaultPattern));
    for (std::size_t row = 0; row < kRowsWithOwnListing; ++row) {
        if (lstAction.selected(static_cast<int>(row))) {
            lstFile.set_folder(std::string(kActions[row].folder));
            lstFile.set_pattern(std::string(kActions[row].pattern));
        }
    }
    lstFile.refresh();
    lstAction.Tag = std::string(lstAction.text(lstAction.current_index()));
}

void Launcher::lstFile_Click() {
    lstFile.Tag = std::string(lstFile.text(lstFile.current_index()));
    lstFile.Tag = base_name(lstFile.Tag);
}

void Launcher::cmdRun_Click() {
    // RUN refuses until both an action and a document are chosen.
    if (lstAction.Tag.empty() || lstFile.Tag.empty()) {
        show_message(std::string(kChooseBothMessage));
        return;
    }
    const DriverCommand command = make_driver_command(lstAction.Tag, lstFile.Tag);
    if (const std::string failure = platform::start_detached(command.program, command.args); !failure.empty()) {
        // Nothing is reset, so the user can mend the driver and press RUN again.
        show_message(command.program + " could not be started: " + failure + ".");
        return;
    }
    lstAction.Tag.clear();
    lstFile.Tag.clear();
    lstAction.clear();
    lstFile.refresh();
    Form_Load();
}

std::string Launcher::run_description() const {
    if (lstAction.Tag.empty() || lstFile.Tag.empty()) return std::string(kChooseFirst);
    return make_driver_command(lstAction.Tag, lstFile.Tag).command_line();
}

void Launcher::cmdDelete_Click() {
    const auto result = platform::remove_file(platform::map_path(kTableOfContentsFile));
    if (result.outcome == platform::RemoveResult::Outcome::failed) {
        show_message("Table of Contents could not be deleted: " + result.reason + ".");
        return;
    }
    show_message(std::string(kTableOfContentsDeleted));
}

void Launcher::HH_DISPLAY_Click() { screen_.show_help(std::string(kHelpFile)); }

void Launcher::show_message(const std::string& text) { screen_.show_message(std::string(kApplicationTitle), text); }

}  // namespace doravel
