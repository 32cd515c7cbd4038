// Starting the driver through cmd.exe under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "helpers.hpp"
#include "launcher/driver_command.hpp"
#include "launcher/launcher.hpp"
#include "launcher/start_failure.hpp"
#include "launcher_fixture.hpp"
#include "platform/platform.hpp"
#include "platform/win/cmd_line.hpp"
#include "platform/win/text.hpp"
#include "support.hpp"

namespace doravel {
namespace {

using namespace doravel::test;
using Args = std::vector<std::string>;

// The console's words, as the launcher gives them.
const DriverCommand kCommand = make_driver_command("SHOW_TXT", "my notes");
const platform::WindowWords kAllWords = kCommand.window_words();
const platform::win::ConsoleWords kWords{kAllWords.not_started, kAllWords.ended, kAllWords.press_any_key,
                                         kAllWords.cmd_not_started};

// The recorder started as the driver, with `args`.
platform::DriverStart recorder_start(Args args) {
    platform::DriverStart start;
    start.program = DORAVEL_RECORDER;
    start.args = std::move(args);
    start.words = kAllWords;
    return start;
}

// Every name reaches a program at the end of cmd's line exactly, "%" and all:
// what cmd itself makes of the line is proven here, through a helper started
// by RUN and through one started ahead. (A batch file would not prove it
// under Wine, whose cmd expands "%" again when the batch reads %2.)
TEST(WindowsDriverStart, CmdPassesEveryNameOnExactly) {
    TempDir dir;
    const fs::path record = dir / "record";
    const ScopedEnv record_env("DORAVEL_RECORD", utf8(record).c_str());
    ASSERT_EQ(platform::set_working_folder(platform::program_folder()), "");
    const std::vector<std::string> names = {
        "my notes", "a&b",     "50%PATH%x",   "x^y",
        "a!b!",     "!PATH!",  "(x)",         "x)&echo OOPS&(",
        "%cd%",     "%%",      "%~dp0",       "^",
        "a  b ",    "a|b<c>d", "caf\xc3\xa9", "\xe0\xae\xa4\xe0\xae\xae\xe0\xae\xbf\xe0\xae\xb4\xe0\xaf\x8d",
    };
    // Nothing waits until it is asked for; then one waits for each RUN.
    for (const bool ahead : {false, true})
        for (const std::string& name : names) {
            SCOPED_TRACE(name + (ahead ? ", started ahead" : ", started by RUN"));
            if (ahead) platform::expect_driver_start();
            const platform::StartResult started = platform::start_driver(recorder_start({"TXT2TAMIL", name}));
            ASSERT_EQ(started.outcome, platform::StartResult::Outcome::started)
                << start_failure_reason(started.failure);
            // Wait for the record's content, not only its name: under load a
            // reader has seen the name before the bytes.
            ASSERT_TRUE(
                wait_until([&] { return fs::exists(record) && !read_file(record).empty(); }, std::chrono::seconds(20)));
            EXPECT_EQ(parse_record(read_file(record)), (Args{"TXT2TAMIL", name}));
            fs::remove(record);
        }
}

// The driver runs through the system's own cmd.exe, wherever ComSpec points.
TEST(WindowsDriverStart, ComSpecIsNotFollowed) {
    TempDir dir;
    const fs::path record = dir / "record";
    const ScopedEnv record_env("DORAVEL_RECORD", utf8(record).c_str());
    const ScopedEnv comspec("ComSpec", utf8(dir / "not-cmd.exe").c_str());
    ASSERT_EQ(platform::set_working_folder(platform::program_folder()), "");
    const platform::StartResult started = platform::start_driver(recorder_start({"SHOW_TXT", "hymn"}));
    ASSERT_EQ(started.outcome, platform::StartResult::Outcome::started) << start_failure_reason(started.failure);
    ASSERT_TRUE(wait_until([&] { return fs::exists(record) && !read_file(record).empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(parse_record(read_file(record)), (Args{"SHOW_TXT", "hymn"}));
}

// The cmd.exe that `helper` started, or null.
HANDLE child_cmd(DWORD helper) {
    const std::vector<DWORD> children = children_named(helper, L"cmd.exe");
    return children.empty() ? nullptr : OpenProcess(PROCESS_TERMINATE, FALSE, children.front());
}

// Runs `line` with its input and output on pipes of ours. What it printed,
// its exit code, and whether it was still running `hold` after `started`
// appeared and `then` was done (it is then given Enter, and must end).
struct Held {
    bool waited = false;
    DWORD status = 0;
    std::string output;
};
Held run_line(const std::string& line, const fs::path& started, std::chrono::milliseconds hold,
              const std::function<void(DWORD)>& then) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE in_read, in_write, out_read, out_write;
    CreatePipe(&in_read, &in_write, &inherit, 0);
    CreatePipe(&out_read, &out_write, &inherit, 0);
    SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = out_write;
    PROCESS_INFORMATION process{};
    std::wstring command = platform::win::to_wide(line);
    Held held;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return held;
    CloseHandle(in_read);
    CloseHandle(out_write);
    (void)wait_until([&] { return fs::exists(started); }, std::chrono::seconds(20));
    if (then) then(process.dwProcessId);
    held.waited = WaitForSingleObject(process.hProcess, static_cast<DWORD>(hold.count())) == WAIT_TIMEOUT;
    DWORD written = 0;
    WriteFile(in_write, "\r\n", 2, &written, nullptr);
    CloseHandle(in_write);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
    GetExitCodeProcess(process.hProcess, &held.status);
    char buffer[4096];
    for (DWORD n = 0; ReadFile(out_read, buffer, sizeof buffer, &n, nullptr) && n > 0;) held.output.append(buffer, n);
    CloseHandle(out_read);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return held;
}

// The console, doravel-run's, stays open with the driver's status however
// the driver fails, and closes by itself when it succeeds.
TEST(WindowsDriverStart, AFailingDriverHoldsItsConsole) {
    TempDir dir;
    const fs::path batch = dir / "DORSHOW.BAT";
    const fs::path started = dir / "started";
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const std::string cmd = platform::win::to_utf8(std::wstring(system) + L"\\cmd.exe");
    const std::string helper = platform::program_folder() + "\\doravel-run.exe";
    const auto kill_cmd = [](DWORD helper_id) {
        const HANDLE child = child_cmd(helper_id);
        ASSERT_NE(child, nullptr);
        TerminateProcess(child, 7);
        CloseHandle(child);
    };
    const struct {
        const char* ending;
        std::function<void(DWORD)> then;
        int status;
    } cases[] = {
        {"exit /b 3", {}, 3},
        {"exit /b -2", {}, -2},
        {"exit 1", {}, 1},
        {"exit 9009", {}, 9009},
        {"dir \"%~dp0no such folder\" >nul 2>&1", {}, 1},
        // (A bare "exit" after a failing command ends Wine's cmd with 0.)
        {"dir \"%~dp0no such folder\" >nul 2>&1\r\nexit %errorlevel%", {}, 1},
        {"pause >nul", kill_cmd, 7},
        {"exit /b 0", {}, 0},
        {"exit 0", {}, 0},
        {"echo done", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        fs::remove(started);
        write_file(batch, "@echo off\r\necho.>\"" + utf8(started) + "\"\r\n" + c.ending + "\r\n");
        const platform::win::CmdLine line = platform::win::cmd_line(cmd, utf8(batch), "SHOW_TXT", "my notes");
        const std::string through = platform::win::helper_line(helper, kWords, line.line);
        const Held held = run_line(through, started, std::chrono::milliseconds(500), c.then);
        const bool holds = c.status != 0;
        EXPECT_EQ(held.waited, holds) << held.output;
        EXPECT_EQ(static_cast<int>(held.status), c.status) << held.output;
        EXPECT_EQ(held.output.find("ended with status") != std::string::npos, holds) << held.output;
        if (holds) {
            EXPECT_NE(held.output.find("DORSHOW.BAT ended with status " + std::to_string(c.status) + "."),
                      std::string::npos)
                << held.output;
            EXPECT_NE(held.output.find("Press any key"), std::string::npos) << held.output;
        }
    }
}

// doravel-run starts only the system's cmd.exe.
TEST(WindowsDriverStart, TheHelperRunsNothingButCmd) {
    TempDir dir;
    const fs::path started = dir / "started";
    write_file(started, "");
    const std::string helper = platform::program_folder() + "\\doravel-run.exe";
    const std::string recorder = platform::program_folder() + "\\" DORAVEL_RECORDER;
    const fs::path record = dir / "record";
    const ScopedEnv record_env("DORAVEL_RECORD", utf8(record).c_str());
    const Held held = run_line(platform::win::helper_line(helper, kWords, "\"" + recorder + "\" SHOW_TXT hymn"),
                               started, std::chrono::milliseconds(300), {});
    EXPECT_EQ(held.status, 127u) << held.output;
    EXPECT_NE(held.output.find("could not be started"), std::string::npos) << held.output;
    EXPECT_FALSE(fs::exists(record));
}

// The helper started when RUN is expected is the one that runs the driver,
// in the working folder and with the environment of the moment of RUN, not
// of its own start; it ends with the driver, and the next one waits.
TEST(WindowsDriverStart, AHelperStartedAheadRunsTheDriverAsOfRun) {
    TempDir dir;
    const fs::path seen = dir / "seen";
    write_file(dir / "DORSHOW.BAT",
               "@echo off\r\necho %cd%>\"%~dp0seen.part\"\r\n"
               "echo %DORAVEL_PROBE%>>\"%~dp0seen.part\"\r\nren \"%~dp0seen.part\" seen\r\n");
    ASSERT_EQ(platform::set_working_folder(platform::program_folder()), "");
    platform::expect_driver_start();
    std::vector<DWORD> helpers;
    ASSERT_TRUE(wait_until([&] { return !(helpers = helpers_of_ours()).empty(); }, std::chrono::seconds(20)));
    // Asked again, it starts no second one.
    platform::expect_driver_start();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(helpers_of_ours(), helpers);
    const HANDLE helper = OpenProcess(SYNCHRONIZE, FALSE, helpers[0]);
    ASSERT_NE(helper, nullptr);

    const ScopedEnv probe("DORAVEL_PROBE", "set after the helper started");
    ASSERT_EQ(platform::set_working_folder(utf8(dir.path())), "");
    platform::DriverStart start;
    start.program = "DORSHOW.BAT";
    start.args = {"SHOW_TXT", "hymn"};
    start.words = kAllWords;
    const platform::StartResult started = platform::start_driver(start);
    ASSERT_EQ(started.outcome, platform::StartResult::Outcome::started) << start_failure_reason(started.failure);
    EXPECT_EQ(WaitForSingleObject(helper, 20000), WAIT_OBJECT_0) << "the helper started ahead did not run it";
    CloseHandle(helper);
    ASSERT_TRUE(wait_until([&] { return fs::exists(seen); }, std::chrono::seconds(20)));
    EXPECT_EQ(read_file(seen), utf8(dir.path()) + "\r\nset after the helper started\r\n");
    std::vector<DWORD> next;
    EXPECT_TRUE(wait_until([&] { return !(next = helpers_of_ours()).empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(next.size(), 1u);
    EXPECT_NE(next, helpers);
    ASSERT_EQ(platform::set_working_folder(platform::program_folder()), "");
}

// A waiting helper whose launcher ends without a RUN ends too, with 0.
TEST(WindowsDriverStart, AWaitingHelperEndsWithItsLauncher) {
    const std::string helper = platform::program_folder() + "\\doravel-run.exe";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, &inherit, 0));
    SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = read;
    PROCESS_INFORMATION process{};
    std::wstring line = platform::win::to_wide(platform::win::waiting_helper_line(helper));
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr,
                               &startup, &process));
    CloseHandle(read);
    CloseHandle(process.hThread);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 300), static_cast<DWORD>(WAIT_TIMEOUT)) << "it did not wait";
    CloseHandle(write);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    EXPECT_EQ(status, 0u);
    CloseHandle(process.hProcess);
}

using WindowsDriver = LauncherFixture;

// Other file systems can hold names that cmd cannot be given.
TEST_F(WindowsDriver, ANameCmdCannotTakeIsRefusedAndKept) {
    RecordingDriver driver(own.path());
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
    launcher->lstFile.Tag = "say \"hi\"";
    launcher->cmdRun_Click();
    EXPECT_EQ(screen.messages, (std::vector<Message>{{kTitle,
                                                      "DORSHOW.BAT could not be started: the document's "
                                                      "name holds a double quote, which cmd cannot pass on."}}));
    EXPECT_EQ(launcher->lstFile.Tag, "say \"hi\"");
    EXPECT_EQ(launcher->lstAction.Tag, "SHOW_TXT");
    // The next run is the first that reaches the driver.
    const fs::path runs = own / "runs.log";
    write_file(driver.script(), "@echo off\r\necho run %2>>\"%~dp0runs.log\"\r\n");
    tree.add("txt", "hymn.txt");
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));
    launcher->cmdRun_Click();
    std::string seen;
    ASSERT_TRUE(
        wait_until([&] { return (seen = fs::exists(runs) ? read_file(runs) : "").find('\n') != std::string::npos; },
                   std::chrono::seconds(10)));
    EXPECT_EQ(seen, "run \"hymn\"\r\n");
}

}  // namespace
}  // namespace doravel
