// The Windows backend: listing, removal, folders and names, against the
// real file system of the test prefix.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "launcher/names.hpp"
#include "list_helpers.hpp"
#include "platform/platform.hpp"
#include "platform/win/text.hpp"
#include "support.hpp"

namespace doravel {
namespace {

using namespace doravel::test;
using platform::FolderListing;
using platform::RemoveResult;
using Names = std::vector<std::string>;

// The pattern is applied by matches_pattern in the callback, so the file system's own wildcard
// rules never come into it. The names are sorted because no order of listing is relied on, so
// expected lists must be written in byte order. A listing that fails is reported here, which lets
// an empty result below mean "listed, with no match".
Names list(const fs::path& folder, const std::string& pattern) {
    FolderListing listing = platform::list_ordinary_files(
        utf8(folder), [&](std::string_view name) { return matches_pattern(name, pattern); });
    EXPECT_EQ(listing.status, FolderListing::Status::listed) << listing.reason;
    Names names = to_strings(listing.names);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WindowsListing, ShowsOnlyOrdinaryFilesAndMatchesLongNamesOnly) {
    TempDir dir;
    // Four of the entries made here end in .txt yet must stay out: the hidden and system ones by
    // attribute, the folder by kind, and .dot.txt by its name alone.
    for (const char* name : {"poem.DN", "note.txt", "a.txtx", "b.texinfo", "hidden.txt", "system.txt", ".dot.txt"})
        write_file(dir / name, "x");
    fs::create_directory(dir / "folder.txt");
    ASSERT_TRUE(SetFileAttributesW((dir / "hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesW((dir / "system.txt").c_str(), FILE_ATTRIBUTE_SYSTEM));
    // The system's own matching would take a.txtx by its short name A~1.TXT.
    EXPECT_EQ(list(dir.path(), "*.txt"), Names{"note.txt"});
    EXPECT_EQ(list(dir.path(), "*.tex"), Names{});
    // Case is ignored in matching, but the name comes back as it is stored.
    EXPECT_EQ(list(dir.path(), "*.dn"), Names{"poem.DN"});
    // The outer parentheses are needed: braces do not shield commas from the preprocessor, which
    // would split the list into more macro arguments.
    EXPECT_EQ(list(dir.path(), "*"), (Names{"a.txtx", "b.texinfo", "note.txt", "poem.DN"}));
}

TEST(WindowsListing, ReportsFoldersThatCannotBeListed) {
    TempDir dir;
    write_file(dir / "file", "x");
    fs::create_directory(dir / "empty");
    const auto accept_all = [](std::string_view) { return true; };
    const FolderListing missing = platform::list_ordinary_files(utf8(dir / "missing"), accept_all);
    EXPECT_EQ(missing.status, FolderListing::Status::not_found);
    EXPECT_FALSE(missing.reason.empty());
    // Windows has separate error codes for a missing file and a missing path, and both must come
    // out as not_found.
    EXPECT_EQ(platform::list_ordinary_files(utf8(dir / "missing" / "deeper"), accept_all).status,
              FolderListing::Status::not_found);
    const FolderListing file = platform::list_ordinary_files(utf8(dir / "file"), accept_all);
    EXPECT_EQ(file.status, FolderListing::Status::not_a_folder);
    const FolderListing empty = platform::list_ordinary_files(utf8(dir / "empty"), accept_all);
    EXPECT_EQ(empty.status, FolderListing::Status::listed);
    EXPECT_TRUE(empty.names.empty());
}

TEST(WindowsListing, ReachesFoldersBeyondTheClassicPathLimit) {
    TempDir dir;
    std::wstring deep = L"\\\\?\\" + dir.path().wstring();
    // Each turn adds 41 characters, and CreateDirectoryW makes just one level at a time. A start
    // of 50 characters grows to 296, still under 300, and ends at 337.
    while (deep.size() < 300) {
        deep += L"\\" + std::wstring(40, L'd');
        ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr)) << GetLastError();
    }
    const std::wstring file = deep + L"\\deep.txt";
    const HANDLE handle =
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // The handle was opened with no sharing, so the removal below would fail while it stayed open.
    CloseHandle(handle);
    const std::string folder = platform::win::to_utf8(deep.substr(4));  // as the launcher would name it
    // The length is checked again without the four characters of the prefix, so that the test
    // cannot pass on a path that fits the classic limit.
    ASSERT_GT(folder.size(), 260u);
    const FolderListing listing =
        platform::list_ordinary_files(folder, [](std::string_view name) { return matches_pattern(name, "*.txt"); });
    EXPECT_EQ(listing.status, FolderListing::Status::listed) << listing.reason;
    EXPECT_EQ(to_strings(listing.names), Names{"deep.txt"});
    // Its changes are seen too.
    EXPECT_NE(platform::folder_stamp(folder), "");
    EXPECT_EQ(platform::remove_file(folder + "\\deep.txt").outcome, RemoveResult::Outcome::removed);
}

TEST(WindowsFolders, ProgramFolderAndWorkingFolder) {
    const std::string folder = platform::program_folder();
    EXPECT_TRUE(fs::exists(path_of(folder) / "doravel_core_tests.exe")) << folder;
    // The size is tested first, so folder[1] is read only when it exists.
    EXPECT_TRUE(folder.size() >= 3 && folder[1] == ':') << folder;
    TempDir dir;
    // The name mixes é with a Tamil letter, so a conversion through a code page such as 1252 would
    // lose part of it.
    const fs::path named = dir / path_of("caf\xc3\xa9 \xe0\xae\xa4");
    fs::create_directory(named);
    // An empty string means success; a failure returns its reason.
    EXPECT_EQ(platform::set_working_folder(utf8(named)), "");
    EXPECT_EQ(platform::working_folder(), utf8(named));
    EXPECT_FALSE(platform::set_working_folder(utf8(dir / "missing")).empty());
    EXPECT_EQ(platform::map_path("c:\\LocalMiKTeX 2.6\\doc\\dn"), "c:\\LocalMiKTeX 2.6\\doc\\dn");
}

// A folder written in the last moments may be written again within the
// same clock tick, so its stamp says so; an older one's does not.
TEST(WindowsFolders, AStampOfAFolderChangedJustNowIsMarkedRecent) {
    TempDir dir;
    write_file(dir / "new.txt", "x");
    // rfind from position 0 can match only at the start, so 0 means the stamp begins with the
    // mark.
    EXPECT_EQ(platform::folder_stamp(dir.str()).rfind("recent:", 0), 0u) << platform::folder_stamp(dir.str());
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS, and SetFileTime needs the
    // right to write attributes.
    const HANDLE folder = CreateFileW(dir.path().c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(folder, INVALID_HANDLE_VALUE);
    const FILETIME an_hour_ago = [] {
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER time{{now.dwLowDateTime, now.dwHighDateTime}};
        // FILETIME counts units of 100 ns, so an hour is 36,000,000,000 of them. That exceeds 32
        // bits, hence the subtraction on the joined 64-bit value, which borrows from the high
        // half.
        time.QuadPart -= 3600ULL * 10000000ULL;
        return FILETIME{time.LowPart, time.HighPart};
    }();
    // Only the last write time is moved; the null arguments leave creation and access times alone.
    EXPECT_TRUE(SetFileTime(folder, nullptr, nullptr, &an_hour_ago));
    CloseHandle(folder);
    EXPECT_NE(platform::folder_stamp(dir.str()).rfind("recent:", 0), 0u) << platform::folder_stamp(dir.str());
}

TEST(WindowsNames, Utf16AndUtf8RoundTripEvenWhenNotValid) {
    using platform::win::to_utf8;
    using platform::win::to_wide;
    // Windows names may hold unpaired surrogates, and such a file must still be found by its
    // converted name. A lone one becomes three bytes, as 0xD800 gives ED A0 80, while a proper
    // pair such as U+1F600 becomes one sequence of four.
    const struct {
        std::wstring wide;
        std::string bytes;
    } cases[] = {
        {L"hymn", "hymn"},
        {L"caf\u00e9", "caf\xc3\xa9"},
        {L"\u0ba4\u0bae\u0bbf\u0bb4\u0bcd", "\xe0\xae\xa4\xe0\xae\xae\xe0\xae\xbf\xe0\xae\xb4\xe0\xaf\x8d"},
        {L"\U0001F600", "\xf0\x9f\x98\x80"},
        {std::wstring{L'a', wchar_t(0xD800), L'b'},
         "a\xed\xa0\x80"
         "b"},                                                                         // a lone high surrogate
        {std::wstring{wchar_t(0xDC00)}, "\xed\xb0\x80"},                               // a lone low one
        {std::wstring{wchar_t(0xDC00), wchar_t(0xD800)}, "\xed\xb0\x80\xed\xa0\x80"},  // the wrong order
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(to_utf8(c.wide), c.bytes);
        EXPECT_EQ(to_wide(c.bytes), c.wide);
    }
    // This goes one way only: E9 opens a three-byte sequence that never comes, and the replacement
    // character cannot be turned back into it.
    EXPECT_EQ(to_wide("caf\xe9"), L"caf\uFFFD");  // not UTF-8 at all
}

}  // namespace
}  // namespace doravel
