// The window at the desktop's text sizes.
#include <QApplication>
#include <QFontMetrics>
#include <QTreeWidget>

#include <map>

#include "ui/qt/help_viewer.hpp"
#include "window_fixture.hpp"

namespace doravel::ui {
namespace {

using namespace doravel::test;

// The desktop's text size, as its platform theme gives it to Qt, for the
// life of a test.
class DesktopTextSize {
public:
    // The font in force is copied before the body replaces it, so the destructor puts back exactly
    // that one, also when an ASSERT leaves the loop early.
    explicit DesktopTextSize(qreal points) : before_(QApplication::font()) {
        QFont font = before_;
        font.setPointSizeF(points);
        QApplication::setFont(font);
    }
    ~DesktopTextSize() { QApplication::setFont(before_); }
    DesktopTextSize(const DesktopTextSize&) = delete;
    DesktopTextSize& operator=(const DesktopTextSize&) = delete;

private:
    QFont before_;
};

// Each round opens a fresh window and help viewer under one desktop font and measures the controls
// against the rectangles kept from the default size.
TEST(WindowTextSize, GrowsWithTheDesktopsTextAndKeepsEveryCaptionWhole) {
    MessageBox::recordInsteadOfShowing(true);
    const qreal standard = QApplication::font().pointSizeF();
    const struct {
        qreal desktop;  // points
        // The desktop's points over 9, but not below 1: 12 points must widen the window from 355
        // to about 473 pixels, while 6 points must leave the default layout alone.
        double scale;   // the layout's, against the default
    } sizes[] = {{standard, 1.0}, {6, 1.0}, {12, 12 / 9.0}, {16, 16 / 9.0}};
    const char* names[] = {"Label1", "Label2", "Label3", "HH_DISPLAY", "lstAction", "lstFile", "cmdRun", "cmdDelete"};
    // Filled by the rounds whose scale is 1, so those must stay ahead of the larger ones; a name
    // not yet drawn would give an empty rectangle to compare with.
    std::map<std::string, QRect> drawn;  // at the default size
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.desktop);
        // Declared ahead of the window, so the font is set when the window is built and goes back
        // only after it is gone.
        const DesktopTextSize desktop(size.desktop);
        TempDir own;
        frmMain window(own.path().string(), nullptr);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const auto scaled = [&](int pixels) { return pixels * size.scale; };
        EXPECT_NEAR(window.width(), scaled(355), 1);
        EXPECT_NEAR(window.height(), scaled(318), 1);
        EXPECT_GE(window.font().pointSizeF(), 7.5);
        if (size.scale > 1) {
            // Halfway between 7.5 points and full growth: at 16 points the font must exceed 10.4,
            // where full scaling would give 13.3.
            EXPECT_GT(window.font().pointSizeF(), 7.5 * (1 + size.scale) / 2);
        }
        std::vector<QRect> places;
        for (const char* name : names) {
            SCOPED_TRACE(name);
            auto* widget = window.findChild<QWidget*>(name);
            ASSERT_NE(widget, nullptr);
            const QRect place = widget->geometry();
            if (size.scale == 1) {
                drawn[name] = place;
            } else {
                // In proportion to the default layout, within a pixel.
                const QRect at = drawn[name];
                EXPECT_NEAR(place.left(), scaled(at.left()), 1);
                EXPECT_NEAR(place.top(), scaled(at.top()), 1);
                EXPECT_NEAR(place.width(), scaled(at.width()), 1);
                EXPECT_NEAR(place.height(), scaled(at.height()), 1);
            }
            EXPECT_TRUE(window.rect().contains(place));
            for (const QRect& other : places) EXPECT_FALSE(place.intersects(other)) << "overlaps";
            places.push_back(place);
            // Every caption whole, in the control's own font.
            const QString text = widget->property("text").toString();
            // A control without a text property gives an empty string, so for it only the height
            // check has any force.
            const QFontMetrics metrics(widget->font());
            const int frame = qobject_cast<QPushButton*>(widget) ? 2 * 3 : 0;
            EXPECT_LE(metrics.horizontalAdvance(text) + frame, place.width());
            EXPECT_LE(metrics.height(), place.height());
        }
        // Every action in view at once, none cut short.
        auto* actions = window.findChild<QListView*>("lstAction");
        // Row 11 is the last of the twelve, in viewport coordinates, so its bottom edge tells
        // whether the list fits without scrolling.
        const QRect last = actions->visualRect(actions->model()->index(11, 0));
        EXPECT_LE(last.bottom(), actions->viewport()->height());
        for (int row = 0; row < 12; ++row) {
            const QString keyword = actions->model()->index(row, 0).data().toString();
            EXPECT_LE(QFontMetrics(actions->font()).horizontalAdvance(keyword), actions->viewport()->width());
        }
        // The help's contents pane grows with the text: every entry whole.
        HelpViewer* viewer = new HelpViewer(&window);
        viewer->showDefaultTopic(QStringLiteral(DORAVEL_BUILT_HELP));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
        QTreeWidget* contents = viewer->contents();
        ASSERT_TRUE(contents->isVisible());
        // 200 pixels at the default size, less 8 of slack: at 12 points the pane needs about 259.
        EXPECT_GE(contents->width(), scaled(200) - 8);
        for (QTreeWidgetItemIterator it(contents); *it; ++it) {
            const QRect row = contents->visualItemRect(*it);
            // The left edge includes the indentation, so a nested entry has less room for its
            // text.
            EXPECT_LE(row.left() + QFontMetrics(contents->font()).horizontalAdvance((*it)->text(0)),
                      contents->viewport()->width())
                << (*it)->text(0).toStdString();
        }
    }
    MessageBox::recordInsteadOfShowing(false);
}

}  // namespace
}  // namespace doravel::ui
