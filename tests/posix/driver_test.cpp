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

#include <csignal>
#include <functional>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launcher/driver_command.hpp"
#include "launcher/launcher.hpp"
#include "launcher_fixture.hpp"
#include "list_helpers.hpp"
#include "platform/platform.hpp"
#include "platform/posix/handoff.hpp"
#include "posix_support.hpp"

extern char** environ;

namespace doravel {
namespace {

using namespace doravel::test;
using namespace std::chrono_literals;
using Args = std::vector<std::string>;

using PosixDriver = LauncherFixture;

// Runs `words` with no input and its errors into `errors`, and gives its wait
// status; one that has not ended within 20 seconds is killed.
int run_quietly(const std::vector<std::string>& words, const char* errors) {
    std::vector<char*> argv;
    for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors, O_WRONLY | O_CREAT, 0600);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    if (error != 0) return status;
    if (!wait_until([&] { return ::waitpid(pid, &status, WNOHANG) != 0; }, std::chrono::seconds(20))) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    return status;
}

// This test program as DORSHOW.BAT in `folder`: it reports what it was given
// and what it inherited (main.cpp).
struct ProbeDriver {
    explicit ProbeDriver(const fs::path& folder) {
        fs::create_symlink(fs::read_symlink("/proc/self/exe"), folder / "DORSHOW.BAT");
    }
    // The report, once written (10 seconds at the most).
    std::string report() const {
        (void)wait_until([&] { return fs::exists(dir / "probe"); }, std::chrono::seconds(10));
        return read_file(dir / "probe");
    }
    TempDir dir;
    ScopedEnv env{"DORAVEL_PROBE_DIR", dir.path().c_str()};
};

TEST_F(PosixDriver, ANameThatIsNotUtf8KeepsItsBytes) {
    RecordingDriver driver(own.path());
    tree.add("txt", "caf\xe9.txt");
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(choose_file("caf\xe9.txt"));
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

// Each way terminals take what follows -e: the driver runs exactly, whatever
// the name, and the terminal is given one word of Doravel's own.
TEST_F(TerminalTest, HostileNamesReachTheDriverThroughEachKindOfTerminal) {
    const std::string log = "echo \"$@\" >> '" + (terminals / "used").string() + "'\n";
    const struct {
        const char* name;
        std::string script;  // after "#!/bin/sh" and the log of its words
    } cases[] = {
        {"joins its words into one command for sh -c", "[ \"$1\" = -e ] && shift\nexec sh -c \"$*\"\n"},
        {"takes one word after -e, as one command string, and nothing more",
         "[ \"$#\" -eq 2 ] && [ \"$1\" = -e ] || exit 2\ncase $2 in *' '*) exit 2;; esac\nexec sh -c \"$2\"\n"},
        {"runs the first word after -e and drops the rest", "[ \"$1\" = -e ] && shift\nexec \"$1\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(terminals / "used");
        write_file(terminals / "x-terminal-emulator", "#!/bin/sh\n" + log + c.script, fs::perms(0755));
        ASSERT_NO_FATAL_FAILURE(expect_hostile_names_arrive("TXT2TAMIL"));
        const auto calls = terminal_calls();
        EXPECT_EQ(calls.size(), hostile_names().size());
        for (const std::string& call : calls) {
            EXPECT_EQ(call.rfind("-e " + runtime.str() + "/doravel-run-", 0), 0u) << call;
            EXPECT_EQ(call.find(' ', 3), std::string::npos) << call;  // one word
            EXPECT_EQ(call.find("TXT2TAMIL"), std::string::npos) << call;
        }
        EXPECT_FALSE(fs::exists(terminals / "pwned"));
        // Nothing of the hand-off is left once the drivers have started.
        zombie_children();
        EXPECT_TRUE(fs::is_empty(runtime.path()));
    }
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
        ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
        ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));
        launcher->cmdRun_Click();
        EXPECT_EQ(driver.take_args(), (Args{"SHOW_TXT", "hymn"}));
        calls += c.calls;
        EXPECT_EQ(terminal_calls().size(), calls);
    }
}

// How many `env` listings `text` holds.
int listings_in(const std::string& text) {
    const std::string lines = "\n" + text;
    int count = 0;
    for (std::size_t at = lines.find("\nPATH="); at != std::string::npos; at = lines.find("\nPATH=", at + 1)) ++count;
    return count;
}

// The launch IDs Doravel's own start was given are spent: neither the
// terminal nor the driver gets them. Nor does the driver get the terminal's
// own, which are spent once its window shows.
TEST_F(TerminalTest, SpentLaunchIdsAreNotHandedOn) {
    const fs::path seen = terminals / "seen";
    const fs::path driver_seen = terminals / "driver-seen";
    write_file(own / "DORSHOW.BAT", "#!/bin/sh\nenv >> '" + driver_seen.string() + "'\n", fs::perms(0755));
    write_file(terminals / "x-terminal-emulator",
               "#!/bin/sh\nenv >> '" + seen.string() +
                   "'\nexport XDG_ACTIVATION_TOKEN=terminal-token DESKTOP_STARTUP_ID=terminal-id\n"
                   "[ \"$1\" = -e ] && shift\nexec \"$@\"\n",
               fs::perms(0755));
    tree.add("txt", "hymn.txt");
    const ScopedEnv token("XDG_ACTIVATION_TOKEN", "spent-token");
    const ScopedEnv startup("DESKTOP_STARTUP_ID", "spent-id");
    for (const char* setting : {"none", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(setting != nullptr ? setting : "(a terminal)");
        const ScopedEnv chosen("DORAVEL_TERMINAL", setting);
        fs::remove(seen);
        fs::remove(driver_seen);
        ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
        ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));
        launcher->cmdRun_Click();
        for (int i = 0; i < 500 && listings_in(read_file(driver_seen)) < 1; ++i) usleep(10000);
        const std::string env = read_file(driver_seen);
        EXPECT_EQ(listings_in(env), 1) << env;
        EXPECT_EQ(env.find("XDG_ACTIVATION_TOKEN="), std::string::npos) << env;
        EXPECT_EQ(env.find("DESKTOP_STARTUP_ID="), std::string::npos) << env;
        const std::string terminal_env = read_file(seen);
        EXPECT_EQ(listings_in(terminal_env), setting != nullptr ? 0 : 1) << terminal_env;
        EXPECT_EQ(terminal_env.find("spent-"), std::string::npos) << terminal_env;
        EXPECT_TRUE(screen.messages.empty());
    }
}

TEST_F(TerminalTest, ADriverThatCannotStartIsReportedBeforeATerminalOpens) {
    const fs::path driver = own / "DORSHOW.BAT";
    tree.add("txt", "hymn.txt");
    for (const auto& c : driver_failure_cases(driver, own.str())) {
        SCOPED_TRACE(c.name);
        fs::remove_all(driver);
        c.make();
        screen.messages.clear();
        ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
        ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));
        launcher->cmdRun_Click();
        EXPECT_EQ(screen.messages,
                  (std::vector<Message>{{kTitle, "DORSHOW.BAT could not be started: " + c.reason + "."}}));
        EXPECT_EQ(launcher->lstFile.Tag, "hymn");
    }
    EXPECT_TRUE(terminal_calls().empty());
}

// Terminals that pass their words on, drop them, or fail: RUN counts only
// when the driver really started, and otherwise says so and gives the
// choice back.
TEST_F(TerminalTest, ARunCountsOnlyWhenTheTerminalStartedTheDriver) {
    RecordingDriver driver(own.path());
    tree.add("txt", "hymn.txt");
    const std::string terminal = (terminals / "x-terminal-emulator").string();
    const std::string advice = "; set DORAVEL_TERMINAL to another terminal, or to none.";
    const struct {
        const char* name;
        std::string script;   // the terminal's, after "#!/bin/sh"
        std::string message;  // empty when the driver ran
        bool at_once;         // said before the time a terminal's server has to take it
    } cases[] = {
        {"hands its words to a server and ends",
         "(sleep 0.3; [ \"$1\" = -e ] && shift; exec sh -c \"$*\") >/dev/null 2>&1 &\nexit 0\n", "", false},
        {"ends without running anything", "exit 0\n",
         "DORSHOW.BAT could not be started: the terminal " + terminal + " ended without starting it" + advice, false},
        {"fails", "exit 1\n",
         "DORSHOW.BAT could not be started: the terminal " + terminal + " ended without starting it (exit status 1)" +
             advice,
         true},
        {"is killed", "kill -KILL $$\n",
         "DORSHOW.BAT could not be started: the terminal " + terminal +
             " ended without starting it (ended by signal 9)" + advice,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(terminal, "#!/bin/sh\n" + c.script, fs::perms(0755));
        screen.messages.clear();
        ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
        ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));
        const auto ran = std::chrono::steady_clock::now();
        launcher->cmdRun_Click();
        EXPECT_EQ(launcher->lstAction.Tag, "");
        ASSERT_NO_FATAL_FAILURE(settle());
        if (c.message.empty()) {
            EXPECT_EQ(driver.take_args(), (Args{"SHOW_TXT", "hymn"}));
            EXPECT_FALSE(screen.run_posted(0.5));
            EXPECT_TRUE(screen.messages.empty());
        } else {
            ASSERT_NO_FATAL_FAILURE(wait_for_message());
            if (c.at_once) {
                EXPECT_LT(std::chrono::steady_clock::now() - ran, std::chrono::milliseconds(1500));
            }
            EXPECT_EQ(screen.messages, (std::vector<Message>{{kTitle, c.message}}));
            EXPECT_EQ(launcher->lstAction.Tag, "SHOW_TXT");
            EXPECT_EQ(launcher->lstFile.Tag, "hymn");
            EXPECT_EQ(launcher->lstAction.text(launcher->lstAction.current_index()), "SHOW_TXT");
            EXPECT_EQ(launcher->lstFile.text(launcher->lstFile.current_index()), "hymn.txt");
            EXPECT_FALSE(driver.recorded());
        }
        EXPECT_TRUE(fs::is_empty(runtime.path()));
    }

    // A choice made since RUN stays as the user made it.
    write_file(terminal, "#!/bin/sh\nexit 1\n", fs::perms(0755));
    screen.messages.clear();
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));
    launcher->cmdRun_Click();
    ASSERT_NO_FATAL_FAILURE(choose_action("TXT2HTML"));
    ASSERT_NO_FATAL_FAILURE(wait_for_message());
    EXPECT_EQ(screen.messages.size(), 1u);
    EXPECT_EQ(launcher->lstAction.Tag, "TXT2HTML");
    EXPECT_EQ(launcher->lstFile.Tag, "");
}

// xdg-terminal-exec takes the command as its words, with nothing before it.
TEST_F(TerminalTest, XdgTerminalExecIsGivenTheCommandAlone) {
    RecordingDriver driver(own.path());
    write_file(terminals / "xdg-terminal-exec",
               "#!/bin/sh\necho \"$@\" >> '" + (terminals / "used").string() + "'\nexec \"$@\"\n", fs::perms(0755));
    tree.add("txt", "hymn.txt");
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));
    launcher->cmdRun_Click();
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_TXT", "hymn"}));
    const auto calls = terminal_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind(runtime.str() + "/doravel-run-", 0), 0u) << calls[0];
    EXPECT_TRUE(screen.messages.empty());
}

// A terminal that stays open without taking its words may take them yet;
// once it has gone, the launcher's exit leaves nothing of them behind.
// doravel-run runs only a hand-off that is this user's own and that no one
// else can write or read: anything else may have been put there by another.
TEST(HandOff, OnlyAPrivateFileOfThisUsersIsRun) {
    TempDir dir;
    const fs::path ran = dir / "ran";
    const fs::path driver = dir / "driver";
    write_file(driver, "#!/bin/sh\necho \"$@\" > '" + ran.string() + "'\n", fs::perms(0755));
    const std::string words[] = {dir.str(),     driver.string(), "DORSHOW.BAT SHOW_TXT hymn",
                                 "DORSHOW.BAT", "SHOW_TXT",      "hymn"};
    std::string handoff;
    for (const std::string& word : words) handoff += word + '\0';
    struct Case {
        const char* name;
        fs::perms perms;
        bool through_a_link;
        bool another_users;
        bool runs;
    };
    const Case cases[] = {
        {"private", fs::perms(0600), false, false, true},
        {"others may write", fs::perms(0602), false, false, false},
        {"the group may write", fs::perms(0620), false, false, false},
        {"others may read", fs::perms(0604), false, false, false},
        {"a link to a private file", fs::perms(0600), true, false, false},
        {"another user's", fs::perms(0600), false, true, false},
    };
    const std::string helper = platform::program_folder() + "/doravel-run";
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.another_users && ::geteuid() != 0) {
            skipped = c.name;
            continue;
        }
        const fs::path folder = dir / (std::string("handoff ") + c.name);
        fs::create_directory(folder);
        const fs::path args = folder / "args";
        write_file(c.through_a_link ? folder / "target" : args, handoff);
        fs::permissions(c.through_a_link ? folder / "target" : args, c.perms);
        if (c.through_a_link) fs::create_symlink(folder / "target", args);
        if (c.another_users) {
            ASSERT_EQ(::lchown(args.c_str(), 65534, 65534), 0);
        }
        fs::remove(ran);
        const int status = run_quietly({helper, args}, "/dev/null");
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status) == 0, c.runs);
        EXPECT_EQ(fs::exists(ran), c.runs);
        if (c.runs) {
            EXPECT_EQ(read_file(ran), "SHOW_TXT hymn\n");
            EXPECT_FALSE(fs::exists(folder));  // taken, with its folder
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "the case \"" << skipped << "\" needs root: only root can give a file away";
}

// What doravel-run said and how it ended.
struct RunOutcome {
    int status = -1;
    std::string said;
};

// The launcher's words for the window, in the hand-off `folder`, as it
// writes them.
void write_words(const fs::path& folder) {
    const DriverCommand command = make_driver_command("SHOW_TXT", "hymn");
    write_file(folder / "words", terminal_handoff::file_bytes(terminal_handoff::word_fields(command.window_words())),
               fs::perms(0600));
}

// Runs doravel-run on the hand-off `args`, in a session of its own: with its
// standard streams on a pseudo-terminal that presses Enter when asked, as a
// user in the terminal window would, or else on /dev/null and a file.
RunOutcome run_handoff(const fs::path& args, bool on_a_terminal) {
    const std::string helper = platform::program_folder() + "/doravel-run";
    const TempDir out;
    const fs::path said = out / "said";
    int master = -1;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (on_a_terminal) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {};
        const std::string terminal = ::ptsname(master);
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            ::posix_spawn_file_actions_addopen(&actions, fd, terminal.c_str(), O_RDWR, 0);
    } else {
        ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, said.c_str(), O_WRONLY | O_CREAT, 0644);
        ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    char* argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>(args.c_str()), nullptr};
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, helper.c_str(), &actions, &attr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    RunOutcome outcome;
    if (error != 0) return outcome;
    bool ended = false, pressed = false;
    // Reads what the terminal says, pressing Enter when asked, until the
    // helper has ended and the terminal's other side is closed.
    const auto over = [&] {
        if (!ended) ended = ::waitpid(pid, &outcome.status, WNOHANG) == pid;
        if (master < 0) return ended;
        pollfd ready{master, POLLIN, 0};
        char buffer[512];
        const ssize_t n = ::poll(&ready, 1, 20) > 0 ? ::read(master, buffer, sizeof buffer) : 0;
        if (n > 0) outcome.said.append(buffer, static_cast<std::size_t>(n));
        if (n < 0 && ended) return true;
        if (!pressed && outcome.said.find("Press Enter") != std::string::npos) {
            pressed = ::write(master, "\n", 1) == 1;
        }
        return false;
    };
    // The poll above waits when there is a terminal.
    (void)wait_until(over, 20s, [&] {
        if (master < 0) std::this_thread::sleep_for(5ms);
    });
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        outcome.status = -1;
    }
    if (master >= 0) ::close(master);
    if (fs::exists(said)) outcome.said = read_file(said);
    return outcome;
}

// A hand-off taken back by Doravel, or not whole, runs nothing; a driver that
// a signal ends is said to be so, and one that interrupts its own process
// group leaves the window standing to say it.
TEST(HandOff, TheWindowTellsHowTheDriverEnded) {
    TempDir dir;
    const fs::path out = dir / "out";  // for a driver that runs as another user
    fs::create_directory(out);
    fs::permissions(out, fs::perms::all);
    const fs::path ran = out / "ran";
    const struct {
        const char* name;
        std::string driver;  // after "#!/bin/sh"
        int words;           // of the six a hand-off holds
        bool taken_back;     // Doravel removed it first
        bool on_a_terminal;
        bool runs;
        int status;  // as the wait status's exit code, -1 for any failure
        std::string said;
    } cases[] = {
        {"taken back", "touch '" + ran.string() + "'\n", 6, true, false, false, -1,
         "Doravel had stopped waiting for this window"},
        {"three words", "touch '" + ran.string() + "'\n", 3, false, false, false, -1,
         "its hand-off file was incomplete"},
        {"ended by SIGTERM", "touch '" + ran.string() + "'\nkill -TERM $$\n", 6, false, true, true, 128 + SIGTERM,
         "DORSHOW.BAT SHOW_TXT hymn was ended by signal 15 (Terminated).\r\nPress Enter to close this window."},
        {"interrupting its process group", "touch '" + ran.string() + "'\nkill -INT 0\nsleep 1\n", 6, false, true, true,
         128 + SIGINT,
         "DORSHOW.BAT SHOW_TXT hymn was ended by signal 2 (Interrupt).\r\nPress Enter to close this window."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path driver = out / "driver";
        write_file(driver, "#!/bin/sh\n" + c.driver, fs::perms(0755));
        const std::string words[] = {dir.str(),     driver.string(), "DORSHOW.BAT SHOW_TXT hymn",
                                     "DORSHOW.BAT", "SHOW_TXT",      "hymn"};
        std::string handoff;
        for (int i = 0; i < c.words; ++i) handoff += words[i] + '\0';
        const fs::path folder = dir / c.name;
        fs::create_directory(folder);
        const fs::path args = folder / "args";
        write_file(args, handoff, fs::perms(0600));
        write_words(folder);
        fs::remove(ran);
        RunOutcome outcome;
        if (c.taken_back) {
            // Its folder lets no one remove it; as root, doravel-run runs as nobody.
            ASSERT_EQ(::chown(args.c_str(), ActingAsOrdinaryUser::uid(), static_cast<gid_t>(-1)), 0);
            ASSERT_EQ(::chown((folder / "words").c_str(), ActingAsOrdinaryUser::uid(), static_cast<gid_t>(-1)), 0);
            fs::permissions(folder, fs::perms(0555));
            const std::string answer = as_ordinary_user([&] {
                const RunOutcome inner = run_handoff(args, false);
                return std::to_string(inner.status) + "\n" + inner.said;
            });
            outcome.status = std::stoi(answer.substr(0, answer.find('\n')));
            outcome.said = answer.substr(answer.find('\n') + 1);
            fs::permissions(folder, fs::perms::owner_all);
        } else {
            outcome = run_handoff(args, c.on_a_terminal);
        }
        ASSERT_TRUE(WIFEXITED(outcome.status)) << outcome.status << ": " << outcome.said;
        if (c.status >= 0) {
            EXPECT_EQ(WEXITSTATUS(outcome.status), c.status);
        } else {
            EXPECT_NE(WEXITSTATUS(outcome.status), 0);
        }
        EXPECT_EQ(fs::exists(ran), c.runs);
        EXPECT_NE(outcome.said.find(c.said), std::string::npos) << outcome.said;
    }
}

// A terminal that starts in another folder: the driver still runs in
// Doravel's working folder.
TEST_F(TerminalTest, TheDriverRunsInDoravelsFolderWhereverTheTerminalStarts) {
    const fs::path seen = terminals / "seen";
    write_file(own / "DORSHOW.BAT", "#!/bin/sh\npwd > '" + seen.string() + "'\n", fs::perms(0755));
    write_file(terminals / "x-terminal-emulator", "#!/bin/sh\ncd /\n[ \"$1\" = -e ] && shift\nexec \"$@\"\n",
               fs::perms(0755));
    tree.add("txt", "hymn.txt");
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));
    const std::string folder = platform::working_folder();
    launcher->cmdRun_Click();
    ASSERT_TRUE(wait_until([&] { return !read_file(seen).empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(read_file(seen), folder + "\n");
    EXPECT_TRUE(screen.messages.empty());
}

// The terminal's window says what went wrong in Doravel's words, as its
// message box would: here a driver that can no longer be run once the
// terminal has it.
TEST_F(TerminalTest, TheWindowSaysWhyInDoravelsWords) {
    const fs::path said = terminals / "said";
    const fs::path driver = own / "DORSHOW.BAT";
    write_file(driver, "#!/bin/sh\n", fs::perms(0755));
    write_file(terminals / "x-terminal-emulator",
               "#!/bin/sh\n[ \"$1\" = -e ] && shift\nchmod a-x '" + driver.string() + "'\nexec \"$@\" 2>'" +
                   said.string() + "'\n",
               fs::perms(0755));
    tree.add("txt", "hymn.txt");
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));
    launcher->cmdRun_Click();
    ASSERT_TRUE(wait_until([&] { return read_file(said).find('\n') != std::string::npos; }, std::chrono::seconds(10)));
    EXPECT_EQ(read_file(said),
              "DORSHOW.BAT could not be started: " + platform::working_folder() + "/DORSHOW.BAT: Permission denied.\n");
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_TRUE(screen.messages.empty());
}

// Started by its one word, the link beside a hand-off that Doravel has
// claimed back (its words go last), doravel-run says so in Doravel's words
// rather than blaming the file.
TEST(HandOff, AHandOffClaimedBackSaysSo) {
    TempDir dir;
    const fs::path folder = dir / "handoff";
    fs::create_directory(folder);
    const fs::path run = folder / "run";
    fs::create_symlink(platform::program_folder() + "/doravel-run", run);
    write_words(folder);
    const fs::path said = dir / "said";
    const int status = run_quietly({run}, said.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 127);
    EXPECT_EQ(read_file(said),
              "DORSHOW.BAT could not be started: Doravel had stopped waiting for this window; press RUN again.\n");
}

TEST_F(TerminalTest, AHandOffNoTerminalTookIsGoneAtExit) {
    RecordingDriver driver(own.path());
    tree.add("txt", "hymn.txt");
    write_file(terminals / "x-terminal-emulator",
               "#!/bin/sh\nsleep 3.5\ntouch '" + (terminals / "closed").string() + "'\n", fs::perms(0755));
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));
    launcher->cmdRun_Click();
    // Not while its terminal runs, which may take it yet.
    platform::sweep_leftovers();
    EXPECT_FALSE(fs::is_empty(runtime.path()));
    ASSERT_TRUE(wait_until([&] { return fs::exists(terminals / "closed"); }, std::chrono::seconds(10)));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_TRUE(zombie_children().empty());
    EXPECT_FALSE(fs::is_empty(runtime.path()));
    // Its watcher marks it ended a moment after reaping the terminal.
    EXPECT_TRUE(wait_until(
        [&] {
            platform::sweep_leftovers();
            return fs::is_empty(runtime.path());
        },
        std::chrono::seconds(10)));
    EXPECT_FALSE(screen.run_posted(0));
    EXPECT_FALSE(driver.recorded());
}

// Another launcher's leftovers go at start-up once that launcher has ended
// and they are old; nothing else in the folder is touched.
TEST_F(TerminalTest, StartUpSweepsOnlyOldLeftoversOfEndedLaunchers) {
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string dead = "doravel-run-" + std::to_string(ended) + "-";
    const std::string alive = "doravel-run-" + std::to_string(::getppid()) + "-";
    enum Kind { folder, file, link };
    const struct {
        std::string name;
        Kind kind;
        int minutes_old;
        bool another_users;
        bool swept;
    } cases[] = {
        {dead + "aaaaaa", folder, 20, false, true},            // old, and its launcher has ended
        {"doravel-run-bbbbbb", folder, 20, false, true},       // from before folders named their launcher
        {dead + "cccccc", folder, 0, false, false},            // its terminal may still be starting
        {dead + "gggggg", folder, 5, false, false},            // or may be yet
        {alive + "dddddd", folder, 20, false, false},          // its launcher still runs
        {dead + "eeeeee", file, 20, false, false},             // not a folder
        {dead + "hhhhhh", link, 20, false, false},             // a link to an old folder elsewhere
        {"other-ffffff", folder, 20, false, false},            // not Doravel's
        {"doravel-run-12x4-iiiiii", folder, 20, false, true},  // no launcher's pid
        {dead + "jjjjjj", folder, 20, true, false},            // another user's
    };
    const TempDir elsewhere;
    const auto age = [](const fs::path& path, int minutes) {
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(minutes));
    };
    std::string skipped;
    for (const auto& c : cases) {
        const fs::path path = runtime / c.name;
        if (c.another_users && ::geteuid() != 0) {
            skipped = c.name;
            continue;
        }
        if (c.kind == file) {
            write_file(path, "x");
        } else {
            const fs::path target = c.kind == link ? elsewhere / c.name : path;
            fs::create_directory(target);
            write_file(target / "args", "x", fs::perms(0600));
            age(target / "args", c.minutes_old);
            age(target, c.minutes_old);
            if (c.kind == link) fs::create_directory_symlink(target, path);
        }
        if (c.another_users) {
            ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        }
        if (c.kind != link) age(path, c.minutes_old);
    }
    platform::sweep_leftovers();
    for (const auto& c : cases) {
        if (c.another_users && ::geteuid() != 0) continue;
        EXPECT_EQ(fs::exists(fs::symlink_status(runtime / c.name)), !c.swept) << c.name;
        if (c.kind == link) {
            EXPECT_TRUE(fs::exists(elsewhere / c.name / "args")) << "swept through the link";
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "the case " << skipped << " needs root: only root can give a folder away";
}

// Real terminals, on the display that on_xvfb.sh makes for them: xterm,
// which runs the words after -e, and xfce4-terminal, which takes them as
// one command string.
TEST_F(PosixDriver, HostileNamesReachTheDriverThroughXterm) {
    const char* display = std::getenv("DORAVEL_XTERM_DISPLAY");
    if (display == nullptr) GTEST_SKIP() << "run by on_xvfb.sh, on a display of its own";
    const ScopedEnv desktop("DISPLAY", display);
    for (const char* name : {"xterm", "xfce4-terminal"}) {
        SCOPED_TRACE(name);
        const ScopedEnv terminal("DORAVEL_TERMINAL", name);
        ASSERT_NO_FATAL_FAILURE(expect_hostile_names_arrive("TXT2HTML"));
    }
}

// In the real xterm, a driver that fails leaves its window open with what
// happened; one that succeeds closes it.
TEST_F(PosixDriver, AFailingDriverKeepsItsXtermOpen) {
    const char* display = std::getenv("DORAVEL_XTERM_DISPLAY");
    if (display == nullptr) GTEST_SKIP() << "run by on_xvfb.sh, on a display of its own";
    TempDir dir;
    const ScopedEnv desktop("DISPLAY", display);
    const fs::path wrapper = dir / "logging-xterm";
    write_file(wrapper,
               "#!/bin/sh\necho $$ > '" + (dir / "pid").string() + "'\nexec xterm -l -lf '" + (dir / "log").string() +
                   "' \"$@\"\n",
               fs::perms(0755));
    const ScopedEnv terminal("DORAVEL_TERMINAL", wrapper.c_str());
    tree.add("txt", "hymn.txt");
    for (const int status : {1, 0}) {
        SCOPED_TRACE(status);
        fs::remove(dir / "pid");
        fs::remove(dir / "ran");
        write_file(own / "DORSHOW.BAT",
                   "#!/bin/sh\ntouch '" + (dir / "ran").string() + "'\nexit " + std::to_string(status) + "\n",
                   fs::perms(0755));
        ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
        ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));
        launcher->cmdRun_Click();
        ASSERT_TRUE(screen.messages.empty());
        ASSERT_TRUE(wait_until([&] { return fs::exists(dir / "ran") && fs::exists(dir / "pid"); }, 10s));
        const pid_t xterm = std::stoi(read_file(dir / "pid"));
        const auto open = [&] {
            const std::string stat = fs::exists("/proc/" + std::to_string(xterm))
                                         ? read_file("/proc/" + std::to_string(xterm) + "/stat")
                                         : "";
            return !stat.empty() && stat.substr(stat.rfind(')') + 2, 1) != "Z";
        };
        if (status == 0) {
            ASSERT_TRUE(wait_until([&] { return !open(); }, 10s));
            continue;
        }
        EXPECT_TRUE(wait_until(
            [&] {
                const std::string log = fs::exists(dir / "log") ? read_file(dir / "log") : "";
                return log.find("DORSHOW.BAT SHOW_TXT \"hymn\" ended with status 1.") != std::string::npos &&
                       log.find("Press Enter to close this window.") != std::string::npos;
            },
            10s))
            << (fs::exists(dir / "log") ? read_file(dir / "log") : "no log");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(open());
        // Its window is named after the command.
        EXPECT_EQ(std::system("xdotool search --name '^DORSHOW\\.BAT SHOW_TXT \"hymn\"$' >/dev/null"), 0);
        ::kill(xterm, SIGTERM);
        ASSERT_TRUE(wait_until([&] { return !open(); }, 10s));
        fs::remove(dir / "log");
    }
}

// Only a program that cannot run here is called one for another kind of
// computer: this machine's 32-bit kin may run, another machine's program or
// one of the other byte order may not.
TEST_F(PosixDriver, OnlyAProgramOfAnotherMachineIsCalledSo) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the cases are those of an x86-64 machine";
#else
    const struct {
        const char* name;
        char word_size;   // EI_CLASS: 1 for 32 bits, 2 for 64
        char byte_order;  // EI_DATA: 1 little-endian, 2 big-endian
        unsigned machine;
        bool foreign;
    } cases[] = {
        {"i386", 1, 1, 3, false},
        {"aarch64", 2, 1, 183, true},
        {"s390x", 2, 2, 22, true},
    };
    tree.add("txt", "hymn.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string elf(64, '\0');
        elf.replace(0, 4,
                    "\x7f"
                    "ELF");
        elf[4] = c.word_size;
        elf[5] = c.byte_order;
        elf[6] = 1;
        const bool big = c.byte_order == 2;
        elf[big ? 17 : 16] = 2;  // an executable
        elf[big ? 19 : 18] = static_cast<char>(c.machine & 0xff);
        elf[big ? 18 : 19] = static_cast<char>(c.machine >> 8);
        write_file(own / "DORSHOW.BAT", elf, fs::perms(0755));
        screen.messages.clear();
        ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
        ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));
        launcher->cmdRun_Click();
        ASSERT_EQ(screen.messages.size(), 1u);
        const std::string& text = screen.messages[0].text;
        EXPECT_EQ(text.find("is a program for another kind of computer") != std::string::npos, c.foreign) << text;
    }
#endif
}

// Both letter cases: only a case-sensitive file system can hold both.
TEST_F(PosixDriver, ListsBothLetterCasesInDocumentOrder) {
    for (const char* name : {"poem.dn", "POEM.DN", "chapter10.dn", "chapter2.dn", ".hidden.dn", "poem.dnx"})
        tree.add("dn", name);
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_DN"));
    EXPECT_EQ(to_strings(launcher->lstFile.entries()), (Args{"chapter2.dn", "chapter10.dn", "POEM.DN", "poem.dn"}));
}

TEST_F(PosixDriver, TellsWhenAFolderCannotBeRead) {
    tree.add("txt", "hymn.txt");
    fs::permissions(tree.folder("txt"), fs::perms::none);
    const std::string notice = as_ordinary_user([&] {
        FileListBox list;
        list.set_folder("c:\\LocalMiKTeX 2.6\\doc\\txt");
        reread_dropping_choice(list);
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

    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));
    launcher->cmdRun_Click();  // returns while the driver waits on the FIFO

    EXPECT_TRUE(screen.messages.empty());
    EXPECT_FALSE(fs::exists(probe.dir / "probe"));
    const int fifo = open_fifo_for_writing(probe.dir / "fifo");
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
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));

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
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));
    launcher->cmdRun_Click();
    const std::string link = (own / "DORSHOW.BAT").string();
    EXPECT_EQ(screen.messages,
              (std::vector<Message>{{kTitle, "DORSHOW.BAT could not be started: " + link + " is a link to " +
                                                 (own / "gone").string() + "/DORSHOW.BAT, which does not exist."}}));
    EXPECT_FALSE(elsewhere.recorded());
    EXPECT_EQ(launcher->lstFile.Tag, "hymn");
}

TEST_F(PosixDriver, ADriverOnANoexecFileSystemIsReportedAsSuch) {
    tree.add("txt", "hymn.txt");
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));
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
