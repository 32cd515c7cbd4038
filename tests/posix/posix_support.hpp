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

// Runs `program` (a test binary) with only the tests that `gtest_filter`
// names, in `folder` when one is given, and returns its wait status.
// Opens a FIFO for writing once something reads it, within `seconds`; -1
// when nothing came to read it in time.
int open_fifo_for_writing(const fs::path& fifo, int seconds = 20);

int run_test_child(const fs::path& program, const std::string& gtest_filter, const fs::path& folder = {},
                   bool without_standard_streams = false);

// Runs `task` in a child process whose view of `folder` is a fresh file
// system mounted noexec. Nothing when this process may not mount (it is not
// root, or has no mount namespace of its own to make).
std::optional<std::string> with_noexec_folder(const fs::path& folder, const std::function<std::string()>& task);

// Runs `task` as a user without special rights: as root in a child process
// that has become "nobody", otherwise right here. Returns what `task` returned.
std::string as_ordinary_user(const std::function<std::string()>& task);

}  // namespace doravel::test
