#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launcher/launcher.hpp"
#include "platform/platform.hpp"
#include "launcher_fixture.hpp"
#include "support.hpp"

namespace doravel {
namespace {

using namespace doravel::test;
using Args = std::vector<std::string>;

const std::vector<std::string> kTwelveKeywords{"SHOW_DN",  "SHOW_IPS",    "SHOW_ITX", "SHOW_LATEX",
                                               "SHOW_TEX", "SHOW_MyPICS", "SHOW_TXT", "TXT2HTML",
                                               "TXT2BENGALI", "TXT2GUJ",  "TXT2ROMAN", "TXT2TAMIL"};
const Message kRefusal{"Doravel 1.1", "You must select an Action and a File to work on."};

class LauncherTest : public LauncherFixture {
protected:
    void expect_start_up_state() {
        EXPECT_EQ(launcher->lstAction.items().to_strings(), kTwelveKeywords);
        EXPECT_EQ(launcher->lstAction.current_index(), -1);
        EXPECT_EQ(launcher->lstAction.Tag, "");
        EXPECT_EQ(launcher->lstFile.Tag, "");
        EXPECT_EQ(launcher->lstFile.current_index(), -1);
        EXPECT_EQ(platform::working_folder(), own.path().string());
    }
};

TEST_F(LauncherTest, StartsWithTheTwelveActionsAndTheStartFolder) {
    expect_start_up_state();
    EXPECT_EQ(launcher->lstFile.folder(), start.path().string());
    EXPECT_EQ(launcher->lstFile.entries().to_strings(), Args{"started-here.txt"});
    EXPECT_TRUE(screen.messages.empty());
}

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
    for (const auto& row : rows) {
        tree.add(row.subfolder, row.listed);
        tree.add(row.subfolder, row.not_listed);
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keyword);
        choose_action(row.keyword);
        EXPECT_EQ(launcher->lstAction.Tag, row.keyword);
        EXPECT_EQ(launcher->lstFile.folder(), row.folder);
        EXPECT_EQ(launcher->lstFile.pattern(), row.pattern);
        EXPECT_EQ(launcher->lstFile.entries().to_strings(), Args{row.listed});
        EXPECT_EQ(launcher->lstFile.state(), ListingState::listed);
    }
}

TEST_F(LauncherTest, ListsBothLetterCasesInDocumentOrder) {
    for (const char* name : {"poem.dn", "POEM.DN", "chapter10.dn", "chapter2.dn", ".hidden.dn", "poem.dnx"})
        tree.add("dn", name);
    choose_action("SHOW_DN");
    EXPECT_EQ(launcher->lstFile.entries().to_strings(), (Args{"chapter2.dn", "chapter10.dn", "POEM.DN", "poem.dn"}));
}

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
        {"SHOW_TXT", "txt", "caf\xe9.txt", "caf\xe9"},  // not UTF-8
    };
    for (const auto& c : cases) {
        tree.add(c.subfolder, c.file);
        choose_action(c.keyword);
        choose_file(c.file);
        EXPECT_EQ(launcher->lstFile.Tag, c.base);
    }
}

TEST_F(LauncherTest, TellsWhyAFolderShowsNothing) {
    fs::remove(tree.folder("ips"));
    fs::remove(tree.folder("itx"));
    write_file(tree.folder("itx"), "a file where the folder should be");
    const std::string prefix = std::getenv("WINEPREFIX");
    const std::string mapped = prefix + "/dosdevices/c:/LocalMiKTeX 2.6/doc/";
    const struct {
        const char* keyword;
        ListingState state;
        std::string notice;
        std::string mapped;
    } cases[] = {
        {"SHOW_IPS", ListingState::not_found,
         "The folder c:\\LocalMiKTeX 2.6\\doc\\ips does not exist.", mapped + "ips"},
        {"SHOW_ITX", ListingState::not_a_folder, "c:\\LocalMiKTeX 2.6\\doc\\itx is not a folder.", mapped + "itx"},
        {"SHOW_DN", ListingState::no_match, "No documents match *.DN in c:\\LocalMiKTeX 2.6\\doc\\dn.", mapped + "dn"},
    };
    for (const auto& c : cases) {
        choose_action(c.keyword);
        EXPECT_EQ(launcher->lstFile.state(), c.state) << c.keyword;
        EXPECT_EQ(launcher->lstFile.notice(), c.notice);
        EXPECT_EQ(launcher->lstFile.mapped_folder(), c.mapped);
        EXPECT_EQ(launcher->lstFile.count(), 0);
        EXPECT_EQ(launcher->lstAction.Tag, c.keyword);
    }
    EXPECT_TRUE(screen.messages.empty());
}

TEST_F(LauncherTest, TellsWhenAFolderCannotBeRead) {
    tree.add("txt", "hymn.txt");
    fs::permissions(tree.folder("txt"), fs::perms::none);
    const std::string notice = as_ordinary_user([&] {
        FileListBox list;
        list.set_folder("c:\\LocalMiKTeX 2.6\\doc\\txt");
        list.refresh();
        return list.state() == ListingState::cannot_read && list.count() == 0 ? list.notice() : std::string("listed");
    });
    EXPECT_EQ(notice, std::string("The folder c:\\LocalMiKTeX 2.6\\doc\\txt cannot be read: Permission denied."))
        << notice;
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
        SetUp();
        if (c.choose_document) choose_file("started-here.txt");  // from the start folder's listing
        if (c.choose_action) choose_action("SHOW_DN");
        const Args entries_before = launcher->lstFile.entries().to_strings();
        const int action_before = launcher->lstAction.current_index();
        const std::string action_tag = launcher->lstAction.Tag, file_tag = launcher->lstFile.Tag;
        screen.messages.clear();

        launcher->cmdRun_Click();

        EXPECT_EQ(screen.messages, std::vector<Message>{kRefusal});
        EXPECT_EQ(launcher->lstAction.Tag, action_tag);
        EXPECT_EQ(launcher->lstFile.Tag, file_tag);
        EXPECT_EQ(launcher->lstAction.current_index(), action_before);
        EXPECT_EQ(launcher->lstAction.items().to_strings(), kTwelveKeywords);
        EXPECT_EQ(launcher->lstFile.entries().to_strings(), entries_before);
    }
    EXPECT_FALSE(driver.recorded());
}

TEST_F(LauncherTest, RunStartsTheDriverAndResets) {
    tree.add("dn", "poem.dn");
    tree.add("dn", "later.dn");
    RecordingDriver driver(own.path());
    choose_action("SHOW_DN");
    choose_file("poem.dn");
    fs::remove(tree.folder("dn") / "later.dn");
    tree.add("dn", "new.dn");

    launcher->cmdRun_Click();

    EXPECT_EQ(driver.take_args(), (Args{"SHOW_DN", "poem"}));
    EXPECT_TRUE(screen.messages.empty());
    expect_start_up_state();
    EXPECT_EQ(launcher->lstFile.folder(), "c:\\LocalMiKTeX 2.6\\doc\\dn");
    EXPECT_EQ(launcher->lstFile.pattern(), "*.DN");
    EXPECT_EQ(launcher->lstFile.entries().to_strings(), (Args{"new.dn", "poem.dn"}));  // read again

    launcher->cmdRun_Click();
    EXPECT_EQ(screen.messages, std::vector<Message>{kRefusal});
    EXPECT_FALSE(driver.recorded());
}

TEST_F(LauncherTest, ManyRunsKeepTwelveActions) {
    tree.add("txt", "hymn.txt");
    RecordingDriver driver(own.path());
    for (int run = 0; run < 5; ++run) {
        choose_action("TXT2HTML");
        choose_file("hymn.txt");
        launcher->cmdRun_Click();
        EXPECT_EQ(driver.take_args(), (Args{"TXT2HTML", "hymn"}));
        expect_start_up_state();
    }
}

TEST_F(LauncherTest, SwitchingActionsKeepsTheChosenDocument) {
    tree.add("txt", "hymn.txt");
    RecordingDriver driver(own.path());
    choose_action("SHOW_TXT");
    choose_file("hymn.txt");
    choose_action("SHOW_IPS");
    EXPECT_EQ(launcher->lstFile.Tag, "hymn");
    launcher->cmdRun_Click();
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_IPS", "hymn"}));
}

TEST_F(LauncherTest, TagsOfBlanksCountAsChosen) {
    RecordingDriver driver(own.path());
    launcher->lstAction.Tag = " ";
    launcher->lstFile.Tag = "  ";
    launcher->cmdRun_Click();
    EXPECT_EQ(driver.take_args(), (Args{" ", "  "}));
    EXPECT_TRUE(screen.messages.empty());
}

TEST_F(LauncherTest, HostileNamesReachTheDriverByteForByte) {
    RecordingDriver driver(own.path());
    const std::string names[] = {
        "$(touch pwned).txt", "`touch pwned`.txt", "a;b.txt", "a\"b.txt", "50%PATH%.txt", "back\\slash.txt",
        "-rf.txt", "new\nline.txt", "\xff.txt", "a && touch pwned || b.txt", std::string(251, 'n') + ".txt",
    };
    for (const std::string& name : names) tree.add("txt", name);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        choose_action("TXT2ROMAN");
        choose_file(name);
        launcher->cmdRun_Click();
        EXPECT_EQ(driver.take_args(), (Args{"TXT2ROMAN", name.substr(0, name.size() - 4)}));
    }
    EXPECT_TRUE(screen.messages.empty());
    for (const fs::path& folder : {own.path(), start.path(), tree.folder("txt")})
        EXPECT_FALSE(fs::exists(folder / "pwned")) << folder;
}

TEST_F(LauncherTest, TheDriverRunsOnItsOwn) {
    TempDir probe;
    const ScopedEnv probe_env("DORAVEL_PROBE_DIR", probe.path().c_str());
    ASSERT_EQ(::mkfifo((probe / "fifo").c_str(), 0600), 0);
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), own / "DORSHOW.BAT");
    tree.add("txt", "hymn.txt");
    const int stray = ::dup(STDOUT_FILENO);  // inheritable, and still not to be inherited
    ASSERT_GE(stray, 3);

    choose_action("SHOW_TXT");
    choose_file("hymn.txt");
    launcher->cmdRun_Click();  // returns while the driver waits on the FIFO

    EXPECT_TRUE(screen.messages.empty());
    EXPECT_FALSE(fs::exists(probe / "probe"));
    const int fifo = ::open((probe / "fifo").c_str(), O_WRONLY);
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(::write(fifo, "go", 1), 1);
    ::close(fifo);
    ::close(stray);

    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(probe / "probe") && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string report = read_file(probe / "probe");
    EXPECT_NE(report.find("fds=0,1,2\n"), std::string::npos) << report;
    EXPECT_NE(report.find("stdin=/dev/null\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("sid=" + std::to_string(::getsid(0)) + "\n"), std::string::npos) << report;
    const auto pid = report.substr(4, report.find('\n') - 4);
    EXPECT_NE(report.find("\nsid=" + pid + "\n"), std::string::npos) << report;  // it leads its session
    EXPECT_NE(report.find("arg=SHOW_TXT\narg=hymn\n"), std::string::npos) << report;
    EXPECT_EQ(zombie_children(), std::vector<int>{});  // once it has ended, nothing is left of it
}

// A launcher started with its standard output and error closed still hands
// the driver open ones, so that no file the driver opens becomes its output.
TEST_F(LauncherTest, TheDriverHasStandardStreamsWhenTheLauncherHasNone) {
    TempDir probe;
    const ScopedEnv probe_env("DORAVEL_PROBE_DIR", probe.path().c_str());
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), own / "DORSHOW.BAT");
    tree.add("txt", "hymn.txt");
    choose_action("SHOW_TXT");
    choose_file("hymn.txt");

    std::fflush(nullptr);
    const int saved_out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 10);
    const int saved_err = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 10);
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
    launcher->cmdRun_Click();
    ::dup2(saved_out, STDOUT_FILENO);
    ::dup2(saved_err, STDERR_FILENO);
    ::close(saved_out);
    ::close(saved_err);

    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(probe / "probe") && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string report = read_file(probe / "probe");
    EXPECT_TRUE(screen.messages.empty());
    EXPECT_NE(report.find("fds=0,1,2\n"), std::string::npos) << report;
    EXPECT_NE(report.find("stdout=/dev/null\nstderr=/dev/null\n"), std::string::npos) << report;
}

TEST_F(LauncherTest, ADriverThatCannotStartIsReportedAndNothingIsReset) {
    TempDir empty_path;
    const ScopedEnv path("PATH", empty_path.path().c_str());
    const std::string driver = (own / "DORSHOW.BAT").string();
    const struct {
        const char* name;
        std::function<void()> make;
        std::string reason;
    } cases[] = {
        {"missing", [] {}, "it was found neither in " + own.path().string() + " nor on PATH"},
        {"not executable", [&] { write_file(driver, "#!/bin/sh\n", fs::perms(0644)); },
         driver + ": Permission denied"},
        {"a script without #!", [&] { write_file(driver, "echo hello\n", fs::perms(0755)); },
         driver + ": Exec format error (a script needs a #! line)"},
        {"a folder", [&] { fs::create_directory(driver); }, driver + " is not a file"},
        {"a link to nowhere", [&] { fs::create_symlink("no-such-driver", driver); },
         driver + " is a link to no-such-driver, which does not exist"},
    };
    tree.add("tex", "plain.tex");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(driver);
        c.make();
        screen.messages.clear();
        choose_action("SHOW_TEX");
        choose_file("plain.tex");

        launcher->cmdRun_Click();

        const Message expected{"Doravel 1.1", "DORSHOW.BAT could not be started: " + c.reason + "."};
        EXPECT_EQ(screen.messages, std::vector<Message>{expected});
        EXPECT_EQ(launcher->lstAction.Tag, "SHOW_TEX");
        EXPECT_EQ(launcher->lstFile.Tag, "plain");
        EXPECT_EQ(launcher->lstAction.text(launcher->lstAction.current_index()), "SHOW_TEX");
        EXPECT_EQ(launcher->lstFile.text(launcher->lstFile.current_index()), "plain.tex");
    }
}

TEST_F(LauncherTest, ABrokenLinkInTheOwnFolderIsReportedNotPassedOver) {
    TempDir on_path;
    const ScopedEnv path("PATH", on_path.path().c_str());
    RecordingDriver elsewhere(on_path.path());
    fs::create_symlink(own / "gone" / "DORSHOW.BAT", own / "DORSHOW.BAT");
    tree.add("txt", "hymn.txt");
    choose_action("SHOW_TXT");
    choose_file("hymn.txt");
    launcher->cmdRun_Click();
    const std::string link = (own / "DORSHOW.BAT").string();
    EXPECT_EQ(screen.messages, (std::vector<Message>{{"Doravel 1.1", "DORSHOW.BAT could not be started: " + link +
                                                                         " is a link to " + (own / "gone").string() +
                                                                         "/DORSHOW.BAT, which does not exist."}}));
    EXPECT_FALSE(elsewhere.recorded());
    EXPECT_EQ(launcher->lstFile.Tag, "hymn");
}

TEST_F(LauncherTest, ADriverOnANoexecFileSystemIsReportedAsSuch) {
    tree.add("txt", "hymn.txt");
    choose_action("SHOW_TXT");
    choose_file("hymn.txt");
    const auto message = with_noexec_folder(own.path(), [&] {
        write_file(own / "DORSHOW.BAT", "#!/bin/sh\n", fs::perms(0755));
        launcher->cmdRun_Click();
        return screen.messages.size() == 1 ? screen.messages[0].text : std::string("no single message");
    });
    if (!message) GTEST_SKIP() << "mounting a noexec file system needs root";
    EXPECT_EQ(*message, "DORSHOW.BAT could not be started: " + (own / "DORSHOW.BAT").string() +
                            ": the file system it is on does not allow running programs (it is mounted noexec).");
}

TEST_F(LauncherTest, TheDriverInTheOwnFolderComesFirst) {
    TempDir on_path;
    const std::string path = on_path.path().string() + ":" + std::getenv("PATH");
    const ScopedEnv path_env("PATH", path.c_str());
    RecordingDriver mine(own.path()), elsewhere(on_path.path()), in_start(start.path()),
        in_documents(tree.folder("txt"));
    tree.add("txt", "hymn.txt");
    choose_action("TXT2GUJ");
    choose_file("hymn.txt");
    launcher->cmdRun_Click();
    EXPECT_EQ(mine.take_args(), (Args{"TXT2GUJ", "hymn"}));

    fs::remove(mine.script());
    choose_action("TXT2GUJ");
    choose_file("hymn.txt");
    launcher->cmdRun_Click();
    EXPECT_EQ(elsewhere.take_args(), (Args{"TXT2GUJ", "hymn"}));
    EXPECT_FALSE(in_start.recorded());
    EXPECT_FALSE(in_documents.recorded());
}

TEST_F(LauncherTest, DeleteTableOfContentsTellsWhatHappened) {
    const fs::path tmp = tree.drive_c() / "tmp";
    tree.add("dn", "poem.dn");
    choose_action("SHOW_DN");
    choose_file("poem.dn");
    for (const auto& c : table_of_contents_cases()) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tmp);
        c.make(tmp);
        screen.messages.clear();
        launcher->cmdDelete_Click();
        const Message expected{"Doravel 1.1", c.message};
        EXPECT_EQ(screen.messages, std::vector<Message>{expected});
        EXPECT_FALSE(fs::is_regular_file(tmp / "out.toc"));
        EXPECT_EQ(launcher->lstAction.Tag, "SHOW_DN");
        EXPECT_EQ(launcher->lstFile.Tag, "poem");
    }
}

TEST_F(LauncherTest, HelpAsksForTheHelpFileAndKeepsTheChoice) {
    tree.add("dn", "poem.dn");
    choose_action("SHOW_DN");
    choose_file("poem.dn");
    launcher->HH_DISPLAY_Click();
    EXPECT_EQ(screen.help_files, std::vector<std::string>{"doravel.chm"});
    EXPECT_EQ(launcher->lstAction.Tag, "SHOW_DN");
    EXPECT_EQ(launcher->lstFile.Tag, "poem");
    EXPECT_TRUE(screen.messages.empty());
}

}  // namespace
}  // namespace doravel
