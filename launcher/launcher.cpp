#include "launcher/launcher.hpp"

#include <mutex>

#include "launcher/actions.hpp"
#include "launcher/driver_command.hpp"
#include "launcher/names.hpp"
#include "launcher/start_failure.hpp"
#include "platform/platform.hpp"

namespace doravel {

Launcher::Launcher(Screen& screen) : Launcher(screen, platform::program_folder()) {}

// Where a driver start's late outcome is left for the window's thread. The
// platform's thread may still hold it after the launcher has gone.
struct Launcher::Mailbox {
    std::mutex mutex;
    Launcher* launcher;  // null once the launcher has gone
};

Launcher::Launcher(Screen& screen, std::string own_folder)
    : screen_(screen), own_folder_(std::move(own_folder)), mailbox_(std::make_shared<Mailbox>()) {
    mailbox_->launcher = this;
}

Launcher::~Launcher() {
    const std::lock_guard lock(mailbox_->mutex);
    mailbox_->launcher = nullptr;
}

void Launcher::read_files(bool fresh) {
    const std::uint64_t ticket = fresh ? lstFile.begin_reread_dropping_choice() : lstFile.begin_reread_keeping_choice();
    reader_.request(lstFile.folder(), lstFile.pattern(), [mailbox = mailbox_, ticket](Listing listing) {
        const std::lock_guard lock(mailbox->mutex);
        if (mailbox->launcher == nullptr) return;
        mailbox->launcher->screen_.post([mailbox, ticket, listing = std::move(listing)]() mutable {
            if (mailbox->launcher != nullptr) mailbox->launcher->lstFile.accept_listing(ticket, std::move(listing));
        });
    });
}

void Launcher::folder_changed() { read_files(false); }

void Launcher::names_changed(const std::vector<std::string>& names,
                             const std::function<void(int row, bool inserted)>& changed) {
    // A folder that is not there is followed by its path's watch.
    const bool there = lstFile.state() == ListingState::listed || lstFile.state() == ListingState::no_match;
    if (there && !lstFile.recheck(names, changed)) read_files(false);
}

void Launcher::Form_Load() {
    // The start-up folder, captured when lstFile was made, is read once the
    // window can show it.
    if (!loaded_) {
        loaded_ = true;
        read_files(true);
    }
    // The driver and the help file are named without a folder and are found
    // in the launcher's own folder. Where it cannot be the working folder,
    // the user learns once where they are looked for instead.
    if (const std::string why = platform::set_working_folder(own_folder_); !why.empty() && !told_working_folder_) {
        told_working_folder_ = true;
        show_message("Doravel's own folder " + own_folder_ + " could not be made the working folder: " + why + ". " +
                     std::string(kDriverName) + " and the help are looked for in " + platform::working_folder() +
                     " instead.");
    }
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
    read_files(true);
    // A document kept from another action shows chosen where it is listed.
    if (!lstFile.Tag.empty() && chosen_.folder == lstFile.folder() && chosen_.pattern == lstFile.pattern())
        lstFile.choose_when_shown(chosen_.name);
    lstAction.Tag = std::string(lstAction.text(lstAction.current_index()));
    platform::expect_driver_start();
}

void Launcher::lstFile_Click() {
    lstFile.Tag = std::string(lstFile.text(lstFile.current_index()));
    chosen_ = {lstFile.Tag, lstFile.folder(), lstFile.pattern()};
    lstFile.Tag = base_name(lstFile.Tag);
    platform::expect_driver_start();
}

void Launcher::cmdRun_Click() {
    // RUN refuses until both an action and a document are chosen.
    if (lstAction.Tag.empty() || lstFile.Tag.empty()) {
        show_message(std::string(kChooseBothMessage));
        return;
    }
    const DriverCommand command = make_driver_command(lstAction.Tag, lstFile.Tag);
    const Run run{lstAction.current_index(), lstAction.Tag, std::string(lstFile.text(lstFile.current_index())),
                  lstFile.Tag};
    // This launch's own IDs, if a terminal is opened for it: a failure
    // withdraws these and no other launch's.
    const auto launch_ids = std::make_shared<std::vector<std::string>>();
    platform::DriverStart start;
    start.program = command.program;
    start.args = command.args;
    start.words = command.window_words();
    start.display_line = visible_name(command.display_line());
    start.late_failure = [mailbox = mailbox_, not_started = start.words.not_started, run,
                          launch_ids](const platform::StartFailure& failure) {
        const std::lock_guard lock(mailbox->mutex);
        if (mailbox->launcher == nullptr) return;
        mailbox->launcher->screen_.post(
            [mailbox, not_started, run, launch_ids, reason = start_failure_reason(failure)] {
                if (mailbox->launcher != nullptr)
                    mailbox->launcher->start_failed(not_started, run, *launch_ids, reason);
            });
    };
    start.launch_ids = [this, &line = start.display_line, &launch_ids](const std::string& program) {
        *launch_ids = screen_.begin_launch(program, line);
        return *launch_ids;
    };
    const platform::StartResult started = platform::start_driver(start);
    if (started.outcome == platform::StartResult::Outcome::failed) {
        // Nothing is reset, so the user can mend the driver and press RUN again.
        screen_.launch_failed(*launch_ids);
        show_message(start.words.not_started + ": " + start_failure_reason(started.failure) + ".");
        return;
    }
    lstAction.Tag.clear();
    lstFile.Tag.clear();
    lstAction.clear();
    read_files(true);
    Form_Load();
}

// The driver did not start after all. Unless a new choice has been made
// since, the run's choice comes back, so that RUN can be pressed again.
void Launcher::start_failed(const std::string& not_started, const Run& run, const std::vector<std::string>& launch_ids,
                            const std::string& reason) {
    screen_.launch_failed(launch_ids);
    if (lstAction.Tag.empty() && lstFile.Tag.empty()) {
        lstAction.set_current_index(run.action_row);
        lstAction.Tag = run.keyword;
        if (lstFile.reading()) lstFile.choose_when_shown(run.file_name);
        for (int row = 0; row < lstFile.count(); ++row)
            if (lstFile.text(row) == run.file_name) lstFile.set_current_index(row);
        lstFile.Tag = run.base_name;
    }
    show_message(not_started + ": " + reason + ".");
}

std::string Launcher::run_description() const {
    if (lstFile.lost_choice()) return std::string(kChosenDocumentGone);
    if (lstAction.Tag.empty() || lstFile.Tag.empty()) return std::string(kChooseFirst);
    return make_driver_command(lstAction.Tag, lstFile.Tag).display_line();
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
