// The window on an X desktop whose Xft.dpi asks for larger text: Qt reads it
// once, as it starts, so each size is tried in a fresh child of this
// program on the test's own X server.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/wait.h>

#include <xcb/xcb.h>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "posix_support.hpp"
#include "support.hpp"
#include "ui/qt/frm_main.hpp"

namespace doravel::ui {
namespace {

using namespace doravel::test;

// Writes the window's dpi, size and font in the screen's own pixels (Qt
// scales by Xft.dpi / 96, and so does the window where Qt does not), and the first
// control whose caption does not fit, if any, to "window.txt" in the
// folder it starts in.
DORAVEL_CHILD_HELPER(window_at_the_desktops_dpi) {
    const fs::path answer = fs::current_path() / "window.txt";
    TempDir own;
    frmMain window(own.path().string(), nullptr);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 2;
    std::string cut = "-";
    for (const char* name : {"Label1", "Label2", "Label3", "HH_DISPLAY", "cmdRun", "cmdDelete"}) {
        auto* control = window.findChild<QWidget*>(name);
        if (control == nullptr) return 3;
        const QFontMetrics metrics(control->font());
        const int frame = qobject_cast<QPushButton*>(control) != nullptr ? 2 * 3 : 0;
        if (metrics.horizontalAdvance(control->property("text").toString()) + frame > control->width() ||
            metrics.height() > control->height())
            cut = name;
    }
    const double ratio = window.devicePixelRatioF();
    std::ofstream(answer) << window.logicalDpiY() * ratio << ' ' << window.width() * ratio << ' '
                          << window.height() * ratio << ' ' << QFontInfo(window.font()).pixelSize() * ratio << ' '
                          << cut << '\n';
    return 0;
}

// What xrdb -load does: the root window's resources, as Qt reads them.
void setResources(const std::string& resources) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* connection = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(resources.size()), resources.data());
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));  // done once answered
}

TEST(DesktopDpi, TheWindowGrowsWithXftDpiAndKeepsEveryCaptionWhole) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    const struct {
        int dpi;  // 0: none set
        double scale;
    } sizes[] = {{0, 1.0}, {96, 1.0}, {120, 1.25}, {144, 1.5}, {192, 2.0}};
    // Qt scales the whole window by the dpi; where it is told not to, the
    // window's own layout grows with it.
    for (const auto& [size, qt_scales] : {std::pair{sizes[0], true},
                                          {sizes[1], true},
                                          {sizes[2], true},
                                          {sizes[3], true},
                                          {sizes[4], true},
                                          {sizes[0], false},
                                          {sizes[2], false},
                                          {sizes[3], false},
                                          {sizes[4], false}}) {
        SCOPED_TRACE(testing::Message() << size.dpi << (qt_scales ? " dpi, scaled by Qt" : " dpi, not scaled by Qt"));
        if (qt_scales) {
            ::unsetenv("QT_ENABLE_HIGHDPI_SCALING");
        } else {
            ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
        }
        ASSERT_NO_FATAL_FAILURE(
            setResources(size.dpi == 0 ? "" : "Xft.antialias:\t1\nXft.dpi:\t" + std::to_string(size.dpi) + "\n"));
        TempDir folder;
        const int status = run_test_child("/proc/self/exe", "window_at_the_desktops_dpi", folder.path());
        ::unsetenv("QT_ENABLE_HIGHDPI_SCALING");
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::istringstream line(read_file(folder / "window.txt"));
        double dpi = 0, width = 0, height = 0, font = 0;
        std::string cut;
        line >> dpi >> width >> height >> font >> cut;
        EXPECT_EQ(dpi, size.dpi == 0 ? 96 : size.dpi);
        // 355 x 318 and 7.5 pt at 96 dpi, in proportion.
        EXPECT_NEAR(width, 355 * size.scale, 1);
        EXPECT_NEAR(height, 318 * size.scale, 1);
        EXPECT_NEAR(font, 10 * size.scale, 1);
        EXPECT_EQ(cut, "-") << "a caption cut short";
    }
    setResources("");
}

}  // namespace
}  // namespace doravel::ui
