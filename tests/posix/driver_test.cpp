// How the driver is started on a POSIX system: its session, descriptors and
// signals, and each way it can fail to start.
#include <gtest/gtest.h>

#include <sstream>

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
#include "posix_support.hpp"

namespace doravel {
namespace {

using namespace doravel::test;
using Args = std::vector<std::string>;

using PosixDriver = LauncherFixture;

// This test program as DORSHOW.BAT in `folder`: it reports what it was given
// and what it inherited (main.cpp).
struct ProbeDriver {
    explicit ProbeDriver(const fs::path& folder) {
        fs::create_symlink(fs::read_symlink("/proc/self/exe"), folder / "DORSHOW.BAT");
    }
    // The report, once written (10 seconds at the most).
    std::string report() const {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(dir / "probe") && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return read_file(dir / "probe");
    }
    TempDir dir;
    ScopedEnv env{"DORAVEL_PROBE_DIR", dir.path().c_str()};
};

TEST_F(PosixDriver, ANameThatIsNotUtf8KeepsItsBytes) {
    RecordingDriver driver(own.path());
    tree.add("txt", "caf\xe9.txt");
    choose_action("SHOW_TXT");
    choose_file("caf\xe9.txt");
    EXPECT_EQ(launcher->lstFile.Tag, "caf\xe9");
    launcher->cmdRun_Click();
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_TXT", "caf\xe9"}));
}

// An action is passed unquoted, which only a system that starts the driver
// without a command interpreter can do for one that is not a keyword.
TEST_F(PosixDriver, TagsOfBlanksCountAsChosen) {
    RecordingDriver driver(own.path());
    launcher->lstAction.Tag = " ";
    launcher->lstFile.Tag = "  ";
    launcher->cmdRun_Click();
    EXPECT_EQ(driver.take_args(), (Args{" ", "  "}));
    EXPECT_TRUE(screen.messages.empty());
}

// A terminal that does the worst with its words: it runs them as one shell
// command, as some terminals do with what follows -e. It notes that it ran.
class TerminalTest : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        write_file(terminals / "x-terminal-emulator",
                   "#!/bin/sh\necho \"$@\" >> '" + (terminals / "used").string() +
                       "'\n[ \"$1\" = -e ] && shift\nexec sh -c \"$*\"\n",
                   fs::perms(0755));
    }
    std::vector<std::string> terminal_calls() {
        std::vector<std::string> calls;
        std::string line;
        std::istringstream lines(read_file(terminals / "used"));
        while (std::getline(lines, line)) calls.push_back(line);
        return calls;
    }
    TempDir terminals;
    TempDir runtime;
    ScopedEnv path{"PATH", (terminals.str() + ":/usr/bin:/bin").c_str()};
    ScopedEnv display{"DISPLAY", ":99"};
    ScopedEnv runtime_dir{"XDG_RUNTIME_DIR", runtime.str().c_str()};
    ScopedEnv setting{"DORAVEL_TERMINAL", nullptr};
};

TEST_F(TerminalTest, HostileNamesReachTheDriverThroughATerminalThatRunsItsWords) {
    expect_hostile_names_arrive("TXT2TAMIL");
    const auto calls = terminal_calls();
    EXPECT_EQ(calls.size(), hostile_names().size());
    // The terminal was given only Doravel's own words.
    for (const std::string& call : calls) {
        EXPECT_EQ(call.rfind("-e " + runtime.str() + "/doravel-run-", 0), 0u) << call;
        EXPECT_EQ(call.find("TXT2TAMIL"), std::string::npos) << call;
    }
    EXPECT_FALSE(fs::exists(terminals / "pwned"));
    // Nothing of the hand-off is left once the drivers have started.
    zombie_children();
    EXPECT_TRUE(fs::is_empty(runtime.path()));
}

TEST_F(TerminalTest, TheSettingChoosesTheTerminalOrNone) {
    RecordingDriver driver(own.path());
    tree.add("txt", "hymn.txt");
    const std::string terminal = (terminals / "x-terminal-emulator").string();
    const struct {
        const char* setting;
        const char* display;
        std::size_t calls;
    } cases[] = {
        {"none", ":99", 0},              // asked for no window
        {nullptr, nullptr, 0},           // no desktop
        {terminal.c_str(), nullptr, 1},  // named, so used even so
        {nullptr, ":99", 1},             // found on PATH
    };
    std::size_t calls = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting != nullptr ? c.setting : "(unset)");
        const ScopedEnv chosen("DORAVEL_TERMINAL", c.setting);
        const ScopedEnv desktop("DISPLAY", c.display);
        choose_action("SHOW_TXT");
        choose_file("hymn.txt");
        launcher->cmdRun_Click();
        EXPECT_EQ(driver.take_args(), (Args{"SHOW_TXT", "hymn"}));
        calls += c.calls;
        EXPECT_EQ(terminal_calls().size(), calls);
    }
}

TEST_F(TerminalTest, ADriverThatCannotStartIsReportedBeforeATerminalOpens) {
    const std::string driver = (own / "DORSHOW.BAT").string();
    const struct {
        const char* name;
        std::string content;
        fs::perms perms;
        std::string reason;
    } cases[] = {
        {"not executable", "#!/bin/sh\n", fs::perms(0644), driver + ": Permission denied"},
        {"a script without #!", "echo hello\n", fs::perms(0755), driver + ": Exec format error (a script needs a #! line)"},
    };
    tree.add("txt", "hymn.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(driver, c.content, c.perms);
        screen.messages.clear();
        choose_action("SHOW_TXT");
        choose_file("hymn.txt");
        launcher->cmdRun_Click();
        EXPECT_EQ(screen.messages,
                  (std::vector<Message>{{"Doravel 1.1", "DORSHOW.BAT could not be started: " + c.reason + "."}}));
        EXPECT_EQ(launcher->lstFile.Tag, "hymn");
    }
    EXPECT_TRUE(terminal_calls().empty());
}

// The real xterm, on the display that xterm_test.sh makes for it.
TEST_F(PosixDriver, HostileNamesReachTheDriverThroughXterm) {
    const char* display = std::getenv("DORAVEL_XTERM_DISPLAY");
    if (display == nullptr) GTEST_SKIP() << "run by xterm_test.sh, on a display of its own";
    const ScopedEnv desktop("DISPLAY", display);
    const ScopedEnv terminal("DORAVEL_TERMINAL", "xterm");
    expect_hostile_names_arrive("TXT2HTML");
}

// Both letter cases: only a case-sensitive file system can hold both.
TEST_F(PosixDriver, ListsBothLetterCasesInDocumentOrder) {
    for (const char* name : {"poem.dn", "POEM.DN", "chapter10.dn", "chapter2.dn", ".hidden.dn", "poem.dnx"})
        tree.add("dn", name);
    choose_action("SHOW_DN");
    EXPECT_EQ(launcher->lstFile.entries().to_strings(), (Args{"chapter2.dn", "chapter10.dn", "POEM.DN", "poem.dn"}));
}

TEST_F(PosixDriver, TellsWhenAFolderCannotBeRead) {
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

TEST_F(PosixDriver, TheDriverRunsOnItsOwn) {
    const ProbeDriver probe(own.path());
    ASSERT_EQ(::mkfifo((probe.dir / "fifo").c_str(), 0600), 0);
    tree.add("txt", "hymn.txt");
    const int stray = ::dup(STDOUT_FILENO);  // inheritable, and still not to be inherited
    ASSERT_GE(stray, 3);

    choose_action("SHOW_TXT");
    choose_file("hymn.txt");
    launcher->cmdRun_Click();  // returns while the driver waits on the FIFO

    EXPECT_TRUE(screen.messages.empty());
    EXPECT_FALSE(fs::exists(probe.dir / "probe"));
    const int fifo = ::open((probe.dir / "fifo").c_str(), O_WRONLY);
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(::write(fifo, "go", 1), 1);
    ::close(fifo);
    ::close(stray);

    const std::string report = probe.report();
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
TEST_F(PosixDriver, TheDriverHasStandardStreamsWhenTheLauncherHasNone) {
    const ProbeDriver probe(own.path());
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

    const std::string report = probe.report();
    EXPECT_TRUE(screen.messages.empty());
    EXPECT_NE(report.find("fds=0,1,2\n"), std::string::npos) << report;
    EXPECT_NE(report.find("stdout=/dev/null\nstderr=/dev/null\n"), std::string::npos) << report;
}

TEST_F(PosixDriver, ABrokenLinkInTheOwnFolderIsReportedNotPassedOver) {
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

TEST_F(PosixDriver, ADriverOnANoexecFileSystemIsReportedAsSuch) {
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

}  // namespace
}  // namespace doravel
