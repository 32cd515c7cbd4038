// Fixtures shared by the tests on every platform: temporary trees, a
// recording driver, a screen that records what it was asked to show.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/screen.hpp"
#include "launcher/version.hpp"

namespace doravel::test {

namespace fs = std::filesystem;

// The caption of every message the launcher shows. Its words are pinned by
// one test (Titles.AreDoravelsOwnWords); the others compare with this.
inline const std::string kTitle{kApplicationTitle};

// The twelve actions' keywords, in the order the window lists them: written
// out here rather than read from the launcher's table, so that a row lost or
// changed there fails every test that lists the actions.
inline const std::vector<std::string> kActionKeywords{
    "SHOW_DN",  "SHOW_IPS", "SHOW_ITX",    "SHOW_LATEX", "SHOW_TEX",  "SHOW_MyPICS",
    "SHOW_TXT", "TXT2HTML", "TXT2BENGALI", "TXT2GUJ",    "TXT2ROMAN", "TXT2TAMIL",
};

// Looks at `done` until it holds or `deadline` has passed, running `between`
// between looks (by default a sleep of 5 ms; a window's tests run its loop
// there). Fails saying how long it waited, so that ASSERT_TRUE(wait_until(...))
// stops the test at once.
[[nodiscard]] ::testing::AssertionResult wait_until(const std::function<bool()>& done,
                                                    std::chrono::milliseconds deadline,
                                                    const std::function<void()>& between = {});

// A path as the launcher names it (UTF-8), and back.
std::string utf8(const fs::path& path);
fs::path path_of(std::string_view utf8);

// A folder below the system's temporary folder, removed with everything in
// it at the end. Others may enter it, so a test can act as another user.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& rest) const { return path_ / rest; }
    // The folder as the launcher names it.
    std::string str() const { return utf8(path_); }

private:
    fs::path path_;
};

void write_file(const fs::path& path, const std::string& content, fs::perms perms = fs::perms(0644));
std::string read_file(const fs::path& path);

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);  // nullptr unsets it
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// What separates the folders of PATH.
extern const char kPathSeparator;

// Drive c:'s document tree with one (empty) folder for every action: on
// Linux below a fresh prefix that WINEPREFIX points at, on Windows the real
// "c:\LocalMiKTeX 2.6\doc", removed again at the end.
class DocumentTree {
public:
    DocumentTree();
    ~DocumentTree();
    DocumentTree(const DocumentTree&) = delete;
    DocumentTree& operator=(const DocumentTree&) = delete;
    // The file system folder of a drive-letter subfolder such as "dn".
    fs::path folder(const std::string& name) const { return docs_ / path_of(name); }
    fs::path drive_c() const { return drive_c_; }
    // What the launcher names that folder after mapping its drive letter.
    std::string mapped(const std::string& name) const;
    void add(const std::string& folder, const std::string& file_name) const;

private:
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<ScopedEnv> prefix_;
    fs::path drive_c_;
    fs::path docs_;
};

// A DORSHOW.BAT that records its two arguments in a file beside itself.
class RecordingDriver {
public:
    explicit RecordingDriver(const fs::path& folder);
    // Waits for the driver to record (10 seconds at the most) and takes the
    // record, so the next run records afresh. Empty if nothing came.
    std::vector<std::string> take_args();
    bool recorded() const { return fs::exists(record_); }
    const fs::path& script() const { return script_; }

private:
    fs::path script_;
    fs::path record_;
};

// Document names that mean something to a shell or to cmd, each with its
// extension, that the platform's files can hold and its driver receive.
std::vector<std::string> hostile_names();

struct Message {
    std::string caption;
    std::string text;
    bool operator==(const Message&) const = default;
};

class RecordingScreen : public Screen {
public:
    void show_message(const std::string& caption, const std::string& text) override {
        messages.push_back({caption, text});
    }
    void show_help(const std::string& help_file) override { help_files.push_back(help_file); }
    void post(std::function<void()> task) override;
    // Runs what was posted, once something was or `seconds` have passed;
    // false when nothing came.
    bool run_posted(double seconds = 10);
    // Runs only the first task posted and not yet run, once there is one or
    // `seconds` have passed; false when nothing came.
    bool run_first_posted(double seconds = 10);
    // Waits until something is posted, without running it; false when
    // nothing came within `seconds`.
    bool wait_posted(double seconds = 10);

    std::vector<Message> messages;
    std::vector<std::string> help_files;

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::vector<std::function<void()>> tasks_;
};

// The states "Delete Table of Contents" meets, each with the message it
// must show: `make` lays out drive c:'s tmp folder, which starts absent.
struct TableOfContentsCase {
    const char* name;
    std::function<void(const fs::path& tmp)> make;
    std::string message;
};
std::vector<TableOfContentsCase> table_of_contents_cases();
// The system's reason when a folder stands where the file should be.
extern const char kFolderAtTableOfContents[];

// What can be wrong with the driver at `driver`, in the launcher's own
// folder `own` with nothing on PATH: `make` lays it out (it starts absent),
// `reason` is what RUN says of it.
struct DriverFailureCase {
    const char* name;
    std::function<void()> make;
    std::string reason;
};
std::vector<DriverFailureCase> driver_failure_cases(const fs::path& driver, const std::string& own);

// The record a recording driver wrote, as its arguments.
std::vector<std::string> parse_record(const std::string& bytes);

}  // namespace doravel::test
