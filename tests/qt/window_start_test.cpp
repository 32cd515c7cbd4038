// The window before and at its first paint.
#include <QLabel>
#include "window_fixture.hpp"

namespace doravel::ui {
namespace {

using namespace doravel::test;
using namespace std::chrono_literals;

// The window paints before it reads its working folder, so that what the
// folder holds never holds up the first picture; nothing is said of a read
// that has not begun.
TEST(WindowStart, PaintsBeforeItReadsItsWorkingFolder) {
    TempDir own, start;
    write_file(start / "started-here.txt", "x");
    ASSERT_EQ(platform::set_working_folder(start.path()), "");
    frmMain window(own.path().string(), nullptr);
    QTest::qWait(50);
    EXPECT_TRUE(window.launcher().lstFile.reading());
    EXPECT_FALSE(window.findChild<QLabel*>("lstFileNotice")->isVisible());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(wait_until([&] { return !window.launcher().lstFile.reading(); }, 5s));
    EXPECT_EQ(window.launcher().lstFile.count(), 1);
    EXPECT_EQ(platform::set_working_folder(platform::program_folder()), "");
}

}  // namespace
}  // namespace doravel::ui
