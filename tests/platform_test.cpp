// What both backends of platform/ do alike, against the real file system.
#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "support.hpp"

namespace doravel {
namespace {

using namespace doravel::test;
using platform::RemoveResult;

// The cases share one folder and run in order: the first removes out.toc, so the same path then
// counts as absent.
TEST(Removal, TellsRemovedFromAbsentFromFailed) {
    TempDir dir;
    write_file(dir / "out.toc", "toc");
    fs::create_directory(dir / "folder.toc");
    // On POSIX a path below a regular file fails with ENOTDIR rather than ENOENT, and still has to
    // count as absent.
    write_file(dir / "plain", "x");
    const struct {
        fs::path path;
        RemoveResult::Outcome outcome;
        // Empty unless the outcome is failed: absence carries no reason.
        const char* reason;
    } cases[] = {
        {dir / "out.toc", RemoveResult::Outcome::removed, ""},
        {dir / "out.toc", RemoveResult::Outcome::absent, ""},  // gone by now
        {dir / "no-folder" / "out.toc", RemoveResult::Outcome::absent, ""},
        {dir / "plain" / "out.toc", RemoveResult::Outcome::absent, ""},  // its folder is a file
        {dir / "folder.toc", RemoveResult::Outcome::failed, kFolderAtTableOfContents},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.path));
        const RemoveResult result = platform::remove_file(utf8(c.path));
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.reason, c.reason);
    }
    // The folder is empty, so a call that also removes empty folders would have taken it.
    EXPECT_TRUE(fs::is_directory(dir / "folder.toc"));
}

}  // namespace
}  // namespace doravel
