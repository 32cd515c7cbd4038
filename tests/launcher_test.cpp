/*
 * Drives the launcher through its click handlers and compares the lists, the messages the screen
 * recorded and the arguments a recorded driver took. A choice travels as two Tags: choosing an
 * action sets lstAction.Tag and starts a folder read, choosing a file sets lstFile.Tag, and RUN
 * passes both to the driver and clears them once it has started. Folder reads finish later as
 * posted work, so entries are compared after settle(), which choose_action calls and
 * choose_action_only does not. The working folder belongs to the whole process: the fixture enters
 * the start folder and the launcher then moves to its own, so a new launcher meant to list the
 * start folder needs it set back first.
 */
#include <gtest/gtest.h>

// The launcher's handlers over a real document tree and a recording driver,
// the same on every platform.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/launcher.hpp"
#include "launcher/names.hpp"
#include "launcher_fixture.hpp"
#include "list_helpers.hpp"
#include "platform/platform.hpp"
#include "support.hpp"

namespace doravel {
namespace {

using namespace doravel::test;
using Args = std::vector<std::string>;

// The text is spelled out here rather than built from kChooseBothMessage, so a changed wording
// fails the tests that compare with it.
const Message kRefusal{kTitle, "You must select an Action and a File to work on."};

class LauncherTest : public LauncherFixture {
protected:
    // The state common to a fresh start and a finished run. The folder, pattern and entries are
    // left out on purpose: after a run they stay those of the last action, while at the start they
    // are the start folder's.
    void expect_start_up_state() {
        // Compares the whole list in order, so an action added twice or lost by a reset shows
        // here.
        EXPECT_EQ(to_strings(launcher->lstAction.items()), kActionKeywords);
        EXPECT_EQ(launcher->lstAction.current_index(), -1);
        EXPECT_EQ(launcher->lstAction.Tag, "");
        EXPECT_EQ(launcher->lstFile.Tag, "");
        EXPECT_EQ(launcher->lstFile.current_index(), -1);
        // The fixture entered the start folder before Form_Load, so finding the launcher's own
        // folder here proves that loading moved the process.
        EXPECT_EQ(platform::working_folder(), own.str());
    }
};

// The window's caption and every message's: the one place that names the
// version; the other tests compare with these.
TEST(Titles, AreDoravelsOwnWords) {
    EXPECT_EQ(kApplicationTitle, "Doravel 1.1");
    EXPECT_EQ(kWindowCaption, "Doravel 1.1  by Quillane");
}

// The list shows the folder the program was started in although the working folder is already the
// launcher's own by now; a listing that took its folder after the move would show the wrong one.
TEST_F(LauncherTest, StartsWithTheTwelveActionsAndTheStartFolder) {
    expect_start_up_state();
    EXPECT_EQ(launcher->lstFile.folder(), start.str());
    EXPECT_EQ(to_strings(launcher->lstFile.entries()), Args{"started-here.txt"});
    EXPECT_TRUE(screen.messages.empty());
}

// The last six rows share the txt folder, so both of its files are seen by six actions. Each pair
// also tests the pattern: "*.DN" must take poem.dn and "*.itx" must take verse.ITX, so case does
// not count, while "*.txt" must refuse hymn.txtx, so the pattern has to cover the name to its end.
TEST_F(LauncherTest, EveryActionListsItsFolderAndPattern) {
    const struct {
        const char* keyword;
        const char* folder;
        const char* pattern;
        const char* subfolder;  // of the test tree
        const char* listed;
        const char* not_listed;
    } rows[] = {
        {"SHOW_DN", "c:\\LocalMiKTeX 2.6\\doc\\dn", "*.DN", "dn", "poem.dn", "poem.txt"},
        {"SHOW_IPS", "c:\\LocalMiKTeX 2.6\\doc\\ips", "*.IPS", "ips", "fig.ips", "fig.ps"},
        {"SHOW_ITX", "c:\\LocalMiKTeX 2.6\\doc\\itx", "*.itx", "itx", "verse.ITX", "verse.tex"},
        {"SHOW_LATEX", "c:\\LocalMiKTeX 2.6\\doc\\latex", "*.tex", "latex", "a.b.tex", "a.b.ltx"},
        {"SHOW_TEX", "c:\\LocalMiKTeX 2.6\\doc\\tex", "*.tex", "tex", "plain.tex", "plain.texi"},
        {"SHOW_MyPICS", "c:\\LocalMiKTeX 2.6\\doc\\MyPics", "*.mpx", "MyPics", "pic.mpx", "pic.png"},
        {"SHOW_TXT", "c:\\LocalMiKTeX 2.6\\doc\\txt", "*.txt", "txt", "hymn.txt", "hymn.txtx"},
        {"TXT2HTML", "c:\\LocalMiKTeX 2.6\\doc\\txt", "*.txt", "txt", "hymn.txt", "hymn.txtx"},
        {"TXT2BENGALI", "c:\\LocalMiKTeX 2.6\\doc\\txt", "*.txt", "txt", "hymn.txt", "hymn.txtx"},
        {"TXT2GUJ", "c:\\LocalMiKTeX 2.6\\doc\\txt", "*.txt", "txt", "hymn.txt", "hymn.txtx"},
        {"TXT2ROMAN", "c:\\LocalMiKTeX 2.6\\doc\\txt", "*.txt", "txt", "hymn.txt", "hymn.txtx"},
        {"TXT2TAMIL", "c:\\LocalMiKTeX 2.6\\doc\\txt", "*.txt", "txt", "hymn.txt", "hymn.txtx"},
    };
    // All files are made before the first choice, so every listing has its non-matching neighbour
    // present. Adding hymn.txt again for a later row leaves one file, and so one entry.
    for (const auto& row : rows) {
        tree.add(row.subfolder, row.listed);
        tree.add(row.subfolder, row.not_listed);
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keyword);
        ASSERT_NO_FATAL_FAILURE(choose_action(row.keyword));
        EXPECT_EQ(launcher->lstAction.Tag, row.keyword);
        EXPECT_EQ(launcher->lstFile.folder(), row.folder);
        EXPECT_EQ(launcher->lstFile.pattern(), row.pattern);
        // Equality with a one-element list checks both halves at once: the matching file is there
        // and the other one is not.
        EXPECT_EQ(to_strings(launcher->lstFile.entries()), Args{row.listed});
        EXPECT_EQ(launcher->lstFile.state(), ListingState::listed);
    }
}

// The base name is the file's name without its last extension only: a.b.tex gives "a.b", not "a".
// Blanks and UTF-8 bytes stay as they are, since this text is what RUN passes to the driver.
TEST_F(LauncherTest, ChoosingAFileRemembersItsBaseName) {
    const struct {
        const char* keyword;
        const char* subfolder;
        std::string file;
        std::string base;
    } cases[] = {
        {"SHOW_TXT", "txt", "hymn.txt", "hymn"},
        {"SHOW_LATEX", "latex", "a.b.tex", "a.b"},
        {"SHOW_TXT", "txt", "my notes.txt", "my notes"},
        {"SHOW_TXT", "txt", "caf\xc3\xa9.txt", "caf\xc3\xa9"},
    };
    // The files pile up in the txt folder from case to case, so a choice has to find its name
    // among the earlier ones.
    for (const auto& c : cases) {
        tree.add(c.subfolder, c.file);
        ASSERT_NO_FATAL_FAILURE(choose_action(c.keyword));
        ASSERT_NO_FATAL_FAILURE(choose_file(c.file));
        EXPECT_EQ(launcher->lstFile.Tag, c.base);
    }
}

// A folder read in several batches, its names keyed while it is read: the
// list is in document order, name by name, with only the names that match.
TEST(FolderListing, AFolderReadInManyBatchesIsInDocumentOrder) {
    DocumentTree tree;
    std::vector<std::string> expected;
    // Three kinds of stem are mixed: a long common beginning, numbers, and letters outside ASCII.
    // For i = 1 the name is "IMG_8919 1.txt", for i = 2 it is "résumé 2435 2.TXT". The largest
    // product, 8999 * 104729 = 942456271, still fits a 32-bit int.
    for (int i = 0; i < 9000; ++i) {
        const std::string stem = i % 3 == 0   ? "Collected Works of the Society, volume " + std::to_string(i % 5)
                                 : i % 3 == 1 ? "IMG_" + std::to_string(1000 + (i * 7919) % 9000)
                                              : "r\xc3\xa9sum\xc3\xa9 " + std::to_string(i * 104729 % 9001);
        // The closing number i makes each name unique even where stems repeat. Every seventh file
        // is a .dat that "*.txt" must leave out, which is 1286 of 9000, so 7714 remain; the .TXT
        // names must be kept.
        const std::string name = stem + " " + std::to_string(i) + (i % 7 == 0 ? ".dat" : i % 2 ? ".txt" : ".TXT");
        tree.add("txt", name);
        if (i % 7 != 0) expected.push_back(name);
    }
    // document_order breaks ties by bytes, so distinct names have exactly one right order and the
    // two lists can be compared entry by entry.
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return document_order(a, b); });
    const std::string folder = tree.folder("txt").string();
    // Calls the reader directly, with no launcher and no posted work, so the result is complete
    // when the call returns.
    const Listing listing = read_listing(folder, folder, "*.txt");
    EXPECT_EQ(listing.state, ListingState::listed);
    EXPECT_EQ(to_strings(listing.entries), expected);
}

// The notice names the folder as it was set, and on a line of its own as
// this file system names it, unless that is the same.
TEST_F(LauncherTest, TellsWhyAFolderShowsNothing) {
    // Sets up one cause for each action: ips is gone, itx is a plain file, and dn is left as an
    // empty folder. The folder itx has to be removed first, as a file cannot take its name while
    // it stands.
    fs::remove(tree.folder("ips"));
    fs::remove(tree.folder("itx"));
    write_file(tree.folder("itx"), "a file where the folder should be");
    // Gives the notice's expected second line: empty where the mapped name equals the folder as it
    // was set, so the same path is not shown twice.
    const auto second_line = [](const std::string& folder, const std::string& mapped) {
        return folder == mapped ? std::string() : mapped;
    };
    const struct {
        const char* keyword;  // none: the working folder at the start, emptied
        ListingState state;
        std::string notice;
        std::string mapped;
        std::string notice_folder;
    } cases[] = {
        {"SHOW_IPS", ListingState::not_found, "The folder c:\\LocalMiKTeX 2.6\\doc\\ips does not exist.",
         tree.mapped("ips"), second_line("c:\\LocalMiKTeX 2.6\\doc\\ips", tree.mapped("ips"))},
        {"SHOW_ITX", ListingState::not_a_folder, "c:\\LocalMiKTeX 2.6\\doc\\itx is not a folder.", tree.mapped("itx"),
         second_line("c:\\LocalMiKTeX 2.6\\doc\\itx", tree.mapped("itx"))},
        {"SHOW_DN", ListingState::no_match, "No documents match *.DN in c:\\LocalMiKTeX 2.6\\doc\\dn.",
         tree.mapped("dn"), second_line("c:\\LocalMiKTeX 2.6\\doc\\dn", tree.mapped("dn"))},
        {nullptr, ListingState::no_match, "No documents match * in " + start.str() + ".", start.str(), ""},
    };
    for (const auto& c : cases) {
        if (c.keyword != nullptr) {
            ASSERT_NO_FATAL_FAILURE(choose_action(c.keyword));
        } else {
            // SetUp cannot be called for this row, because it would write started-here.txt again
            // and the folder would not be empty. The steps are repeated without the file, and the
            // working folder is set back because the first launcher moved it to its own.
            fs::remove(start / "started-here.txt");
            ASSERT_EQ(platform::set_working_folder(start.str()), "");
            launcher = std::make_unique<Launcher>(screen, own.str());
            launcher->Form_Load();
            ASSERT_NO_FATAL_FAILURE(settle());
        }
        // The row without a keyword expects an empty Tag, and a std::string must not be built from
        // a null pointer.
        const std::string keyword = c.keyword != nullptr ? c.keyword : "";
        EXPECT_EQ(launcher->lstFile.state(), c.state) << keyword;
        EXPECT_EQ(launcher->lstFile.notice(), c.notice);
        EXPECT_EQ(launcher->lstFile.mapped_folder(), c.mapped);
        EXPECT_EQ(launcher->lstFile.notice_folder(), c.notice_folder);
        EXPECT_EQ(launcher->lstFile.count(), 0);
        EXPECT_EQ(launcher->lstAction.Tag, keyword);
    }
    // An empty or missing folder is told in the list's notice alone, never in a message box.
    EXPECT_TRUE(screen.messages.empty());
}

TEST_F(LauncherTest, RunRefusesUntilBothAreChosen) {
    tree.add("dn", "poem.dn");
    RecordingDriver driver(own.path());
    const struct {
        const char* name;
        bool choose_action;
        bool choose_document;
    } cases[] = {
        {"nothing chosen", false, false},
        {"only an action", true, false},
        {"only a document", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a new launcher for each case, so neither Tag is left over from the one before. It
        // also sets the working folder back to the start folder, whose listing the document case
        // chooses from.
        SetUp();
        if (c.choose_document) {
            ASSERT_NO_FATAL_FAILURE(choose_file("started-here.txt"));  // from the start folder's listing
        }
        if (c.choose_action) {
            ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_DN"));
        }
        // Taken just before the click, since a refused RUN must leave the lists and the Tags
        // exactly as they were.
        const Args entries_before = to_strings(launcher->lstFile.entries());
        const int action_before = launcher->lstAction.current_index();
        const std::string action_tag = launcher->lstAction.Tag, file_tag = launcher->lstFile.Tag;
        // SetUp replaces the launcher but not the screen, so a refusal from an earlier case would
        // otherwise still be counted.
        screen.messages.clear();

        launcher->cmdRun_Click();

        EXPECT_EQ(screen.messages, std::vector<Message>{kRefusal});
        EXPECT_EQ(launcher->lstAction.Tag, action_tag);
        EXPECT_EQ(launcher->lstFile.Tag, file_tag);
        EXPECT_EQ(launcher->lstAction.current_index(), action_before);
        EXPECT_EQ(to_strings(launcher->lstAction.items()), kActionKeywords);
        EXPECT_EQ(to_strings(launcher->lstFile.entries()), entries_before);
    }
    // Checked once after all the cases: a driver started by any of them would have left its
    // record.
    EXPECT_FALSE(driver.recorded());
}

TEST_F(LauncherTest, RunStartsTheDriverAndResets) {
    tree.add("dn", "poem.dn");
    tree.add("dn", "later.dn");
    RecordingDriver driver(own.path());
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_DN"));
    ASSERT_NO_FATAL_FAILURE(choose_file("poem.dn"));
    // The folder changes on disk after its listing was shown. The entries still hold later.dn at
    // this point, so only a fresh read after the run can give new.dn and poem.dn.
    fs::remove(tree.folder("dn") / "later.dn");
    tree.add("dn", "new.dn");

    launcher->cmdRun_Click();
    // RUN starts reading the folder again, and until that listing is shown the entries are not
    // ready to compare.
    ASSERT_NO_FATAL_FAILURE(settle());

    EXPECT_EQ(driver.take_args(), (Args{"SHOW_DN", "poem"}));
    EXPECT_TRUE(screen.messages.empty());
    expect_start_up_state();
    // A run clears the choice but not the view: the list stays on the last action's folder and
    // pattern, although no action is chosen any more.
    EXPECT_EQ(launcher->lstFile.folder(), "c:\\LocalMiKTeX 2.6\\doc\\dn");
    EXPECT_EQ(launcher->lstFile.pattern(), "*.DN");
    EXPECT_EQ(to_strings(launcher->lstFile.entries()), (Args{"new.dn", "poem.dn"}));  // read again

    // Both Tags were cleared by the first run, so a second click without new choices must refuse
    // rather than start the same document again.
    launcher->cmdRun_Click();
    EXPECT_EQ(screen.messages, std::vector<Message>{kRefusal});
    EXPECT_FALSE(driver.recorded());
}

TEST_F(LauncherTest, ManyRunsKeepTwelveActions) {
    tree.add("txt", "hymn.txt");
    RecordingDriver driver(own.path());
    for (int run = 0; run < 5; ++run) {
        ASSERT_NO_FATAL_FAILURE(choose_action("TXT2HTML"));
        ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));
        launcher->cmdRun_Click();
        EXPECT_EQ(driver.take_args(), (Args{"TXT2HTML", "hymn"}));
        // Checked before any settle(), so the reset has to be done by the click itself and not
        // wait for the folder to be read again. Repeating it shows that refilling the actions does
        // not add to them.
        expect_start_up_state();
    }
}

TEST_F(LauncherTest, SwitchingActionsKeepsTheChosenDocument) {
    tree.add("txt", "a psalm.txt");
    tree.add("txt", "hymn.txt");
    RecordingDriver driver(own.path());
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));
    // The ips folder has no documents, so nothing can be selected in the list, yet the Tag keeps
    // "hymn" for RUN.
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_IPS"));
    EXPECT_EQ(launcher->lstFile.Tag, "hymn");
    EXPECT_EQ(launcher->lstFile.current_index(), -1);
    // Another action of the same folder shows it chosen, as RUN passes it.
    for (const char* keyword : {"TXT2HTML", "SHOW_TXT"}) {
        // The expected index is 1 because "a psalm.txt" sorts before "hymn.txt". A selection that
        // merely fell back to the first entry would give 0 and fail.
        ASSERT_NO_FATAL_FAILURE(choose_action(keyword));
        ASSERT_EQ(launcher->lstFile.current_index(), 1) << keyword;
        EXPECT_EQ(launcher->lstFile.text(1), "hymn.txt");
    }
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_IPS"));
    // The Tag counts here, not the selection: RUN passes "hymn" with SHOW_IPS although the list
    // shows no such file.
    launcher->cmdRun_Click();
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_IPS", "hymn"}));
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
    EXPECT_EQ(launcher->lstFile.current_index(), -1);  // a run ends the choice
}

// Folders are read elsewhere. Until a listing comes the list is empty and
// says it is reading; an earlier read that comes late never shows over a
// later choice; RUN meanwhile passes the Tags as they stand.
TEST_F(LauncherTest, ChoicesMadeWhileAFolderIsReadKeepTheRules) {
    tree.add("txt", "hymn.txt");
    tree.add("dn", "poem.dn");
    RecordingDriver driver(own.path());
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));

    // Does not settle, so the checks that follow see the list between the choice and its listing:
    // emptied at once, with a notice that says what is being read.
    ASSERT_NO_FATAL_FAILURE(choose_action_only("SHOW_DN"));
    EXPECT_TRUE(launcher->lstFile.reading());
    EXPECT_EQ(launcher->lstFile.count(), 0);
    EXPECT_EQ(launcher->lstFile.current_index(), -1);
    EXPECT_EQ(launcher->lstFile.notice(), "Reading c:\\LocalMiKTeX 2.6\\doc\\dn\u2026");
    ASSERT_TRUE(screen.wait_posted());  // the dn folder's listing, not shown yet
    // The dn listing is already posted when the second choice is made. This order forces the late
    // arrival every time instead of leaving it to thread timing.
    ASSERT_NO_FATAL_FAILURE(choose_action_only("TXT2HTML"));
    ASSERT_TRUE(screen.run_first_posted());                               // the dn folder's listing, alone
    EXPECT_NE(to_strings(launcher->lstFile.entries()), Args{"poem.dn"});  // never the earlier action's
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(launcher->lstAction.Tag, "TXT2HTML");
    EXPECT_EQ(launcher->lstFile.folder(), "c:\\LocalMiKTeX 2.6\\doc\\txt");
    EXPECT_EQ(to_strings(launcher->lstFile.entries()), Args{"hymn.txt"});
    EXPECT_EQ(launcher->lstFile.notice(), "");

    // RUN is clicked while dn is still being read. The action's Tag is already the new one and the
    // document's is still "hymn", so the driver gets that pair without waiting for the listing.
    ASSERT_NO_FATAL_FAILURE(choose_action_only("SHOW_DN"));
    launcher->cmdRun_Click();
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_DN", "hymn"}));
    // The run's reset must also hold after the pending listings have come: they fill the entries
    // but bring no choice back.
    ASSERT_NO_FATAL_FAILURE(settle());
    expect_start_up_state();
    EXPECT_EQ(to_strings(launcher->lstFile.entries()), Args{"poem.dn"});
}

// Sets the Tags directly, without a file of that name. Only an empty Tag counts as nothing chosen,
// so two blanks must pass the check and reach the driver as one untrimmed argument.
TEST_F(LauncherTest, ABaseNameOfBlanksCountsAsChosen) {
    RecordingDriver driver(own.path());
    launcher->lstAction.Tag = "SHOW_TXT";
    launcher->lstFile.Tag = "  ";
    launcher->cmdRun_Click();
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_TXT", "  "}));
    EXPECT_TRUE(screen.messages.empty());
}

// The fixture makes all the names first, then chooses the action anew for each, because every run
// clears the choice. It expects the name less its last four characters, so each name has to end in
// an extension as long as ".txt".
TEST_F(LauncherTest, HostileNamesReachTheDriverByteForByte) { expect_hostile_names_arrive("TXT2ROMAN"); }

TEST_F(LauncherTest, ADriverThatCannotStartIsReportedAndNothingIsReset) {
    TempDir empty_path;
    // PATH is pointed at an empty folder so that no other DORSHOW.BAT can be found there and
    // started in place of the failing one.
    const ScopedEnv path("PATH", empty_path.str().c_str());
    const fs::path driver = own / "DORSHOW.BAT";
    tree.add("tex", "plain.tex");
    for (const auto& c : driver_failure_cases(driver, own.str())) {
        SCOPED_TRACE(c.name);
        // Clears what the case before put in the driver's place, which remove_all does whether it
        // is a file or a folder.
        fs::remove_all(driver);
        c.make();
        screen.messages.clear();
        ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TEX"));
        ASSERT_NO_FATAL_FAILURE(choose_file("plain.tex"));

        launcher->cmdRun_Click();

        const Message expected{kTitle, "DORSHOW.BAT could not be started: " + c.reason + "."};
        EXPECT_EQ(screen.messages, std::vector<Message>{expected});
        // After a failed start both the Tags and the selected lines stay, unlike after a run, so
        // the user can try again without choosing anew.
        EXPECT_EQ(launcher->lstAction.Tag, "SHOW_TEX");
        EXPECT_EQ(launcher->lstFile.Tag, "plain");
        EXPECT_EQ(launcher->lstAction.text(launcher->lstAction.current_index()), "SHOW_TEX");
        EXPECT_EQ(launcher->lstFile.text(launcher->lstFile.current_index()), "plain.tex");
    }
}

TEST_F(LauncherTest, TheDriverInTheOwnFolderComesFirst) {
    TempDir on_path;
    // The second folder goes in front of the existing PATH, so its driver is the first one that a
    // search along PATH meets.
    const std::string path = on_path.str() + kPathSeparator + std::getenv("PATH");
    const ScopedEnv path_env("PATH", path.c_str());
    // Four drivers stand ready, each with its own record, so the test can tell which one ran.
    // Those in the start folder and in the documents' folder are there to show that neither place
    // is searched.
    RecordingDriver mine(own.path()), elsewhere(on_path.path()), in_start(start.path()),
        in_documents(tree.folder("txt"));
    tree.add("txt", "hymn.txt");
    ASSERT_NO_FATAL_FAILURE(choose_action("TXT2GUJ"));
    ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));
    launcher->cmdRun_Click();
    EXPECT_EQ(mine.take_args(), (Args{"TXT2GUJ", "hymn"}));

    // On Windows a batch file that cmd still reads is removed only once cmd
    // lets go of it; until then it is still found.
    fs::remove(mine.script());
    ASSERT_TRUE(wait_until([&] { return !fs::exists(mine.script()); }, std::chrono::seconds(10)));
    ASSERT_NO_FATAL_FAILURE(choose_action("TXT2GUJ"));
    ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));
    // With the launcher's own driver gone, the one on PATH takes its place.
    launcher->cmdRun_Click();
    EXPECT_EQ(elsewhere.take_args(), (Args{"TXT2GUJ", "hymn"}));
    EXPECT_FALSE(in_start.recorded());
    EXPECT_FALSE(in_documents.recorded());
}

// The list and RUN never disagree: a chosen document that leaves its folder
// is no longer chosen, nor passed; one that goes with its folder is chosen
// again when the folder comes back with it, and dropped when it comes back
// without it.
TEST_F(LauncherTest, AChosenDocumentThatGoesIsNeitherShownNorPassed) {
    RecordingDriver driver(own.path());
    const fs::path folder = tree.folder("txt");
    const fs::path away = folder.parent_path() / "txt.away";
    const std::string line = "DORSHOW.BAT SHOW_TXT \"hymn\"";
    // The difference is whether the folder can still be read. If it can and the file is missing,
    // the choice is dropped for good, even when a file of that name returns. If the folder itself
    // is missing, the choice is kept aside and decided when the folder comes back.
    const struct {
        const char* name;
        std::function<void()> go;
        std::string while_gone;  // RUN's description
        std::function<void()> back;
        bool chosen_again;
    } cases[] = {
        {"removed", [&] { fs::remove(folder / "hymn.txt"); }, std::string(kChooseFirst),
         [&] { tree.add("txt", "hymn.txt"); }, false},
        {"its folder renamed away and back", [&] { fs::rename(folder, away); }, std::string(kChosenDocumentGone),
         [&] { fs::rename(away, folder); }, true},
        {"its folder removed, and made again without it", [&] { fs::remove_all(folder); },
         std::string(kChosenDocumentGone), [&] { fs::create_directory(folder); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases before may have left the folder changed, so it and both files are made again.
        // The file a.txt keeps the folder from being empty once hymn.txt is removed.
        fs::create_directories(folder);
        tree.add("txt", "a.txt");
        tree.add("txt", "hymn.txt");
        ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
        ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));
        EXPECT_EQ(launcher->run_description(), line);
        c.go();
        // Reading twice shows that the state is stable: a second look at a missing folder must not
        // forget the document that is waiting for it.
        for (int reread = 0; reread < 2; ++reread) {
            reread_keeping_choice(launcher->lstFile);
            EXPECT_EQ(launcher->lstFile.current_index(), -1);
            EXPECT_EQ(launcher->lstFile.Tag, "");
            EXPECT_EQ(launcher->run_description(), c.while_gone);
        }
        screen.messages.clear();
        launcher->cmdRun_Click();
        // The document's Tag is empty while it is gone, so RUN refuses as if none had been chosen,
        // even where its description says that the chosen one is gone.
        EXPECT_EQ(screen.messages, (std::vector<Message>{{kTitle, std::string(kChooseBothMessage)}}));
        c.back();
        reread_keeping_choice(launcher->lstFile);
        // With nothing chosen the index is -1, and the text asked for at -1 is expected to be
        // empty.
        EXPECT_EQ(launcher->lstFile.text(launcher->lstFile.current_index()), c.chosen_again ? "hymn.txt" : "");
        EXPECT_EQ(launcher->lstFile.Tag, c.chosen_again ? "hymn" : "");
        EXPECT_EQ(launcher->run_description(), c.chosen_again ? line : std::string(kChooseFirst));
        if (c.chosen_again) {
            // A choice that was brought back must work like a fresh one, so it is also run, not
            // just shown.
            launcher->cmdRun_Click();
            EXPECT_EQ(driver.take_args(), (Args{"SHOW_TXT", "hymn"}));
        }
    }
    // A document chosen under one action is still passed under another.
    tree.add("txt", "a.txt");
    // TXT2HTML reads the same folder as SHOW_TXT, so the rule against passing missing documents
    // must not drop a choice merely because the action changed.
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(choose_file("a.txt"));
    ASSERT_NO_FATAL_FAILURE(choose_action("TXT2HTML"));
    EXPECT_EQ(launcher->run_description(), "DORSHOW.BAT TXT2HTML \"a\"");
    launcher->cmdRun_Click();
    EXPECT_EQ(driver.take_args(), (Args{"TXT2HTML", "a"}));
}

// The driver and the help are found through the working folder; when the
// own folder cannot be it, the user is told once where they are looked for.
TEST_F(LauncherTest, AnOwnFolderThatCannotBeEnteredIsToldOnce) {
    // Declared before the launcher that reports to it, so it is destroyed after it. The fixture's
    // own screen stays apart and must remain empty.
    RecordingScreen other;
    const std::string missing = utf8(own / "gone");
    Launcher elsewhere(other, missing);
    elsewhere.Form_Load();
    // The folder still cannot be entered on the second load, so a launcher that did not remember
    // having told the user would show a second message.
    elsewhere.Form_Load();
    ASSERT_EQ(other.messages.size(), 1u);
    const std::string& text = other.messages[0].text;
    // rfind with position 0 matches only at the very beginning, so this tests a prefix. The reason
    // between prefix and ending differs between systems and is left unchecked.
    EXPECT_EQ(text.rfind("Doravel's own folder " + missing + " could not be made the working folder: ", 0), 0u) << text;
    // The fixture's launcher had already made its own folder the working folder, and the failed
    // change leaves the process there, so that is the folder the message must name.
    const std::string end = ". DORSHOW.BAT and the help are looked for in " + own.str() + " instead.";
    // The min keeps the subtraction from wrapping round when the message is shorter than the
    // expected ending; the comparison then simply fails and prints the text.
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), end.size())), end) << text;
    EXPECT_TRUE(screen.messages.empty());
}

TEST_F(LauncherTest, DeleteTableOfContentsTellsWhatHappened) {
    const fs::path tmp = tree.drive_c() / "tmp";
    tree.add("dn", "poem.dn");
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_DN"));
    ASSERT_NO_FATAL_FAILURE(choose_file("poem.dn"));
    for (const auto& c : table_of_contents_cases()) {
        SCOPED_TRACE(c.name);
        // Each case starts without the tmp folder and builds what it needs, so a file left by one
        // case cannot decide the next.
        fs::remove_all(tmp);
        c.make(tmp);
        screen.messages.clear();
        launcher->cmdDelete_Click();
        const Message expected{kTitle, c.message};
        EXPECT_EQ(screen.messages, std::vector<Message>{expected});
        // Asks only about a regular file: whatever the case, none may be left under that name,
        // while something else there may stay.
        EXPECT_FALSE(fs::is_regular_file(tmp / "out.toc"));
        // The choice made before the loop must outlast every click, whether or not there was a
        // file to delete.
        EXPECT_EQ(launcher->lstAction.Tag, "SHOW_DN");
        EXPECT_EQ(launcher->lstFile.Tag, "poem");
    }
}

TEST_F(LauncherTest, HelpAsksForTheHelpFileAndKeepsTheChoice) {
    tree.add("dn", "poem.dn");
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_DN"));
    ASSERT_NO_FATAL_FAILURE(choose_file("poem.dn"));
    launcher->HH_DISPLAY_Click();
    // The screen is handed the bare file name, without a folder, so finding the file depends on
    // the working folder being the launcher's own.
    EXPECT_EQ(screen.help_files, std::vector<std::string>{"doravel.chm"});
    EXPECT_EQ(launcher->lstAction.Tag, "SHOW_DN");
    EXPECT_EQ(launcher->lstFile.Tag, "poem");
    EXPECT_TRUE(screen.messages.empty());
}

}  // namespace
}  // namespace doravel
