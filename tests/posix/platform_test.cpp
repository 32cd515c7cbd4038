/*
 * Checks the platform layer against real files and a changed environment: drive paths turned into
 * paths under a Wine prefix, listings, removals, working folders, folder stamps and collation
 * keys. Environment variables and folders belong to objects that live for one scope, so a test
 * sets up its surroundings first and then calls the platform function. Removal runs through
 * as_ordinary_user, since root passes permission checks. The locale test starts this same binary
 * again through run_test_child, and the helper's exit status carries the result back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launcher/names.hpp"
#include "list_helpers.hpp"
#include "platform/platform.hpp"
#include "posix_support.hpp"

namespace doravel {
namespace {

using namespace doravel::test;
using platform::FolderListing;
using platform::RemoveResult;

TEST(DriveMapping, FollowsThePrefixOrTheHomeFolder) {
    TempDir home;
    // Stays set through both blocks, so the second one shows that WINEPREFIX wins over HOME when
    // both are there.
    const ScopedEnv home_env("HOME", home.path().c_str());
    {
        // A null value unsets the variable; an empty string would leave it set to nothing.
        const ScopedEnv prefix("WINEPREFIX", nullptr);
        EXPECT_EQ(platform::map_path("c:\\LocalMiKTeX 2.6\\doc\\dn"),
                  home.path().string() + "/.wine/dosdevices/c:/LocalMiKTeX 2.6/doc/dn");
    }
    {
        const ScopedEnv prefix("WINEPREFIX", "/opt/prefix");
        // The drive letter is lowered, so C: and c: both end at dosdevices/c:, while the rest of
        // the path keeps its spelling.
        EXPECT_EQ(platform::map_path("C:\\tmp\\out.toc"), "/opt/prefix/dosdevices/c:/tmp/out.toc");
        EXPECT_EQ(platform::map_path("c:\\tmp\\out.toc"), "/opt/prefix/dosdevices/c:/tmp/out.toc");
        EXPECT_EQ(platform::map_path("D:"), "/opt/prefix/dosdevices/d:");
        EXPECT_EQ(platform::map_path("/home/user/docs"), "/home/user/docs");  // not a drive path
    }
}

TEST(DriveMapping, WithoutHomeUsesThePasswordDatabase) {
    const ScopedEnv prefix("WINEPREFIX", nullptr);
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    // The cast gives both list elements one type, const char*; a bare nullptr beside "" would not
    // compile here.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {  // unset, or set to nothing
        SCOPED_TRACE(value != nullptr ? "empty" : "unset");
        const ScopedEnv home("HOME", value);
        EXPECT_EQ(platform::map_path("c:\\x"), std::string(user->pw_dir) + "/.wine/dosdevices/c:/x");
    }
}

TEST(DriveMapping, FindsComponentsInOtherLetterCase) {
    DocumentTree tree;
    fs::create_directories(tree.drive_c() / "TMP");
    fs::create_directories(tree.folder("txt") / "Sub");
    // WINEPREFIX has to be set by now, because fs::path cannot be made from a null pointer.
    const std::string drive = fs::path(std::getenv("WINEPREFIX")) / "dosdevices" / "c:";
    EXPECT_EQ(platform::map_path("C:\\tmp\\out.toc"), drive + "/TMP/out.toc");
    // Components are matched one by one: "localmiktex 2.6" becomes "LocalMiKTeX 2.6", DOC becomes
    // doc, TXT becomes txt and sub becomes Sub.
    EXPECT_EQ(platform::map_path("c:\\localmiktex 2.6\\DOC\\TXT\\sub"), drive + "/LocalMiKTeX 2.6/doc/txt/Sub");
    EXPECT_EQ(platform::map_path("c:\\LocalMiKTeX 2.6\\doc\\mypics"), drive + "/LocalMiKTeX 2.6/doc/MyPics");
    // A component with no match on disk is kept as it was typed, so the caller gets a path it can
    // report.
    EXPECT_EQ(platform::map_path("c:\\nowhere\\doc"), drive + "/nowhere/doc");
}

// Sorts the names by byte, because a folder is read in no fixed order. The check of the status
// does not end the test, so after a failure the caller still compares whatever names came.
std::vector<std::string> list(const fs::path& folder, const std::string& pattern) {
    FolderListing listing =
        platform::list_ordinary_files(folder, [&](std::string_view name) { return matches_pattern(name, pattern); });
    EXPECT_EQ(listing.status, FolderListing::Status::listed) << listing.reason;
    std::vector<std::string> names = to_strings(listing.names);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Listing, ShowsOnlyOrdinaryFiles) {
    TempDir dir;
    for (const char* name : {"POEM.DN", "poem.dn", "note.txt", "a.txtx", ".hidden.dn", "target"})
        write_file(dir / name, "x");
    fs::create_directory(dir / "folder.dn");
    ASSERT_EQ(::mkfifo((dir / "pipe.dn").c_str(), 0644), 0);
    // A link's target is taken relative to the folder holding the link, so "target" here is the
    // file written above.
    fs::create_symlink("target", dir / "link.dn");
    fs::create_symlink("missing", dir / "dangling.dn");
    fs::create_directory_symlink("folder.dn", dir / "dirlink.dn");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (dir / "socket.dn").string();
    // The strict comparison leaves room for the terminating null: copy() does not add one, and the
    // zeroed address supplies it.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    // Binding creates the socket's file, which stays in the folder after the descriptor is closed.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(sock);

    // Letter case is ignored in the pattern, and a link counts when it leads to an ordinary file.
    // The folder, pipe, socket, dangling link and link to a folder all match *.DN and are still
    // left out.
    EXPECT_EQ(list(dir.path(), "*.DN"), (std::vector<std::string>{"POEM.DN", "link.dn", "poem.dn"}));
    // a.txtx is missing because the pattern has to cover the whole name.
    EXPECT_EQ(list(dir.path(), "*.txt"), (std::vector<std::string>{"note.txt"}));
    // Even "*" leaves out .hidden.dn.
    EXPECT_EQ(list(dir.path(), "*").size(), 6u);  // POEM.DN poem.dn note.txt a.txtx target link.dn
}

TEST(Listing, ReportsFoldersThatCannotBeListed) {
    TempDir dir;
    write_file(dir / "file", "x");
    const auto accept_all = [](std::string_view) { return true; };
    EXPECT_EQ(platform::list_ordinary_files(dir / "missing", accept_all).status, FolderListing::Status::not_found);
    EXPECT_EQ(platform::list_ordinary_files(dir / "file", accept_all).status, FolderListing::Status::not_a_folder);
    const FolderListing empty = platform::list_ordinary_files(dir / "file", accept_all);
    EXPECT_EQ(empty.reason, "Not a directory");
}

TEST(Removal, FailsInAFolderThatCannotBeWrittenOrSearched) {
    // A folder that can be read but not written, and one that cannot even be
    // searched: the file is there, so neither may say it is gone.
    for (const auto rights : {fs::perms(0555), fs::perms::none}) {
        SCOPED_TRACE(static_cast<int>(rights));
        TempDir dir;
        fs::create_directory(dir / "locked");
        write_file(dir / "locked" / "out.toc", "toc");
        fs::permissions(dir / "locked", rights);
        // The outcome comes back as text because under root the task runs in a child process,
        // where a failed expectation would not reach this test.
        const std::string outcome = as_ordinary_user([&] {
            const auto result = platform::remove_file(dir / "locked" / "out.toc");
            return std::string(result.outcome == platform::RemoveResult::Outcome::failed ? "failed: "
                                                                                         : "not failed: ") +
                   result.reason;
        });
        EXPECT_EQ(outcome, "failed: Permission denied");
        // Rights are given back first: without the right to search the folder, fs::exists would
        // throw instead of answering, and the folder could not be cleared away.
        fs::permissions(dir / "locked", fs::perms::owner_all);
        EXPECT_TRUE(fs::exists(dir / "locked" / "out.toc"));
    }
}

TEST(Folders, ProgramFolderHoldsThisProgram) {
    const std::string folder = platform::program_folder();
    EXPECT_TRUE(fs::exists(fs::path(folder) / "doravel_core_tests")) << folder;
    TempDir dir;
    // An empty string means success; otherwise the result is the system's error text.
    EXPECT_EQ(platform::set_working_folder(dir.path()), "");
    EXPECT_EQ(platform::working_folder(), dir.path().string());
    EXPECT_EQ(platform::set_working_folder(dir / "missing"), "No such file or directory");
    EXPECT_EQ(platform::set_working_folder(folder), "");  // out of the folder about to go
}

}  // namespace
}  // namespace doravel

namespace doravel {
namespace {

using namespace doravel::test;

// Run by the test below, with the locale it chose.
DORAVEL_CHILD_HELPER(collation_follows_the_locale) {
    // Exit status 2 means the variable was missing and 1 a wrong order; the test accepts only 0.
    const char* locale = std::getenv("DORAVEL_TEST_LOCALE");
    if (locale == nullptr) return 2;
    std::string zebra, ol;
    platform::append_collation_key("Zebra", zebra);
    platform::append_collation_key("\xc3\x96l", ol);  // Öl
    // Swedish puts Ö after Z; the root order puts it beside O.
    return (zebra < ol) == (std::string(locale) == "sv_SE.UTF-8") ? 0 : 1;
}

// A folder changed in the last moments may change again within the same
// clock tick, so its stamp says so.
TEST(Folders, AStampOfAFolderChangedJustNowIsMarkedRecent) {
    TempDir dir;
    write_file(dir / "new.txt", "x");
    // rfind with position 0 can match only at the start, so this asks whether the stamp begins
    // with "recent:".
    EXPECT_EQ(platform::folder_stamp(dir.str()).rfind("recent:", 0), 0u) << platform::folder_stamp(dir.str());
}

TEST(Collation, FollowsTheUsersLocale) {
    for (const char* locale : {"sv_SE.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        const ScopedEnv chosen("DORAVEL_TEST_LOCALE", locale);
        // The child keeps this value, because main runs a child helper before it sets LC_ALL to C
        // for the tests.
        const ScopedEnv all("LC_ALL", locale);
        const int status = run_test_child(fs::read_symlink("/proc/self/exe"), "collation_follows_the_locale");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

}  // namespace
}  // namespace doravel
