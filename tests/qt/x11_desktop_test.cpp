// Launch feedback on an X11 desktop: startup IDs sent and withdrawn.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include <xcb/xcb.h>
#include "window_fixture.hpp"

namespace doravel::ui {
namespace {

using namespace doravel::test;
using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// On an X11 desktop (run on an X server of the suite's own): each terminal
// Doravel opens gets a startup ID of its own, announced to the desktop.
class X11Desktop : public WindowTest {
protected:
    // The listener is a connection of the test's own and must be watching the root window before
    // the base class sets up, or early messages could be missed. Startup messages are sent to the
    // root under the property-change mask, hence that choice of mask.
    void SetUp() override {
        root_listener = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(root_listener), 0) << "no X display";
        root = xcb_setup_roots_iterator(xcb_get_setup(root_listener)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(root_listener, root, XCB_CW_EVENT_MASK, &mask);
        // xcb only queues requests; without the flush the server might not know of the mask when
        // the first launch is announced.
        xcb_flush(root_listener);
        WindowTest::SetUp();
    }
    void TearDown() override {
        WindowTest::TearDown();
        xcb_disconnect(root_listener);
    }
    // The startup-notification messages sent to the root window so far.
    std::vector<std::string> messages() {
        // Polling returns null once nothing is queued, so this never blocks; callers repeat it
        // through wait_until. Each event belongs to the caller and is freed below.
        while (xcb_generic_event_t* event = xcb_poll_for_event(root_listener)) {
            // The top bit marks an event sent by another client, as these are, and has to be
            // masked off before comparing. Property changes arrive under the same mask and are
            // dropped.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                // Pieces are gathered by the window their event names, so messages sent in turn
                // from two windows do not mix.
                std::string& text = partial[message->window];
                const char* bytes = reinterpret_cast<const char*>(message->data.data8);
                const std::size_t length = ::strnlen(bytes, 20);
                text.append(bytes, length);
                // An event carries 20 bytes, and a piece with a zero byte among them ends the
                // message. 45 characters come as 20, 20 and 5; 40 come as 20, 20 and an empty
                // piece.
                if (length < 20) {
                    received.push_back(text);
                    text.clear();
                }
            }
            std::free(event);
        }
        return received;
    }
    // Writes the startup ID it was given, then runs what it was handed.
    fs::path fake_terminal(const fs::path& ids) {
        const fs::path terminal = own / "terminal";
        // The ID is appended as one line, or "none" if the variable is unset. A leading -e is
        // dropped, and exec then runs the rest in the shell's place.
        write_file(terminal,
                   "#!/bin/sh\nprintf '%s\\n' \"${DESKTOP_STARTUP_ID-none}\" >> '" + ids.string() +
                       "'\n[ \"$1\" = -e ] && shift\nexec \"$@\"\n",
                   fs::perms(0755));
        return terminal;
    }

    xcb_connection_t* root_listener = nullptr;
    xcb_window_t root = 0;
    std::map<xcb_window_t, std::string> partial;
    // Finished messages in order of arrival; they add up over calls to messages() until a test
    // clears them.
    std::vector<std::string> received;
};

TEST_F(X11Desktop, EachTerminalGetsAFreshStartupId) {
    tree.add("txt", "hymn.txt");
    RecordingDriver driver(own.path());
    const fs::path ids = own / "ids";
    const ScopedEnv terminal("DORAVEL_TERMINAL", fake_terminal(ids).c_str());
    // An ID already in the environment, which must not be passed on to the terminal.
    const ScopedEnv spent("DESKTOP_STARTUP_ID", "spent-id");
    std::vector<std::string> given;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
        ASSERT_NO_FATAL_FAILURE(click(files(), "hymn.txt"));
        QTest::mouseClick(button("cmdRun"), Qt::LeftButton);
        EXPECT_EQ(driver.take_args(), (Args{"SHOW_TXT", "hymn"}));
        // The file may be absent or half written at first. A missing file reads as empty, and the
        // closing newline shows that the whole ID is there.
        ASSERT_TRUE(wait_until([&] { return read_file(ids).size() > 0 && read_file(ids).back() == '\n'; }, 5s));
        const std::string id = read_file(ids).substr(0, read_file(ids).size() - 1);
        // The fake terminal appends, so the file must go for the next run's ID to stand alone.
        fs::remove(ids);
        EXPECT_NE(id, "spent-id");
        EXPECT_TRUE(id.starts_with("doravel-")) << id;
        EXPECT_NE(id.find("_TIME"), std::string::npos) << id;  // the click's time
        EXPECT_EQ(std::count(given.begin(), given.end(), id), 0) << id;
        given.push_back(id);
        // The count runs on over both launches: one message after the first, two after the second.
        ASSERT_TRUE(wait_until([&] { return messages().size() == given.size(); }, 5s));
        const std::string announced = messages().back();
        EXPECT_TRUE(announced.starts_with("new: ID=\"" + id + "\" NAME=\"")) << announced;
        EXPECT_NE(announced.find(" SCREEN=0"), std::string::npos) << announced;
        EXPECT_NE(announced.find(" BIN=\"terminal\""), std::string::npos) << announced;
    }
    EXPECT_TRUE(asked().empty());
}

// The ID in a "new:" message.
std::string announced_id(const std::string& message) {
    const std::size_t from = std::strlen("new: ID=\"");
    // For new: ID="doravel-1" NAME="x" the prefix is 9 characters and the closing quote is at 18,
    // which leaves the 9 of doravel-1. Other messages give an empty string, which the caller uses
    // to skip them.
    return message.starts_with("new: ID=\"") ? message.substr(from, message.find("\" NAME") - from) : std::string();
}

// A launch that fails withdraws its own startup ID, and no other launch's.
TEST_F(X11Desktop, EachFailedLaunchWithdrawsOnlyItsOwnId) {
    tree.add("txt", "hymn.txt");
    RecordingDriver driver(own.path());
    const fs::path works = fake_terminal(own / "ids");
    // Fails half a second after starting, which leaves time for a newer launch; withdrawing the
    // latest ID instead of its own would then show.
    const fs::path fails_late = own / "fails-late";
    write_file(fails_late, "#!/bin/sh\nsleep 0.5\nexit 1\n", fs::perms(0755));
    const fs::path missing = own / "no-such-terminal";
    const auto run = [&](const fs::path& terminal) {
        // Set for this one click only, so successive runs in a case can use different terminals.
        const ScopedEnv chosen("DORAVEL_TERMINAL", terminal.c_str());
        ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
        ASSERT_NO_FATAL_FAILURE(click(files(), "hymn.txt"));
        QTest::mouseClick(button("cmdRun"), Qt::LeftButton);
    };
    const auto withdrawn = [&] {
        std::vector<std::string> ids;
        // The prefix takes 12 characters and the closing quote one more, so remove: ID="a1", 15
        // long, gives the 2 characters a1.
        for (const std::string& message : messages())
            if (message.starts_with("remove: ID=\"")) ids.push_back(message.substr(12, message.size() - 13));
        return ids;
    };
    const struct {
        const char* name;
        // An empty path means a run with a working terminal but a driver that may not be executed.
        std::vector<fs::path> terminals;  // one RUN each
        std::vector<int> withdrawn;       // by the order of their "new:" messages
        std::size_t boxes;
    } cases[] = {
        {"the terminal cannot start", {missing}, {0}, 1},
        // The driver cannot start: no terminal is asked for, and the launch
        // that succeeded before stays as it is.
        {"a start that fails before a terminal, after one that worked", {works, {}}, {}, 1},
        {"a late failure, after a newer launch", {fails_late, works}, {0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Indexes in a case count from its own first launch, so messages of the case before must
        // not remain.
        received.clear();
        for (const fs::path& terminal : c.terminals) {
            if (terminal.empty()) {
                fs::permissions(driver.script(), fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                                fs::perm_options::remove);
                run(works);
                fs::permissions(driver.script(), fs::perms::owner_exec, fs::perm_options::add);
            } else {
                run(terminal);
            }
            if (terminal == works) {
                EXPECT_EQ(driver.take_args(), (Args{"SHOW_TXT", "hymn"}));
            }
        }
        // A run whose driver cannot start announces nothing and is not counted: the second case
        // has one launch, the third two.
        const std::size_t launches =
            std::count_if(c.terminals.begin(), c.terminals.end(), [](const fs::path& t) { return !t.empty(); });
        // The third case waits for three messages, two new and one remove. Surplus ones pass here
        // and are caught by the exact comparisons below.
        ASSERT_TRUE(wait_until([&] { return messages().size() >= launches + c.withdrawn.size(); }, 5s));
        std::vector<std::pair<QString, QString>> boxes;
        ASSERT_TRUE(wait_until(
            [&] {
                // Boxes are added up over repeated looks, which relies on asked() handing out each
                // box only once.
                for (auto& box : asked()) boxes.push_back(box);
                return boxes.size() >= c.boxes;
            },
            5s));
        // The waits above end as soon as enough has come; without this pause a surplus withdrawal
        // or box could go unnoticed.
        QTest::qWait(300);  // for anything sent late
        std::vector<std::string> ids, expected;
        for (const std::string& message : messages())
            if (const std::string id = announced_id(message); !id.empty()) ids.push_back(id);
        // Stops the test on a wrong count, since the next line uses the launch numbers as indexes
        // into ids.
        ASSERT_EQ(ids.size(), launches);
        for (const int launch : c.withdrawn) expected.push_back(ids[static_cast<std::size_t>(launch)]);
        EXPECT_EQ(withdrawn(), expected);
        EXPECT_EQ(boxes.size() + asked().size(), c.boxes);
        fs::remove(own / "ids");
    }
}

}  // namespace
}  // namespace doravel::ui
