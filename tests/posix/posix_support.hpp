// Fixtures that only POSIX systems have: other users, mounts, zombies.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support.hpp"

namespace doravel::test {

// A home of the test program's own for as long as the object lives, with
// the XDG folders inside it, so that nothing a test runs writes into the
// user's home; removed with everything in it at the end.
class TemporaryHome {
public:
    TemporaryHome();

private:
    TempDir dir_;
};

// This process's children that have ended but were not reaped, once none is
// left or 10 seconds have passed.
std::vector<int> zombie_children();

// Opens a FIFO for writing once something reads it, within `seconds`; -1
// when nothing came to read it in time.
int open_fifo_for_writing(const fs::path& fifo, int seconds = 20);

// Under root: this process's mounts from now on are its own, so that a
// mount of a test killed at its deadline goes with it. Call it while the
// process has one thread.
void keep_mounts_to_this_process();

// Helpers that a test runs in a child of the test program, in a folder, an
// environment or with standard streams that the test chose. They are not
// tests: "PROGRAM --child NAME" runs the helper NAME, and what it returns is
// the child's exit status.
using ChildHelper = int (*)();
bool add_child_helper(const char* name, ChildHelper helper);
#define DORAVEL_CHILD_HELPER(name)                                                                      \
    int name##_helper();                                                                                \
    [[maybe_unused]] const bool name##_added = ::doravel::test::add_child_helper(#name, name##_helper); \
    int name##_helper()
// The exit status of the helper that `argv` names; nothing when it names none.
std::optional<int> run_child_helper(int argc, char** argv);

// Runs the helper `name` of `program` (a test program), in `folder` when
// one is given, and returns its wait status; a child still running after
// two minutes is killed.
int run_test_child(const fs::path& program, const std::string& name, const fs::path& folder = {},
                   bool without_standard_streams = false);

// Runs `task` in a child process whose view of `folder` is a fresh file
// system mounted noexec. Nothing when this process may not mount (it is not
// root, or has no mount namespace of its own to make).
std::optional<std::string> with_noexec_folder(const fs::path& folder, const std::function<std::string()>& task);

// Runs `task` as a user without special rights: as root in a child process
// that has become "nobody", otherwise right here. Returns what `task` returned.
std::string as_ordinary_user(const std::function<std::string()>& task);

// Makes this whole process, every thread of it, reach files as the user
// "nobody" while the object lives, when it runs as root; otherwise changes
// nothing. For a part of a test that needs an ordinary user inside a process
// that cannot be forked, such as a window's.
class ActingAsOrdinaryUser {
public:
    ActingAsOrdinaryUser();
    ~ActingAsOrdinaryUser();
    ActingAsOrdinaryUser(const ActingAsOrdinaryUser&) = delete;
    ActingAsOrdinaryUser& operator=(const ActingAsOrdinaryUser&) = delete;
    // The user files are reached as, to give them a fixture.
    static unsigned uid();

private:
    std::vector<unsigned> groups_;
    bool switched_ = false;
};

// A folder that hangs, as one on a network file system does: a FUSE mount
// whose server never answers, so that whatever looks at it waits in the
// system until the mount is given up. Only root may mount it.
class HungFolder {
public:
    explicit HungFolder(const fs::path& folder);
    ~HungFolder();
    HungFolder(const HungFolder&) = delete;
    HungFolder& operator=(const HungFolder&) = delete;
    bool mounted() const { return mounted_; }

private:
    fs::path folder_;
    int fuse_ = -1;
    bool mounted_ = false;
};

}  // namespace doravel::test
