// The launcher's handlers, one for each event of the window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/folder_reader.hpp"
#include "launcher/lists.hpp"
#include "launcher/screen.hpp"
#include "launcher/version.hpp"

namespace doravel {

inline constexpr std::string_view kChooseBothMessage = "You must select an Action and a File to work on.";
inline constexpr std::string_view kChooseFirst = "Choose an action and a document first.";
inline constexpr std::string_view kChosenDocumentGone =
    "The chosen document's folder is not there; it is chosen again when the folder is back with it.";
inline constexpr std::string_view kHelpFile = "doravel.chm";
inline constexpr std::string_view kTableOfContentsFile = "C:\\tmp\\out.toc";
inline constexpr std::string_view kTableOfContentsDeleted = "Table of Contents Deleted.";

class Launcher {
public:
    // `own_folder` is the folder that holds the driver and the help file;
    // the program's own folder unless a test names another.
    explicit Launcher(Screen& screen);
    Launcher(Screen& screen, std::string own_folder);
    ~Launcher();
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    void Form_Load();
    // For a window that paints before anything is read: folders are read
    // only once `shown` is called.
    void read_once_shown() { reader_.hold(); }
    void shown() { reader_.release(); }
    void lstAction_Click();
    void lstFile_Click();
    void cmdRun_Click();
    void cmdDelete_Click();
    void HH_DISPLAY_Click();

    // The document list's folder changed: it is read again, the choice kept.
    void folder_changed();
    // These names came into or left the document list's folder: the list
    // follows them, or where that costs more, the folder is read again.
    // `changed` is told of each row inserted or removed.
    void names_changed(const std::vector<std::string>& names,
                       const std::function<void(int row, bool inserted)>& changed);

    // What RUN would start now, as a command line, or that a choice is
    // still missing; for RUN's tooltip.
    std::string run_description() const;

    ListBox lstAction;
    // Created before Form_Load runs, on the working folder the program was
    // started in.
    FileListBox lstFile;

private:
    // What a run started with, so that a start that fails after RUN has
    // returned can give the choice back.
    struct Run {
        int action_row;
        std::string keyword;
        std::string file_name;
        std::string base_name;
    };
    struct Mailbox;

    void show_message(const std::string& text);
    void start_failed(const std::string& not_started, const Run& run, const std::vector<std::string>& launch_ids,
                      const std::string& reason);
    // Reads lstFile's folder on the reader's thread and shows it on the
    // window's: dropping the choice when `fresh`, else keeping it.
    void read_files(bool fresh);

    Screen& screen_;
    std::string own_folder_;
    std::shared_ptr<Mailbox> mailbox_;
    // Where the document of lstFile.Tag was chosen, so that it is shown
    // chosen again when another action lists that folder.
    struct Chosen {
        std::string name;
        std::string folder;
        std::string pattern;
    };
    Chosen chosen_;
    bool told_working_folder_ = false;
    bool loaded_ = false;
    // Last, so that it stops before the rest goes.
    FolderReader reader_;
};

}  // namespace doravel
