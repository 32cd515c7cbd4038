// Fixtures shared by the tests: temporary trees, a recording driver, a
// screen that records what it was asked to show.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "launcher/screen.hpp"

namespace doravel::test {

namespace fs = std::filesystem;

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

// A prefix whose drive c: holds the document tree with one (empty) folder
// for every action, and WINEPREFIX pointing at it.
class DocumentTree {
public:
    DocumentTree();
    // The file system folder of a drive-letter subfolder such as "dn".
    fs::path folder(const std::string& name) const { return docs_ / name; }
    fs::path drive_c() const { return drive_c_; }
    void add(const std::string& folder, const std::string& file_name) const;

private:
    TempDir dir_;
    fs::path drive_c_;
    fs::path docs_;
    ScopedEnv prefix_;
};

// A DORSHOW.BAT that writes its arguments, each followed by a NUL byte, to
// a file beside itself.
class RecordingDriver {
public:
    // `before_recording`: shell lines the driver runs first.
    explicit RecordingDriver(const fs::path& folder, const std::string& before_recording = {});
    // Waits for the driver to record (10 seconds at the most) and takes the
    // record, so the next run records afresh. Empty if nothing came.
    std::vector<std::string> take_args();
    bool recorded() const { return fs::exists(record_); }
    const fs::path& script() const { return script_; }

private:
    fs::path script_;
    fs::path record_;
};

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

    std::vector<Message> messages;
    std::vector<std::string> help_files;
};

// This process's children that have ended but were not reaped, once none is
// left or 10 seconds have passed.
std::vector<int> zombie_children();

// The states "Delete Table of Contents" meets, each with the message it
// must show: `make` lays out drive c:'s tmp folder, which starts absent.
struct TableOfContentsCase {
    const char* name;
    std::function<void(const fs::path& tmp)> make;
    std::string message;
};
std::vector<TableOfContentsCase> table_of_contents_cases();

// Runs `program` (a test binary) with only the tests that `gtest_filter`
// names, in `folder` when one is given, and returns its wait status.
int run_test_child(const fs::path& program, const std::string& gtest_filter, const fs::path& folder = {});

// Runs `task` in a child process whose view of `folder` is a fresh file
// system mounted noexec. Nothing when this process may not mount (it is not
// root, or has no mount namespace of its own to make).
std::optional<std::string> with_noexec_folder(const fs::path& folder, const std::function<std::string()>& task);

// Runs `task` as a user without special rights: as root in a child process
// that has become "nobody", otherwise right here. Returns what `task` returned.
std::string as_ordinary_user(const std::function<std::string()>& task);

}  // namespace doravel::test
