// The thin operating-system calls the launcher makes. Each backend
// (platform/posix/ and platform/win/) defines these same functions.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/name_list.hpp"

namespace doravel::platform {

// The folder that holds the program's own file, links resolved.
std::string program_folder();

// A program of the program's own folder, by a path that any program can
// start with even where the folder's name is not UTF-8: the folder is held
// open while this lives. Where it cannot be, the plain path.
class OwnProgram {
public:
    explicit OwnProgram(const std::string& name);
    ~OwnProgram();
    OwnProgram(const OwnProgram&) = delete;
    OwnProgram& operator=(const OwnProgram&) = delete;
    const std::string& path() const { return path_; }

private:
    [[maybe_unused]] int folder_ = -1;  // held open where the system can
    std::string path_;
};

std::string working_folder();

// Empty on success, otherwise the system's reason.
[[nodiscard]] std::string set_working_folder(const std::string& folder);

// Turns a drive-letter path such as "c:\a\b" into a path of this file
// system. Any other path is returned unchanged.
std::string map_path(std::string_view path);

// The ordinary files of one folder: neither hidden nor system files.
struct FolderListing {
    enum class Status { listed, not_found, not_a_folder, cannot_read };
    Status status = Status::listed;
    std::string reason;  // the system's reason when not listed
    NameList names;      // file names, without folder, as bytes
};

// Changes when entries are added to, removed from or renamed in `folder`, when
// its permissions change, and when another folder takes its place; empty
// while there is no folder to look at.
[[nodiscard]] std::string folder_stamp(const std::string& folder);

// `accept` sees every candidate name before its kind is looked up, so a
// name it rejects costs no further system call. `abandoned`, asked between
// batches of names, ends the listing early when it says so; what was found
// by then is worth nothing. With `take`, each name listed goes there as it
// is read rather than into the listing's names; `expect`, where the system
// tells it before the first name, hears how many bytes of names the folder
// holds at most, so that their room is made once.
[[nodiscard]] FolderListing list_ordinary_files(const std::string& folder,
                                                const std::function<bool(std::string_view)>& accept,
                                                const std::function<bool()>& abandoned = {},
                                                const std::function<void(std::string_view)>& take = {},
                                                const std::function<void(std::size_t bytes)>& expect = {});

// Whether `name` in `folder` is an ordinary file, as list_ordinary_files
// would list it.
[[nodiscard]] bool is_ordinary_file(const std::string& folder, std::string_view name);

// The names that come into or leave one folder, as the system tells them:
// the folder alone, not its subfolders.
class FolderNames {
public:
    // Nothing is watched where the system cannot watch `folder`.
    explicit FolderNames(const std::string& folder);
    ~FolderNames();
    FolderNames(const FolderNames&) = delete;
    FolderNames& operator=(const FolderNames&) = delete;

    // A descriptor that is readable while news is waiting; -1 when nothing
    // is watched.
    int handle() const { return handle_; }
    struct News {
        std::vector<std::string> names;  // came, went or were renamed, in no particular order
        // The folder must be read again: news was lost, or the folder itself
        // was moved, removed or its rights changed.
        bool whole = false;
    };
    // What has come since the last look, without waiting.
    News take();

private:
    int handle_ = -1;
};

// Readies the launcher's own process before anything else runs: a write to
// a closed pipe fails rather than ending the program, and descriptors 0 to 2
// are open (on the null device where they were closed), so that no file the
// launcher opens later stands in for a standard stream.
void prepare_process();

// Why the driver could not be started: what the backend found, the facts
// alone, for the launcher to put into words.
struct StartFailure {
    enum class Why {
        not_found,             // neither in the working folder `path` nor on the search path
        not_a_file,            // `path` is a folder, or the like
        broken_link,           // `path` is a link to `other`, which does not exist (no `system`) or cannot be reached
        refused,               // the system refused to run `path`, saying `system`
        no_interpreter_line,   // the same, where a script lacks its "#!" line
        mounted_noexec,        // `path` is on a file system that runs no programs
        windows_line_ends,     // `path`'s "#!" line ends in CR LF
        interpreter_missing,   // `path`'s interpreter `other` does not exist
        foreign_program,       // `path` is a program for another machine
        no_handoff_folder,     // no private folder could be made in `path`: `system`
        terminal_not_started,  // the terminal `path` could not be started: `system`
        terminal_ended,        // the terminal `path` ended without starting the driver
        not_two_arguments,     // the driver takes an action and a document
        not_a_keyword,         // the action
        cannot_quote,          // `part` holds `character`, which cmd cannot be given
        helper_missing,        // the helper `path` is not there
        helper_unquotable,     // the helper's path `path` cannot be quoted
        helper_not_started,    // the helper `path` could not be started: `system`
    };
    enum class Part { document_name, driver_path };
    Why why = Why::refused;
    std::string path{};
    std::string other{};
    std::string system{};  // the system's own reason, where it gave one
    int status = 0;        // terminal_ended: its exit status
    int signal = 0;        // terminal_ended: the signal that ended it, or 0
    Part part = Part::document_name;
    char character = 0;  // cannot_quote: '"', '\n' (or '\r') or '\0'
};

struct StartResult {
    enum class Outcome { started, failed };
    Outcome outcome = Outcome::started;
    StartFailure failure;  // why not, when failed
};

// Told, on a thread of the platform's own and at most once, that a driver
// reported as started did not run after all: the terminal it was handed to
// ended without taking it.
using LateFailure = std::function<void(const StartFailure& failure)>;

// Asked, on the caller's thread, just before `program` is started to open a
// window for the driver: the variables ("NAME=value") that let that window
// take the focus.
using LaunchIds = std::function<std::vector<std::string>(const std::string& program)>;

// What the driver's own window says, all in the launcher's words; a backend
// adds only what the system tells (a status, a signal, a reason). Each
// backend uses those of its window, as said below.
struct WindowWords {
    // Begins "NOT_STARTED: REASON." when the driver's window cannot start it.
    std::string not_started;
    // Windows: begins "ENDED N." in the console when the driver ended with a
    // status N other than 0.
    std::string ended;
    // POSIX: follow the display line, "DISPLAY_LINE ENDED_STATUS N." and
    // "DISPLAY_LINE ENDED_SIGNAL N (NAME).", when the driver failed.
    std::string ended_status;
    std::string ended_signal;
    // POSIX: asks for Enter before the terminal closes; Windows: asks for a
    // key before the console closes.
    std::string press_enter;
    std::string press_any_key;
    // Windows: the REASON when the console's cmd.exe did not start ("{}"
    // stands for the system's error number).
    std::string cmd_not_started;
    // POSIX: REASONs of doravel-run's own: the launcher had stopped waiting
    // for the terminal; the hand-off file ("{}" stands for its path) is not
    // the user's own; it is incomplete.
    std::string taken_back;
    std::string not_own;
    std::string incomplete;
};

// How to start the driver, all in one place. Each backend leaves aside what
// it has no use for, as said below.
struct DriverStart {
    // Without a folder, looked up in the working folder and then on the
    // search path.
    std::string program;
    std::vector<std::string> args;
    WindowWords words;
    // POSIX: the command as the user knows it: the terminal's title, and
    // what its closing sentence names when the driver failed.
    std::string display_line;
    // POSIX: told of a terminal that ended without starting the driver.
    LateFailure late_failure;
    // POSIX: asked for the terminal's launch IDs.
    LaunchIds launch_ids;
};

// Starts the driver as a process of its own and does not wait for it. Where
// the driver gets a window of its own, the window stays open when the
// driver fails.
[[nodiscard]] StartResult start_driver(const DriverStart& start);

// The driver may be started soon: a backend that can make that start
// quicker gets ready now, without holding up the caller.
void expect_driver_start();

// Removes what driver starts left behind that no terminal will take any
// more: at start-up and once more at exit.
void sweep_leftovers();

// Appends to `key` the bytes whose plain byte order is the order of the
// user's locale for file names: letter case aside, accents counted, runs of
// digits by their value. Names that are not UTF-8 get a key too.
void append_collation_key(std::string_view name, std::string& key);

struct RemoveResult {
    enum class Outcome { removed, absent, failed };
    Outcome outcome = Outcome::removed;
    std::string reason;  // the system's reason when failed
};

// Gives memory the program has freed back to the system, as after a very
// large list has been replaced.
void return_free_memory();

// Removes one file, never a folder.
[[nodiscard]] RemoveResult remove_file(const std::string& path);

}  // namespace doravel::platform
