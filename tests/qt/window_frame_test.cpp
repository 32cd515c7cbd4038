// The window's frame on real desktops: what the window manager offers and
// does when asked to maximize the window of one size. OpenboxDesktop runs on
// an X server of its own and starts openbox there; OwnTitleBar runs on
// Wayland compositors that draw no title bars, GNOME's (on_mutter.sh) and
// weston (on_weston.sh), so that the window draws its own.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "window_fixture.hpp"

namespace doravel::ui {
namespace {

using namespace doravel::test;
using namespace std::chrono_literals;

constexpr QSize kWindowSize{355, 318};

class OpenboxDesktop : public WindowTest {
protected:
    static void SetUpTestSuite() {
        openbox = new QProcess;
        openbox->setProcessChannelMode(QProcess::ForwardedChannels);
        openbox->start("openbox", {"--sm-disable"});
    }
    static void TearDownTestSuite() {
        openbox->terminate();
        if (!openbox->waitForFinished(5000)) openbox->kill();
        openbox->waitForFinished(5000);
        delete openbox;
        openbox = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_TRUE(openbox->waitForStarted(5000)) << "openbox did not start";
        x = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(x), 0) << "no X display";
        root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        ASSERT_TRUE(openbox_manages_windows()) << "openbox manages no windows";
        WindowTest::SetUp();
        client = static_cast<xcb_window_t>(window->winId());
        // Set by openbox once it manages the window.
        ASSERT_TRUE(wait_until([&] { return !words(client, "_NET_WM_ALLOWED_ACTIONS").empty(); }, 10s));
    }
    void TearDown() override {
        WindowTest::TearDown();
        xcb_disconnect(x);
    }

    // Whether a window mapped now is managed: openbox tells what it allows.
    bool openbox_manages_windows() {
        const xcb_window_t probe = xcb_generate_id(x);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
        xcb_create_window(x, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        xcb_map_window(x, probe);
        xcb_flush(x);
        const bool managed = wait_until([&] { return !words(probe, "_NET_WM_ALLOWED_ACTIONS").empty(); }, 10s);
        xcb_destroy_window(x, probe);
        xcb_flush(x);
        return managed;
    }
    std::uint32_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const std::uint32_t found = reply != nullptr ? reply->atom : std::uint32_t{XCB_ATOM_NONE};
        std::free(reply);
        return found;
    }
    // A property of 32-bit words, whatever its type; empty when it is not set.
    std::vector<std::uint32_t> words(xcb_window_t window, const char* name) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            x, xcb_get_property(x, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        std::vector<std::uint32_t> found;
        if (reply != nullptr && reply->format == 32) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            found.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return found;
    }
    bool has(xcb_window_t window, const char* property, const char* value) {
        const std::vector<std::uint32_t> atoms = words(window, property);
        return std::find(atoms.begin(), atoms.end(), atom(value)) != atoms.end();
    }
    // Asks the window manager to add two states to the window, as a pager or
    // a key binding does.
    void ask_for_states(const char* first, const char* second) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = client;
        message.type = atom("_NET_WM_STATE");
        message.data.data32[0] = 1;  // add
        message.data.data32[1] = atom(first);
        message.data.data32[2] = second != nullptr ? atom(second) : 0;
        message.data.data32[3] = 2;  // from the user's tools
        xcb_send_event(x, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(x);
    }

    static QProcess* openbox;
    xcb_connection_t* x = nullptr;
    xcb_window_t root = 0;
    xcb_window_t client = 0;
};
QProcess* OpenboxDesktop::openbox = nullptr;

// The window says it has one size and cannot be maximized; the window
// manager then offers minimizing and closing, never maximizing or resizing.
// (openbox still draws its maximize button, disabled, where its title
// layout puts one between the label and a button the window has.)
TEST_F(OpenboxDesktop, TheFrameOffersNoMaximizing) {
    const std::vector<std::uint32_t> size = words(client, "WM_NORMAL_HINTS");
    ASSERT_GE(size.size(), 9u);
    constexpr std::uint32_t kMinSize = 1u << 4, kMaxSize = 1u << 5;
    EXPECT_EQ(size[0] & (kMinSize | kMaxSize), kMinSize | kMaxSize);
    EXPECT_EQ(QSize(static_cast<int>(size[5]), static_cast<int>(size[6])), kWindowSize);  // least
    EXPECT_EQ(QSize(static_cast<int>(size[7]), static_cast<int>(size[8])), kWindowSize);  // most

    const std::vector<std::uint32_t> motif = words(client, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3u);
    constexpr std::uint32_t kFunctions = 1, kDecorations = 2, kAll = 1, kMaximizeFunction = 16, kMaximizeButton = 64;
    EXPECT_TRUE(motif[0] & kFunctions);
    EXPECT_EQ(motif[1] & (kAll | kMaximizeFunction), 0u);
    if (motif[0] & kDecorations) {
        EXPECT_EQ(motif[2] & (kAll | kMaximizeButton), 0u);
    }

    for (const char* offered : {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MOVE"})
        EXPECT_TRUE(has(client, "_NET_WM_ALLOWED_ACTIONS", offered)) << offered;
    for (const char* refused :
         {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
        EXPECT_FALSE(has(client, "_NET_WM_ALLOWED_ACTIONS", refused)) << refused;
}

// Asked to maximize the window anyway, openbox leaves it as it was.
TEST_F(OpenboxDesktop, AskedToMaximizeTheWindowStaysAsItWas) {
    ask_for_states("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    // A state openbox grants, asked for after: once it shows, the first
    // request has been dealt with.
    ask_for_states("_NET_WM_STATE_ABOVE", nullptr);
    ASSERT_TRUE(wait_until([&] { return has(client, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"); }, 5s));
    EXPECT_FALSE(has(client, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT"));
    EXPECT_FALSE(has(client, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_HORZ"));
    EXPECT_FALSE(window->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(window->size(), kWindowSize);
}

class OwnTitleBar : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "wayland");
        WindowTest::SetUp();
        bar = window->findChild<QWidget*>("titleBar");
        ASSERT_NE(bar, nullptr) << "the window draws no title bar of its own";
    }
    // The window's own part, below its title bar.
    QSize clientSize() const { return window->size() - QSize(0, bar->height()); }

    QWidget* bar = nullptr;
};

// The states a widget was told it is in, as the system reports them.
class StateLog : public QObject {
public:
    explicit StateLog(QWidget& widget) : widget_(widget) { widget.installEventFilter(this); }
    ~StateLog() override { widget_.removeEventFilter(this); }
    StateLog(const StateLog&) = delete;
    StateLog& operator=(const StateLog&) = delete;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &widget_ && event->type() == QEvent::WindowStateChange) states.push_back(widget_.windowState());
        return false;
    }
    bool saw(Qt::WindowState state) const {
        return std::any_of(states.begin(), states.end(), [state](Qt::WindowStates seen) { return seen & state; });
    }
    std::vector<Qt::WindowStates> states;

private:
    QWidget& widget_;
};

// The compositor draws no title bar for the window, and Qt's own would
// offer maximizing whatever the window's size; the window draws its own in
// its place, with its title, minimize and close, above controls placed as
// everywhere else.
TEST_F(OwnTitleBar, TheWindowsOwnTitleBarOffersNoMaximizing) {
    EXPECT_EQ(window->windowHandle()->frameMargins(), QMargins()) << "Qt draws its title bar too";
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->geometry(), QRect(0, 0, window->width(), bar->height()));
    EXPECT_GE(bar->height(), QFontMetrics(QApplication::font()).height());
    EXPECT_EQ(control<QLabel>("titleText")->text(), window->windowTitle());
    QStringList buttons;
    for (const QAbstractButton* button : bar->findChildren<QAbstractButton*>())
        buttons << button->objectName() + "=" + button->accessibleName();
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({"titleClose=Close", "titleMinimize=Minimize"}));

    EXPECT_EQ(clientSize(), kWindowSize);
    // Every control below the bar, within the window's own part.
    for (const QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == bar || child->isHidden()) continue;
        EXPECT_TRUE(QRect(QPoint(0, bar->height()), kWindowSize).contains(child->geometry()))
            << child->objectName().toStdString();
    }
}

// The bar's buttons minimize and close the window.
TEST_F(OwnTitleBar, TheTitleBarsButtonsMinimizeAndClose) {
    const StateLog log(*window);
    QTest::mouseClick(control<QAbstractButton>("titleMinimize"), Qt::LeftButton);
    EXPECT_TRUE(wait_until([&] { return log.saw(Qt::WindowMinimized); }, 5s)) << "the window was not minimized";
    window->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::mouseClick(control<QAbstractButton>("titleClose"), Qt::LeftButton);
    EXPECT_TRUE(wait_until([&] { return !window->isVisible(); }, 5s)) << "the window did not close";
}

// Asked to maximize the window all the same, as a desktop's key binding
// does, the compositor maximizes it; the window is put back at once, keeps
// its size, and stays (weston cuts a window that keeps its size while
// maximized).
TEST_F(OwnTitleBar, AskedToMaximizeTheWindowStaysAsItWas) {
    QWindow& handle = *window->windowHandle();
    const StateLog log(*window);
    handle.setWindowStates(handle.windowStates() ^ Qt::WindowMaximized);
    ASSERT_TRUE(wait_until([&] { return log.saw(Qt::WindowMaximized); }, 5s))
        << "the compositor did not maximize the window";
    EXPECT_TRUE(wait_until([&] { return !(handle.windowStates() & Qt::WindowMaximized); }, 5s));
    EXPECT_FALSE(window->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(clientSize(), kWindowSize);
}

}  // namespace
}  // namespace doravel::ui
