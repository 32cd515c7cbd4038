// Launch feedback on a Wayland desktop: activation tokens.
#include <QProcess>

#include <csignal>
#include <cstdio>
#include <ctime>

#include "sway_tree.hpp"
#include "window_fixture.hpp"

namespace doravel::ui {
namespace {

using namespace doravel::test;
using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// On a Wayland desktop (a compositor of the suite's own, run by on_sway.sh):
// each terminal gets an activation token the compositor honours.
class WaylandDesktop : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "wayland");
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("SWAYSOCK"));
        WindowTest::SetUp();
    }
    void TearDown() override {
        for (const qint64 pid : started) ::kill(static_cast<pid_t>(pid), SIGKILL);
        WindowTest::TearDown();
    }
    // Whether the compositor gives the focus to the window of process
    // `pid`; nothing while it shows no window of it.
    static std::optional<bool> focused(qint64 pid) {
        const std::optional<QJsonObject> window = sway_window_of(pid);
        return window ? std::optional<bool>((*window)["focused"].toBool()) : std::nullopt;
    }
    // Whether a probe window has written `shown`, within 15 seconds.
    static bool shown_within(const fs::path& shown) {
        return static_cast<bool>(wait_until([&] { return fs::exists(shown); }, 15s));
    }
    // Whether the probe window of process `pid` has the focus once it has
    // written `shown`.
    static std::optional<bool> focused_once_shown(qint64 pid, const fs::path& shown) {
        if (!shown_within(shown)) return std::nullopt;
        std::optional<bool> answer;
        if (!wait_until([&] { return (answer = focused(pid)).has_value(); }, 5s)) return std::nullopt;
        return answer;
    }
    // A terminal that writes the launch variables it was given, starts the
    // probe window with them as a terminal would show itself, then runs what
    // it was handed.
    fs::path recording_terminal(const fs::path& ids) {
        const std::string part = "'" + ids.string() + ".part'";
        const std::string probe = "'" + QCoreApplication::applicationFilePath().toStdString() + "'";
        const fs::path terminal = own / "terminal";
        write_file(terminal,
                   "#!/bin/sh\n"
                   "printf '%s\\n%s\\n' \"${XDG_ACTIVATION_TOKEN-none}\" \"${DESKTOP_STARTUP_ID-none}\" > " +
                       part + "\n" + probe + " --activation-probe '" + (own / "shown").string() +
                       "' </dev/null >/dev/null 2>&1 &\n" + "echo $! >> " + part + "\n" + "mv " + part + " '" +
                       ids.string() + "'\n" +
                       "[ \"$1\" = -e ] && shift\n"
                       "exec \"$@\"\n",
                   fs::perms(0755));
        return terminal;
    }

    std::vector<qint64> started;  // probe windows that a terminal started
};

TEST_F(WaylandDesktop, TheTerminalGetsATokenTheCompositorHonours) {
    tree.add("txt", "hymn.txt");
    RecordingDriver driver(own.path());
    const fs::path ids = own / "ids";
    const ScopedEnv terminal("DORAVEL_TERMINAL", recording_terminal(ids).c_str());
    const ScopedEnv spent_token("XDG_ACTIVATION_TOKEN", "spent-token");
    const ScopedEnv spent_id("DESKTOP_STARTUP_ID", "spent-id");
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(click(files(), "hymn.txt"));
    {
        // A signal every 5 ms on the window's thread while it waits for the
        // token, to a handler that lets calls be interrupted: it comes even so.
        struct sigaction tick {};
        tick.sa_handler = [](int) {};
        sigemptyset(&tick.sa_mask);
        struct sigaction old {};
        ASSERT_EQ(::sigaction(SIGALRM, &tick, &old), 0);
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = SIGALRM;
        event._sigev_un._tid = ::gettid();  // sigev_notify_thread_id, which this C library does not name
        timer_t timer{};
        ASSERT_EQ(::timer_create(CLOCK_MONOTONIC, &event, &timer), 0);
        const itimerspec every{{0, 5'000'000}, {0, 5'000'000}};
        ::timer_settime(timer, 0, &every, nullptr);
        QTest::mouseClick(button("cmdRun"), Qt::LeftButton);
        ::timer_delete(timer);
        ::sigaction(SIGALRM, &old, nullptr);
    }
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_TXT", "hymn"}));
    ASSERT_TRUE(wait_until([&] { return fs::exists(ids); }, 5s));
    const QStringList given = q(read_file(ids)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(given.size(), 3) << read_file(ids);
    const QString token = given[0];
    started.push_back(given[2].toLongLong());
    EXPECT_NE(token, "none");
    EXPECT_NE(token, "spent-token");
    EXPECT_EQ(given[1], token);  // the same token under the name X11 terminals read
    ASSERT_TRUE(shown_within(own / "shown")) << "the probe never showed";
    ASSERT_TRUE(wait_until([&] { return focused(given[2].toLongLong()) == true; }, 5s))
        << "the probe window did not get the focus";
    EXPECT_TRUE(asked().empty());
}

// The check above means something: a new window that comes with no token,
// or a spent one, does not get the focus here.
TEST_F(WaylandDesktop, AWindowWithoutAGoodTokenDoesNotTakeTheFocus) {
    for (const char* token : {static_cast<const char*>(nullptr), "spent-token"}) {
        SCOPED_TRACE(token != nullptr ? token : "no token");
        const fs::path shown = own / "shown";
        fs::remove(shown);
        QProcess probe;  // killed, and waited for, as it goes out of scope
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("XDG_ACTIVATION_TOKEN");
        if (token != nullptr) environment.insert("XDG_ACTIVATION_TOKEN", token);
        probe.setProcessEnvironment(environment);
        probe.start(QCoreApplication::applicationFilePath(), {"--activation-probe", q(shown.string())});
        ASSERT_TRUE(probe.waitForStarted(10000));
        EXPECT_EQ(focused_once_shown(probe.processId(), shown), false);
    }
}

}  // namespace
}  // namespace doravel::ui
