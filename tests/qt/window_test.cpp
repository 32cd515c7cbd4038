// The window as a user has it: its controls, choices, notices and messages.
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <thread>

#include <sys/stat.h>

#include "ui/qt/announcer.hpp"
#include "ui/qt/controls.hpp"
#include "ui/qt/help_viewer.hpp"
#include "window_fixture.hpp"

namespace doravel::ui {
namespace {

using namespace doravel::test;
using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// Drives the launcher window as a user would, with mouse, keys, tooltips and screen reader
// queries, and checks what is shown and what the driver is started with. In most tests documents
// are put in a folder first, an action is clicked so that the file list is read again, a document
// is clicked and RUN is pressed; the arguments then come from a recording driver. Messages are
// recorded instead of shown, and asked() hands over those since its last call, so a second call
// starts from empty. Reads of a folder end later than the click that begins them, so a list is
// looked at only after the window has settled or a wait has succeeded. The helpers can fail
// fatally, and ASSERT_NO_FATAL_FAILURE is what ends the test when they do.
TEST_F(WindowTest, ControlsStandWhereTheyWereDrawn) {
    EXPECT_EQ(window->windowTitle(), q(std::string(kWindowCaption)));
    EXPECT_EQ(window->size(), QSize(355, 318));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());  // not resizable
    // A frame offers closing and minimizing, never maximizing.
    for (const Qt::WindowFlags flags : {window->windowFlags(), window->windowHandle()->flags()}) {
        // Both sets of flags are checked, the widget's own and those of the window handle made for
        // it, since the handle's are what the window system is given.
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    }
    EXPECT_FALSE(window->windowIcon().isNull());
    // QIcon does not enlarge a smaller picture to the size asked for, so a full 32 by 32 result
    // shows that the icon holds a picture at least that large.
    EXPECT_EQ(window->windowIcon().pixmap(32, 32).size(), QSize(32, 32));
    // Places are relative to each control's parent widget, as geometry() gives them, with x, y,
    // width and height in that order.
    const struct {
        const char* name;
        const char* caption;  // nullptr for a list
        QRect place;
    } controls[] = {
        {"Label1", "ACTION", {64, 16, 41, 17}},     {"Label2", "ON", {144, 16, 25, 17}},
        {"Label3", "FILE", {208, 16, 33, 17}},      {"HH_DISPLAY", "Help", {280, 8, 41, 25}},
        {"lstAction", nullptr, {32, 40, 113, 225}}, {"lstFile", nullptr, {160, 40, 161, 227}},
        {"cmdRun", "RUN", {56, 280, 65, 17}},       {"cmdDelete", "Delete Table of Contents", {168, 280, 145, 17}},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget* widget = control<QWidget>(c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), c.place);
        // The cast gives null for another kind of widget. A list fails both this cast and the one
        // to QPushButton, so its null caption is never compared.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), c.caption);
            EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
        }
        if (auto* push = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(push->text(), c.caption);
            EXPECT_FALSE(push->isDefault());
            // A button with autoDefault on becomes the default one when it takes the focus in a
            // dialog, so checking isDefault() alone would not show that Enter elsewhere presses
            // nothing.
            EXPECT_FALSE(push->autoDefault());
        }
    }
}

TEST_F(WindowTest, TabOrderStartsInTheDocumentList) {
    EXPECT_EQ(window->focusWidget(), files());
    // The first name stands again at the end, so the walk also proves that the order closes into a
    // ring of five controls.
    const char* order[] = {"lstFile", "lstAction", "cmdRun", "cmdDelete", "HH_DISPLAY", "lstFile"};
    QWidget* at = files();
    for (const char* name : order) {
        EXPECT_EQ(at->objectName(), name);
        int steps = 0;
        // Qt's focus chain also runs through labels, hidden widgets and the window itself, which
        // the Tab key passes over. The loop skips them by the same marks: no focus policy, not
        // visible, or not inside the window.
        do {
            at = at->nextInFocusChain();
            // The count keeps a chain without any fitting control from looping for ever; it starts
            // again at 0 for each name.
            ASSERT_LT(++steps, 200) << "the focus chain never comes to the next control";
        } while (at->focusPolicy() == Qt::NoFocus || !at->isVisible() || !window->isAncestorOf(at));
    }
}

TEST_F(WindowTest, CaptionsFitAndAllActionsShowAtOnce) {
    // QFontInfo tells which font is really used, where the QFont would only tell which was asked
    // for. The widths measured below mean little if another font has been put in its place.
    const QFontInfo font(window->font());
    EXPECT_EQ(font.family(), "DejaVu Sans");
    for (const char* name : {"Label1", "Label2", "Label3", "HH_DISPLAY", "cmdRun", "cmdDelete"}) {
        QWidget* widget = control<QWidget>(name);
        // Labels and buttons both have a "text" property, so one line reads either without a cast.
        const QString text = widget->property("text").toString();
        const QFontMetrics metrics(widget->font());
        // Three pixels on each side are left for the frame, so the caption of cmdRun, 65 wide, may
        // take at most 59. A label has no frame and may fill its whole width.
        const int margin = qobject_cast<QPushButton*>(widget) ? 2 * 3 : 0;  // the button's frame
        EXPECT_LE(metrics.horizontalAdvance(text) + margin, widget->width()) << name;
        EXPECT_LE(metrics.height(), widget->height()) << name;
    }
    QListView* list = actions();
    EXPECT_EQ(list->model()->rowCount(), static_cast<int>(kActionKeywords.size()));
    // Row 11 is the last of twelve actions. If an action is added, this index has to move with it,
    // though the scroll bar's maximum of 0 still tells whether the whole list fits.
    const QRect last = list->visualRect(list->model()->index(11, 0));
    EXPECT_LE(last.bottom(), list->viewport()->height());
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    const QFontMetrics metrics(list->font());
    for (const QString& keyword : rows(list))
        EXPECT_LE(metrics.horizontalAdvance(keyword), list->viewport()->width()) << keyword.toStdString();
    // Rows as tall as the font's line spacing and more, so that underscores
    // stand clear of the row below.
    tree.add("txt", "hymn.txt");
    // The file list needs at least one entry here, or its row 0 below would have no rectangle to
    // measure.
    ASSERT_NO_FATAL_FAILURE(click(list, "SHOW_TXT"));
    for (QListView* view : {actions(), files()}) {
        const QRect row = view->visualRect(view->model()->index(0, 0));
        EXPECT_GE(row.height(), QFontMetrics(view->font()).lineSpacing() + 2) << view->objectName().toStdString();
    }
}

TEST_F(WindowTest, OpensWithTheActionsAndTheStartFolder) {
    EXPECT_EQ(rows(actions()), q(kActionKeywords));
    EXPECT_TRUE(nothingChosen(actions()));
    // With no action chosen the pattern is * on the working folder, so a file of any extension is
    // listed.
    EXPECT_EQ(rows(files()), QStringList{"started-here.txt"});
    EXPECT_FALSE(files()->selectionModel()->hasSelection());
}

TEST_F(WindowTest, MouseChoicesRunTheDriverAndReset) {
    tree.add("dn", "poem.dn");
    tree.add("dn", "SONG.DN");
    RecordingDriver driver(own.path());
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_DN"));
    // Matching and sorting both ignore letter case: SONG.DN is found for SHOW_DN, and it comes
    // after poem.dn although a capital S sorts before a small p by its byte.
    EXPECT_EQ(rows(files()), (QStringList{"poem.dn", "SONG.DN"}));
    ASSERT_NO_FATAL_FAILURE(click(files(), "poem.dn"));
    ASSERT_NO_FATAL_FAILURE(press(button("cmdRun")));

    // The driver is given the document's name without its extension, so poem.dn arrives as poem.
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_DN", "poem"}));
    EXPECT_TRUE(asked().empty());
    EXPECT_EQ(rows(actions()).size(), static_cast<qsizetype>(kActionKeywords.size()));
    EXPECT_TRUE(nothingChosen(actions()));
    EXPECT_TRUE(nothingChosen(files()));
    EXPECT_EQ(rows(files()), (QStringList{"poem.dn", "SONG.DN"}));  // same folder and pattern

    // The reset has cleared both choices, so this second RUN has nothing to work on and must end
    // in a message instead of starting the driver again with the old pair.
    ASSERT_NO_FATAL_FAILURE(press(button("cmdRun")));
    EXPECT_EQ(
        asked(),
        (std::vector<std::pair<QString, QString>>{{q(kTitle), "You must select an Action and a File to work on."}}));

    // The same entries, chosen again after the reset, count again.
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_DN"));
    ASSERT_NO_FATAL_FAILURE(click(files(), "poem.dn"));
    ASSERT_NO_FATAL_FAILURE(press(button("cmdRun")));
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_DN", "poem"}));
}

// A terminal that ends without starting the driver: the window says so
// once it knows, and shows the choice again, ready for another RUN.
TEST_F(WindowTest, ATerminalThatDidNotStartTheDriverGivesTheChoiceBack) {
    tree.add("txt", "hymn.txt");
    // This driver is here to show that it is not started; recorded() is asked at the end.
    RecordingDriver driver(own.path());
    TempDir terminals;
    // The script ends with status 1 without running anything it is given. Its mode must let it be
    // executed, or the test would meet a different failure.
    write_file(terminals / "fails", "#!/bin/sh\nexit 1\n", fs::perms(0755));
    TempDir runtime;
    // DISPLAY makes it look as if there were an X display. Nothing has to answer there, since the
    // script that stands for the terminal opens no window.
    const ScopedEnv display("DISPLAY", ":99");
    // Wayland sockets are looked for in XDG_RUNTIME_DIR, so an empty folder keeps the session the
    // tests run in out of the result.
    const ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.str().c_str());
    const ScopedEnv setting("DORAVEL_TERMINAL", (terminals / "fails").c_str());
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(click(files(), "hymn.txt"));
    // The failure may come before the list is read again, or after.
    QTest::mouseClick(button("cmdRun"), Qt::LeftButton);
    // The click is delivered before mouseClick returns, so this sees the reset that RUN does at
    // once, before the wait below lets the failure be told.
    EXPECT_TRUE(nothingChosen(actions()));
    QElapsedTimer waited;
    waited.start();
    std::vector<std::pair<QString, QString>> said;
    // asked() gives a message up once, so what it returns is kept in said and the loop stops at
    // the first find. qWait runs the event loop, without which the news of the failed terminal
    // could not come in.
    while (said.empty() && waited.elapsed() < 10000) {
        QTest::qWait(20);
        said = asked();
    }
    // This has to be fatal, because said[0] is read below.
    ASSERT_EQ(said.size(), 1u);
    // The list may still be in the middle of its read after RUN; the document can be shown as
    // chosen only once it is listed again.
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_TRUE(said[0].second.startsWith("DORSHOW.BAT could not be started: the terminal "))
        << said[0].second.toStdString();
    EXPECT_EQ(actions()->currentIndex().data().toString(), "SHOW_TXT");
    EXPECT_EQ(files()->currentIndex().data().toString(), "hymn.txt");
    // In Qt the current entry and the selected one are kept apart. An entry that is current but
    // not selected would not look chosen, so both are checked.
    EXPECT_TRUE(actions()->selectionModel()->isSelected(actions()->currentIndex()));
    EXPECT_EQ(button("cmdRun")->accessibleDescription(), "DORSHOW.BAT SHOW_TXT \"hymn\"");
    EXPECT_FALSE(driver.recorded());
}

TEST_F(WindowTest, KeyboardChoicesRunTheDriver) {
    tree.add("txt", "hymn.txt");
    tree.add("txt", "psalm.txt");
    RecordingDriver driver(own.path());
    actions()->setFocus();
    QTest::keyClick(actions(), Qt::Key_Home);
    // Home goes to row 0, and six steps down lead to row 6, SHOW_TXT. The steps pass over other
    // actions, so the file list is looked at only after settling.
    for (int i = 0; i < 6; ++i) QTest::keyClick(actions(), Qt::Key_Down);
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(window->launcher().lstAction.Tag, "SHOW_TXT");
    EXPECT_EQ(rows(files()), (QStringList{"hymn.txt", "psalm.txt"}));
    // The file list stands before the action list in the tab order, so going back from the actions
    // reaches it. Two Tabs from there, over the actions again, reach RUN.
    QTest::keyClick(actions(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), files());
    QTest::keyClick(files(), Qt::Key_End);
    // The choice follows the cursor at once: End alone sets the document, with no Space or Enter
    // to confirm it.
    EXPECT_EQ(window->launcher().lstFile.Tag, "psalm");
    QTest::keyClick(files(), Qt::Key_Tab);
    QTest::keyClick(actions(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button("cmdRun"));
    QTest::keyClick(button("cmdRun"), Qt::Key_Space);
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_TXT", "psalm"}));
}

TEST_F(WindowTest, AScreenReaderCanNameEveryControl) {
    tree.add("txt", "hymn.txt");
    const struct {
        const char* control;
        const char* name;
    } cases[] = {
        {"lstAction", "ACTION"}, {"lstFile", "FILE"}, {"cmdRun", "RUN"}, {"cmdDelete", "Delete Table of Contents"},
        {"HH_DISPLAY", "Help"},
    };
    for (const auto& c : cases) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control<QWidget>(c.control));
        ASSERT_NE(accessible, nullptr) << c.control;
        EXPECT_EQ(accessible->text(QAccessible::Name), c.name) << c.control;
    }
    // The same interface is asked before and after the choices, so the second answer shows that
    // the description is kept up to date on the button itself.
    QAccessibleInterface* run = QAccessible::queryAccessibleInterface(button("cmdRun"));
    EXPECT_EQ(run->text(QAccessible::Description), "Choose an action and a document first.");
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(click(files(), "hymn.txt"));
    EXPECT_EQ(run->text(QAccessible::Description), "DORSHOW.BAT SHOW_TXT \"hymn\"");
}

// What explains an empty list is read from the list itself, and the first
// step into a list moves its cursor, which is what Qt tells a screen reader
// of, as every later step does.
TEST_F(WindowTest, AScreenReaderHearsTheNoticeAndTheFirstStep) {
    // fs::remove takes away a folder only if it is empty, so no document may be added to ips
    // before this.
    fs::remove(tree.folder("ips"));
    tree.add("dn", "poem.dn");
    tree.add("dn", "song.dn");
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(files());
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_IPS"));
    // Only the start is compared, because the notice goes on with the real folder that the drive
    // letter stands for.
    EXPECT_TRUE(
        list->text(QAccessible::Description).startsWith("The folder c:\\LocalMiKTeX 2.6\\doc\\ips does not exist."))
        << list->text(QAccessible::Description).toStdString();
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_DN"));
    // The explanation has to go once the list has documents, or a screen reader would go on
    // reading out a folder that no longer matters.
    EXPECT_EQ(list->text(QAccessible::Description), "");

    files()->setFocus();
    // NoUpdate makes row 0 current without selecting it. From this state an ordinary step down
    // would go to row 1 and pass over the first document.
    files()->selectionModel()->setCurrentIndex(files()->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    std::vector<int> rows_told;
    // Connected after the cursor was placed, so that placing it is not among the rows told.
    QObject::connect(files()->selectionModel(), &QItemSelectionModel::currentChanged,
                     [&](const QModelIndex& current) { rows_told.push_back(current.row()); });
    QTest::keyClick(files(), Qt::Key_Down);
    QTest::keyClick(files(), Qt::Key_Down);
    // The last two moves are what counts, since the first step may take the cursor off row 0
    // before putting it back: -1, 0, 1 passes as 0, 1. The min keeps the range inside the vector
    // when fewer than two moves came, and the comparison then fails as it should.
    EXPECT_EQ(std::vector<int>(rows_told.end() - std::min<std::ptrdiff_t>(2, std::ssize(rows_told)), rows_told.end()),
              (std::vector<int>{0, 1}));
    EXPECT_EQ(window->launcher().lstFile.Tag, "song");
}

TEST_F(WindowTest, AChoiceCannotBeClearedByTheUser) {
    tree.add("dn", "poem.dn");
    tree.add("dn", "SONG.DN");
    RecordingDriver driver(own.path());
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_DN"));
    ASSERT_NO_FATAL_FAILURE(click(files(), "poem.dn"));
    for (QListView* view : {files(), actions()}) {
        SCOPED_TRACE(view->objectName().toStdString());
        // value(0) gives an invalid index for an empty selection, which the next line catches,
        // where at(0) would go out of range.
        const QModelIndex chosen = view->selectionModel()->selectedIndexes().value(0);
        ASSERT_TRUE(chosen.isValid());
        // Ctrl+click on the chosen entry, Ctrl+space on it, a click below the entries.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, view->visualRect(chosen).center());
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Space, Qt::ControlModifier);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, {5, view->viewport()->height() - 2});
        // Qt's single selection lets Ctrl with a click or with Space take a selection off. The
        // list would then show nothing chosen while the launcher still held a document, so the
        // selection must come through all three unchanged.
        EXPECT_EQ(view->selectionModel()->selectedIndexes(), QModelIndexList{chosen});
    }
    EXPECT_EQ(window->launcher().lstAction.Tag, "SHOW_DN");
    EXPECT_EQ(window->launcher().lstFile.Tag, "poem");
    EXPECT_EQ(button("cmdRun")->accessibleDescription(), "DORSHOW.BAT SHOW_DN \"poem\"");
    ASSERT_NO_FATAL_FAILURE(press(button("cmdRun")));
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_DN", "poem"}));
}

TEST_F(WindowTest, RunsTooltipSaysWhatRunWillStart) {
    tree.add("txt", "hymn.txt");
    // Qt takes a tooltip that looks like HTML for rich text. Put in unescaped, this name would
    // lose its marks and be shown in bold.
    tree.add("txt", "<b>bold\tand tab.txt");
    RecordingDriver driver(own.path());
    QPushButton* run = button("cmdRun");
    const QString choose = "Choose an action and a document first.";
    // A tooltip may hold markup, so it is compared as it reads, by way of read_tip. The accessible
    // description is plain text and is compared directly.
    EXPECT_EQ(read_tip(run->toolTip()), choose);
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
    EXPECT_EQ(run->accessibleDescription(), choose);
    ASSERT_NO_FATAL_FAILURE(click(files(), "hymn.txt"));
    EXPECT_EQ(run->accessibleDescription(), "DORSHOW.BAT SHOW_TXT \"hymn\"");
    // The document stays chosen under another action, though not listed there.
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_IPS"));
    EXPECT_EQ(run->accessibleDescription(), "DORSHOW.BAT SHOW_IPS \"hymn\"");
    EXPECT_EQ(read_tip(run->toolTip()), "DORSHOW.BAT SHOW_IPS \"hymn\"");
    ASSERT_NO_FATAL_FAILURE(press(run));
    // Only hymn.txt exists, yet the driver is started: the launcher passes on the name and does
    // not ask for a document of the new action's kind.
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_IPS", "hymn"}));
    // A screen reader hears what was started, until the next choice.
    EXPECT_EQ(run->accessibleDescription(), "Started DORSHOW.BAT SHOW_IPS \"hymn\". " + choose);
    EXPECT_EQ(control<Announcer>("announcer")->said(), "Started DORSHOW.BAT SHOW_IPS \"hymn\".");
    EXPECT_EQ(read_tip(run->toolTip()), choose);
    // A name with marks and a tab reads as it is, the tab made visible.
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
    // Rows are found by what they show, so the click has to name the entry with the arrow that
    // stands for the tab.
    ASSERT_NO_FATAL_FAILURE(click(files(), QString::fromUtf8("<b>bold\u21e5and tab.txt")));
    EXPECT_EQ(run->accessibleDescription(), QString::fromUtf8("DORSHOW.BAT SHOW_TXT \"<b>bold\u21e5and tab\""));
    EXPECT_EQ(read_tip(run->toolTip()), QString::fromUtf8("DORSHOW.BAT SHOW_TXT \"<b>bold\u21e5and tab\""));
    ASSERT_NO_FATAL_FAILURE(press(run));
    // The arrow is for reading only. The driver gets the real tab, without which it would not find
    // the file.
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_TXT", "<b>bold\tand tab"}));
}

TEST_F(WindowTest, LongNamesKeepTheirEndsAndShowWholeInATooltip) {
    const std::string longest = std::string(251, 'x') + ".txt";  // 255 bytes, as long as a name can be
    const std::vector<std::string> names = {"chapter976 section 182600.txt", "chapter976 section 182601.txt", longest,
                                            "new\nline.txt", "short.txt"};
    for (const std::string& name : names) tree.add("txt", name);
    RecordingDriver driver(own.path());
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
    QListView* list = files();
    // The delegate that draws the rows is asked for their text, so shortening can be checked
    // without looking at pixels.
    auto* delegate = dynamic_cast<EntryDelegate*>(list->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const struct {
        std::string name;
        QString shown_whole;  // as the row would show it if it fitted
        bool fits;
    } cases[] = {
        // Those that fit first: a tooltip shown takes a moment to go.
        {"new\nline.txt", QString::fromUtf8("new\u21b5line.txt"), true},
        {"short.txt", "short.txt", true},
        {"chapter976 section 182600.txt", "chapter976 section 182600.txt", false},
        {longest, q(longest), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // rows() gives the text of the entries, where a line break is already an arrow, so the
        // search is for that text and not for the file's name. A miss gives -1 and stops the test.
        const int row = rows(list).indexOf(c.shown_whole);
        ASSERT_GE(row, 0);
        const QModelIndex index = list->model()->index(row, 0);
        // This must come before visualRect, whose result is in the viewport's coordinates: for a
        // row out of view it would lie outside, and the tooltip event would point at nothing.
        list->scrollTo(index);
        // These are the facts a view hands its delegate when it paints. The rectangle's width and
        // the font decide whether the name has to be shortened.
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.rect = list->visualRect(index);
        option.font = list->font();
        option.fontMetrics = QFontMetrics(list->font());
        const QString shown = delegate->shownText(option, index);
        // The event is sent straight to the viewport, which is what Qt does after the pointer has
        // rested a while, so the test need not wait for the hover delay.
        QHelpEvent tip(QEvent::ToolTip, option.rect.center(), list->viewport()->mapToGlobal(option.rect.center()));
        QApplication::sendEvent(list->viewport(), &tip);
        if (c.fits) {
            EXPECT_EQ(shown, c.shown_whole);
            EXPECT_FALSE(QToolTip::isVisible());
        } else {
            EXPECT_NE(shown, c.shown_whole);
            // U+2026 is the ellipsis. With the extension still at the end, the cut has to lie
            // inside the name and not at its tail.
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(".txt")) << shown.toStdString();
            EXPECT_TRUE(QToolTip::isVisible());
            EXPECT_EQ(read_tip(QToolTip::text()), c.shown_whole);
        }
    }
    // Apart by their ends, as the names are.
    const QModelIndex first = list->model()->index(rows(list).indexOf("chapter976 section 182600.txt"), 0);
    const QModelIndex second = list->model()->index(rows(list).indexOf("chapter976 section 182601.txt"), 0);
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualRect(first);
    option.fontMetrics = QFontMetrics(list->font());
    // Both names are measured in the first one's rectangle, so only their last digits before the
    // extension, 0 and 1, can make the shown texts differ.
    EXPECT_NE(delegate->shownText(option, first), delegate->shownText(option, second));

    ASSERT_NO_FATAL_FAILURE(click(list, QString::fromUtf8("new\u21b5line.txt")));
    ASSERT_NO_FATAL_FAILURE(press(button("cmdRun")));
    // The shown arrow becomes the real line break again on the way to the driver.
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_TXT", "new\nline"}));
}

TEST_F(WindowTest, EnterPressesTheFocusedButtonAndTheFirstDownChoosesTheFirstEntry) {
    tree.add("dn", "poem.dn");
    tree.add("dn", "SONG.DN");
    RecordingDriver driver(own.path());
    actions()->setFocus();
    // Focus alone chooses no action. The first Down must land on row 0, SHOW_DN, and not step past
    // it to row 1.
    QTest::keyClick(actions(), Qt::Key_Down);
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(window->launcher().lstAction.Tag, "SHOW_DN");
    files()->setFocus();
    QTest::keyClick(files(), Qt::Key_Down);
    EXPECT_EQ(window->launcher().lstFile.Tag, "poem");
    QTest::keyClick(files(), Qt::Key_Down);
    EXPECT_EQ(window->launcher().lstFile.Tag, "SONG");
    button("cmdRun")->setFocus();
    // The button is neither default nor autoDefault, so Qt's handling of default buttons cannot be
    // what makes Return press it.
    QTest::keyClick(button("cmdRun"), Qt::Key_Return);
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_DN", "SONG"}));

    // After the reset, once more, with the keypad's Enter.
    ASSERT_NO_FATAL_FAILURE(settle());
    actions()->setFocus();
    // Down lands on row 0 again only if the reset took the cursor back as well as the selection;
    // from a cursor left on row 0 it would go on to the second action.
    QTest::keyClick(actions(), Qt::Key_Down);
    ASSERT_NO_FATAL_FAILURE(settle());
    files()->setFocus();
    QTest::keyClick(files(), Qt::Key_End);
    button("cmdRun")->setFocus();
    // The keypad's key has its own code and brings a modifier with it, so handling that knows only
    // Return, or expects no modifiers, would miss it.
    QTest::keyClick(button("cmdRun"), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_DN", "SONG"}));

    button("cmdDelete")->setFocus();
    QTest::keyClick(button("cmdDelete"), Qt::Key_Return);
    EXPECT_EQ(asked(), (std::vector<std::pair<QString, QString>>{{q(kTitle), "Table of Contents Deleted."}}));
    // Enter elsewhere presses nothing: there is no default button.
    files()->setFocus();
    QTest::keyClick(files(), Qt::Key_Return);
    // The message about the table of contents was taken by the call above, so anything found here
    // would come from this last Return.
    EXPECT_TRUE(asked().empty());
}

// A list too long to lay out at once is laid out a batch at a time; keys
// pressed meanwhile work on the whole of it.
TEST_F(WindowTest, ALongListIsWholeToTheKeysAtOnce) {
    // One and a half batches: the last row lies in the second batch, so it is not yet laid out
    // when the first one is done.
    const int count = ChoiceList::kLayoutBatch * 3 / 2;
    const fs::path txt = tree.folder("txt");
    // Counting from 100000 gives each number six digits, so the order by name is the order by
    // number and the last row is known. The temporary stream makes an empty file and closes it at
    // once.
    for (int i = 0; i < count; ++i) std::ofstream(txt / ("n" + std::to_string(100000 + i) + ".txt"));
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
    ASSERT_EQ(files()->model()->rowCount(), count);
    files()->setFocus();
    // Pressed as soon as the model has its rows, without waiting for the layout. End must go by
    // the model and not by the rows laid out so far.
    QTest::keyClick(files(), Qt::Key_End);
    EXPECT_EQ(window->launcher().lstFile.Tag, "n" + std::to_string(100000 + count - 1));
    // The scroll bar's range grows as rows are laid out, so it tells how far the layout has come.
    ASSERT_TRUE(wait_until([&] { return files()->verticalScrollBar()->maximum() > ChoiceList::kLayoutBatch; }, 10s));
    ASSERT_TRUE(wait_until(
        [&] { return files()->viewport()->rect().intersects(files()->visualRect(files()->currentIndex())); }, 2s))
        << "the last entry is chosen but out of view";

    // A re-read that keeps the choice lays the list out again a batch at a
    // time: the chosen row stays in view, and the list where it was.
    const int maximum = files()->verticalScrollBar()->maximum();
    // One step off the end, the position can be told from one that was merely pushed to the end by
    // the new layout.
    files()->verticalScrollBar()->setValue(maximum - files()->verticalScrollBar()->singleStep());  // a row up
    const int scrolled = files()->verticalScrollBar()->value();
    // The chosen last row must still be in view after that step, or the check after the re-read
    // would prove nothing.
    ASSERT_TRUE(files()->viewport()->rect().intersects(files()->visualRect(files()->currentIndex())));
    // No action is chosen again: the list has to notice the new file by itself. The name zz.txt
    // sorts after those that begin with n, so the chosen document keeps its row, count - 1.
    write_file(txt / "zz.txt", "");
    // The model has its new row before the layout is through. The larger maximum is what shows
    // that the second layout has passed the first one's end.
    ASSERT_TRUE(wait_until(
        [&] { return files()->model()->rowCount() == count + 1 && files()->verticalScrollBar()->maximum() > maximum; },
        10s));
    EXPECT_EQ(files()->currentIndex().row(), count - 1);
    EXPECT_EQ(window->launcher().lstFile.Tag, "n" + std::to_string(100000 + count - 1));
    EXPECT_EQ(files()->verticalScrollBar()->value(), scrolled);
    EXPECT_TRUE(files()->viewport()->rect().intersects(files()->visualRect(files()->currentIndex())))
        << "the chosen entry went out of view";
    QTest::keyClick(files(), Qt::Key_Home);
    EXPECT_EQ(window->launcher().lstFile.Tag, "n100000");
    EXPECT_EQ(files()->verticalScrollBar()->value(), 0);
}

TEST_F(WindowTest, SwitchingActionsKeepsTheChosenDocument) {
    tree.add("txt", "hymn.txt");
    RecordingDriver driver(own.path());
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(click(files(), "hymn.txt"));
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_IPS"));
    ASSERT_NO_FATAL_FAILURE(press(button("cmdRun")));
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_IPS", "hymn"}));
}

TEST_F(WindowTest, ADoubleClickIsOneChoice) {
    tree.add("tex", "plain.tex");
    const QListView* list = actions();
    const QModelIndex tex = list->model()->index(4, 0);
    // The number is noted beforehand and compared as a difference, since the reads at the window's
    // start have already counted.
    const auto before = window->launcher().lstFile.generation();
    // A double click brings an ordinary press and release with it, so the list hears of both a
    // click and a double click. If each counted as a choice, the folder would be read twice.
    QTest::mouseDClick(actions()->viewport(), Qt::LeftButton, {}, list->visualRect(tex).center());
    EXPECT_EQ(window->launcher().lstFile.generation(), before + 1);  // listed once
    EXPECT_EQ(window->launcher().lstAction.Tag, "SHOW_TEX");
    EXPECT_TRUE(asked().empty());
}

TEST_F(WindowTest, AFolderThatIsMissingShowsANoticeInstead) {
    fs::remove(tree.folder("ips"));
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_IPS"));
    auto* notice = control<QLabel>("lstFileNotice");
    EXPECT_TRUE(notice->isVisible());
    // The notice breaks its own lines to fit the list, so the breaks are turned back into spaces
    // before comparing. The replacement is done on a copy of the text.
    EXPECT_TRUE(QString(notice->text())
                    .replace('\n', ' ')
                    .startsWith("The folder c:\\LocalMiKTeX 2.6\\doc\\ips does not exist."))
        << notice->text().toStdString();
    EXPECT_EQ(files()->model()->rowCount(), 0);
    // With no entries there is nothing under the pointer, so the click must leave the document
    // unset.
    QTest::mouseClick(files()->viewport(), Qt::LeftButton, {}, files()->viewport()->rect().center());
    EXPECT_EQ(window->launcher().lstFile.Tag, "");

    tree.add("txt", "hymn.txt");
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(rows(files()), QStringList{"hymn.txt"});
}

// Text no installed font has is drawn as boxes: by a stand-in font that has
// no character map, or as a real font's glyph 0.
TEST_F(WindowTest, BengaliGujaratiAndTamilNamesAreDrawnWithoutBoxes) {
    const QStringList names{QString::fromUtf8("বাংলা গান.txt"), QString::fromUtf8("ગુજરાતી કવિતા.txt"),
                            QString::fromUtf8("தமிழ் பாடல்.txt")};
    for (const QString& name : names) tree.add("txt", name.toStdString());
    ASSERT_NO_FATAL_FAILURE(click(actions(), "TXT2TAMIL"));
    ASSERT_EQ(rows(files()).size(), names.size());
    for (const QString& name : rows(files())) {
        // The layout picks fonts for missing characters as drawing does, so its glyph runs tell
        // which font serves each part of the name.
        QTextLayout layout(name, files()->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const bool real_font = !run.rawFont().fontTable("cmap").isEmpty();
            for (const quint32 glyph : run.glyphIndexes()) {
                EXPECT_TRUE(real_font && glyph != 0) << name.toStdString() << ": a box where glyph " << glyph << " is";
                ++glyphs;
            }
        }
        // Without this a name that gave no glyphs at all would pass, as the loops above would have
        // nothing to check.
        EXPECT_GT(glyphs, 0) << name.toStdString();
    }
}

// The notice's lines fit the list and break at spaces; only a word wider
// than a line is broken inside, after a slash where it has one. A folder
// whose two names are the same is named once.
TEST_F(WindowTest, TheNoticeNamesItsFolderOnceAndBreaksAtSpaces) {
    TempDir empty;
    // The first folder has spaces where a line can break; the second is one long word, so both
    // kinds of break can come up in one path.
    const fs::path deep = empty / "a folder whose name runs on" / "and_on_and_on_without_a_space_at_all";
    fs::create_directories(deep);
    fs::remove(tree.folder("ips"));
    const struct {
        const char* name;
        fs::path folder;      // the working folder
        const char* keyword;  // the action chosen, if any
        QString text;         // the notice, its lines unbroken
    } cases[] = {
        {"the working folder", empty.path(), nullptr, q("No documents match * in " + empty.str() + ".")},
        {"a deep working folder", deep, nullptr, q("No documents match * in " + utf8(deep) + ".")},
        {"a folder of drive c:", empty.path(), "SHOW_IPS",
         q("The folder c:\\LocalMiKTeX 2.6\\doc\\ips does not exist.\n\n" + tree.mapped("ips"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A window reads the working folder it starts in, so the old one is closed, the folder
        // changed, and a new one made, in that order.
        window.reset();
        ASSERT_EQ(platform::set_working_folder(c.folder), "");
        window = std::make_unique<frmMain>(own.path().string(), nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_NO_FATAL_FAILURE(settle());
        if (c.keyword != nullptr) {
            ASSERT_NO_FATAL_FAILURE(click(actions(), c.keyword));
        }
        auto* notice = control<QLabel>("lstFileNotice");
        ASSERT_TRUE(wait_until([&] { return notice->isVisible(); }, 3s));
        const QString shown = notice->text();
        const QFontMetrics metrics = notice->fontMetrics();
        // The contents rectangle leaves out the label's margins, so this is the room a line of
        // text really has.
        const int width = notice->contentsRect().width();
        for (const QString& line : shown.split(QLatin1Char('\n')))
            EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
        // The text again, each break at a space or inside a word too wide,
        // there after a slash if the line has one.
        bool a_word_is_broken = false;
        // at is the place reached in the unbroken text, line_start the place where the present
        // line began. For "in a/b" shown as "in", "a/" and "b", the first break takes the place of
        // the space and moves at from 2 to 3; the second is extra, so at stays 5 and the b then
        // brings it to 6, the end.
        qsizetype at = 0, line_start = 0;
        for (const QChar letter : shown) {
            if (at < c.text.size() && letter == c.text.at(at)) {
                ++at;
                // A line break that belongs to the text itself, as between the two folders, also
                // begins a new line.
                if (letter == QLatin1Char('\n')) line_start = at;
                continue;
            }
            if (at < c.text.size() && letter == QLatin1Char('\n') && c.text.at(at) == QLatin1Char(' ')) {
                line_start = ++at;
                continue;
            }
            // Whatever is neither the expected letter nor a break for a space can only be a break
            // put inside a word; any other letter means the text was changed.
            ASSERT_EQ(letter, QLatin1Char('\n')) << shown.toStdString();
            a_word_is_broken = true;
            // The bounds of the broken word. In "in a/b" with at 5 the last space is at 2, so the
            // word starts at 3. With no space before it, lastIndexOf gives -1 and the start is 0;
            // with none after it, the word runs to the end of the text.
            const qsizetype start = c.text.lastIndexOf(QRegularExpression("[ \n]"), at - 1) + 1;
            qsizetype end = c.text.indexOf(QRegularExpression("[ \n]"), at);
            if (end < 0) end = c.text.size();
            EXPECT_GT(metrics.horizontalAdvance(c.text.mid(start, end - start)), width) << shown.toStdString();
            // Only the part already on this line counts, since a slash further on could not have
            // been used for the break.
            if (c.text.mid(line_start, at - line_start).contains(QLatin1Char('/'))) {
                EXPECT_EQ(c.text.at(at - 1), QLatin1Char('/')) << shown.toStdString();
            }
            line_start = at;
        }
        // The walk must have used up the whole text; a notice cut short would otherwise match as
        // far as it goes.
        EXPECT_EQ(at, c.text.size()) << shown.toStdString();
        bool a_word_is_too_wide = false;
        for (const QString& word : c.text.split(QRegularExpression("[ \n]")))
            a_word_is_too_wide = a_word_is_too_wide || metrics.horizontalAdvance(word) > width;
        // This holds both ways: no word is broken without need, and a word wider than the line is
        // not left whole.
        EXPECT_EQ(a_word_is_broken, a_word_is_too_wide) << shown.toStdString();
    }
    // The window goes first, then the working folder is set back, so that the process no longer
    // stands in the test's temporary folder when that goes out of scope.
    window.reset();
    EXPECT_EQ(platform::set_working_folder(start.path()), "");
}

TEST_F(WindowTest, ANameThatIsNotUtf8IsShownAndPassedAsItIs) {
    // The byte e9 followed by a dot is not valid UTF-8, but a file name on Linux is any bytes
    // without a slash or a null.
    tree.add("txt", "caf\xe9.txt");
    RecordingDriver driver(own.path());
    ASSERT_NO_FATAL_FAILURE(click(actions(), "TXT2HTML"));
    // The odd byte is shown as U+FFFD, written here as its three UTF-8 bytes.
    EXPECT_EQ(rows(files()), QStringList{QString::fromUtf8("caf\xef\xbf\xbd.txt")});
    ASSERT_NO_FATAL_FAILURE(click(files(), QString::fromUtf8("caf\xef\xbf\xbd.txt")));
    ASSERT_NO_FATAL_FAILURE(press(button("cmdRun")));
    // The replacement character cannot be turned back into e9, so the driver's argument has to
    // come from the name as it was read and not from the text of the row.
    EXPECT_EQ(driver.take_args(), (Args{"TXT2HTML", "caf\xe9"}));
}

TEST_F(WindowTest, DeleteTableOfContentsSaysWhatHappened) {
    const fs::path tmp = tree.drive_c() / "tmp";
    tree.add("dn", "poem.dn");
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_DN"));
    ASSERT_NO_FATAL_FAILURE(click(files(), "poem.dn"));
    for (const auto& c : table_of_contents_cases()) {
        SCOPED_TRACE(c.name);
        // Each case builds its own tmp from nothing, so what one leaves behind cannot change the
        // message of the next.
        fs::remove_all(tmp);
        c.make(tmp);
        ASSERT_NO_FATAL_FAILURE(press(button("cmdDelete")));
        EXPECT_EQ(asked(), (std::vector<std::pair<QString, QString>>{{q(kTitle), q(c.message)}}));
        // This holds for a missing file and also for a folder of that name, so it fits the cases
        // in which there was no file to delete.
        EXPECT_FALSE(fs::is_regular_file(tmp / "out.toc"));
        // Deleting the table of contents does not reset the window as RUN does: the action, row 0,
        // and the document stay chosen.
        EXPECT_EQ(actions()->currentIndex().row(), 0);
        EXPECT_EQ(files()->currentIndex().data().toString(), "poem.dn");
        EXPECT_EQ(window->launcher().lstFile.Tag, "poem");
    }
}

TEST_F(WindowTest, HelpOpensBesideTheLauncher) {
    fs::copy_file(DORAVEL_BUILT_HELP, own / "doravel.chm");
    tree.add("dn", "poem.dn");
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_DN"));
    ASSERT_NO_FATAL_FAILURE(press(button("HH_DISPLAY")));

    HelpViewer* viewer = window->helpViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->windowTitle(), "Doravel Help");
    EXPECT_FALSE(viewer->showsNotice());
    EXPECT_EQ(viewer->windowModality(), Qt::NonModal);
    EXPECT_EQ(viewer->parentWidget(), window.get());
    // Both windows are frames to a screen reader, and the contents' one
    // column has a name.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.get())->role(), QAccessible::Window);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(viewer)->role(), QAccessible::Window);
    QAccessibleInterface* contents = QAccessible::queryAccessibleInterface(viewer->findChild<QWidget*>("helpContents"));
    ASSERT_NE(contents, nullptr);
    ASSERT_NE(contents->tableInterface(), nullptr);
    EXPECT_EQ(contents->tableInterface()->columnDescription(0), "Contents");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Pictures are reached through the same chm: addresses as pages. An empty or unreadable answer
    // gives a null image.
    const QVariant icon =
        viewer->browser()->loadResource(QTextDocument::ImageResource, QUrl("chm:/images/doravel.png"));
    EXPECT_FALSE(QImage::fromData(icon.toByteArray()).isNull());

    // Follow a link, as a reader would, by clicking it.
    QTextBrowser* browser = viewer->browser();
    const QTextCursor link = browser->document()->find("The twelve actions");
    ASSERT_FALSE(link.isNull());
    QTextCursor inside(link);
    // Two characters into the link, so that the click falls on its text and not on its edge.
    // Setting the position also drops the selection that find() made.
    inside.setPosition(link.selectionStart() + 2);
    // cursorRect is in the viewport's coordinates, which is what the click on the viewport needs.
    const QPoint at = browser->cursorRect(inside).center();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(browser->documentTitle(), "The twelve actions");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(browser)->text(QAccessible::Name), "The twelve actions");
    EXPECT_TRUE(browser->toPlainText().contains("c:\\LocalMiKTeX 2.6\\doc\\MyPics"));

    // The launcher stays usable while help is open.
    ASSERT_NO_FATAL_FAILURE(click(files(), "poem.dn"));
    EXPECT_EQ(window->launcher().lstFile.Tag, "poem");

    ASSERT_NO_FATAL_FAILURE(press(button("HH_DISPLAY")));
    // The second press uses the open viewer again and takes it back to the first page, instead of
    // opening another beside it.
    EXPECT_EQ(window->helpViewer(), viewer);
    EXPECT_EQ(browser->documentTitle(), "Doravel Help");
    EXPECT_EQ(window->launcher().lstAction.Tag, "SHOW_DN");
    EXPECT_EQ(window->launcher().lstFile.Tag, "poem");
}

TEST_F(WindowTest, HelpFileRemovedWhileTheViewerIsOpen) {
    fs::copy_file(DORAVEL_BUILT_HELP, own / "doravel.chm");
    ASSERT_NO_FATAL_FAILURE(press(button("HH_DISPLAY")));
    HelpViewer* viewer = window->helpViewer();
    ASSERT_NE(viewer, nullptr);
    fs::remove(own / "doravel.chm");

    viewer->browser()->setSource(QUrl("chm:/drives.html"));  // what it read stays readable
    EXPECT_EQ(viewer->browser()->documentTitle(), "Drive letters and folders");
    // Another page comes between, or the title checked below would still be there from the first
    // visit even if the second link led nowhere.
    viewer->browser()->setSource(QUrl("chm:/index.html"));
    viewer->browser()->setSource(QUrl("chm:/Drives.HTML"));  // a link in other letter case
    EXPECT_EQ(viewer->browser()->documentTitle(), "Drive letters and folders");
    // Help reads its file anew on each press, so the missing file shows now, though the pages read
    // before could still be turned to.
    ASSERT_NO_FATAL_FAILURE(press(button("HH_DISPLAY")));
    EXPECT_TRUE(viewer->showsNotice());
    EXPECT_TRUE(viewer->browser()->toPlainText().endsWith("could not be opened: No such file or directory."));
    // The failure is told inside the viewer, with no message box to close.
    EXPECT_TRUE(asked().empty());
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(WindowTest, HelpWithoutItsFileSaysSo) {
    const fs::path help = own / "doravel.chm";
    // Each case puts something else in the help file's place. Opening a FIFO for reading normally
    // waits until someone opens it for writing, so a viewer that simply opened it would hang the
    // window and this test.
    const struct {
        const char* name;
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        {"missing", [] {}, "No such file or directory"},
        {"no help file", [&] { write_file(help, "this is no help file"); }, "Not a help file, or damaged"},
        {"a folder", [&] { fs::create_directory(help); }, "Not a file"},
        {"a FIFO, which nothing writes", [&] { ASSERT_EQ(::mkfifo(help.c_str(), 0600), 0); }, "Not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all takes a file, a folder or a FIFO alike, and finding nothing is no error, so
        // it serves before the first case too.
        fs::remove_all(help);
        c.make();
        ASSERT_NO_FATAL_FAILURE(press(button("HH_DISPLAY")));
        HelpViewer* viewer = window->helpViewer();
        ASSERT_NE(viewer, nullptr);
        EXPECT_TRUE(viewer->isVisible());
        EXPECT_TRUE(viewer->showsNotice());
        EXPECT_EQ(viewer->browser()->toPlainText().toStdString(),
                  "The help file " + help.string() + " could not be opened: " + c.reason + ".");
    }
    EXPECT_TRUE(asked().empty());
}

TEST_F(WindowTest, TheRealMessageBoxHasOneOkButtonAndNoIcon) {
    // Messages are otherwise recorded and no box appears; this test needs the real one.
    MessageBox::recordInsteadOfShowing(false);
    bool seen = false;
    // The box keeps press() from returning until it is closed, so the checks are queued beforehand
    // and run in the event loop the box itself keeps going.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failed ASSERT leaves only this lambda and not the test. seen then stays false, and the
        // last line reports it.
        ASSERT_NE(box, nullptr);
        seen = true;
        EXPECT_EQ(box->windowTitle(), q(kTitle));
        EXPECT_EQ(box->text(), "You must select an Action and a File to work on.");
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        // Over the middle of the window, wherever that is.
        EXPECT_LE((box->frameGeometry().center() - window->frameGeometry().center()).manhattanLength(), 2)
            << box->frameGeometry().x() << "," << box->frameGeometry().y();
        // Without this the box would stay open and the test would never get past the press.
        box->button(QMessageBox::Ok)->click();
    });
    // Moved away from where it opened, so that a box placed over the window can be told from one
    // placed at a fixed spot.
    window->move(300, 200);
    ASSERT_NO_FATAL_FAILURE(press(button("cmdRun")));
    EXPECT_TRUE(seen);
}

TEST_F(WindowTest, TheEndOfALongReadIsAnnouncedOnce) {
    tree.add("txt", "hymn.txt");
    tree.add("ips", "a.ips");
    tree.add("ips", "b.ips");
    auto* announcer = control<Announcer>("announcer");
    // A read the window waits for: its answer comes after a while.
    const QModelIndex txt = actions()->model()->index(6, 0);
    // A bare mouse click, since the click helper would wait for the list and leave no long read to
    // test.
    QTest::mouseClick(actions()->viewport(), Qt::LeftButton, {}, actions()->visualRect(txt).center());
    // The sleep stops this thread and its event loop with it, so the answer, however soon it is
    // ready, cannot be taken for 700 milliseconds. To the window that is a long read.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(announcer->said(), "1 document");
    EXPECT_TRUE(announcer->isVisible());
    // One that is done at once says nothing.
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_IPS"));
    EXPECT_EQ(rows(files()).size(), 2);
    // The earlier words are still there. Had the quick read been announced, they would have been
    // replaced by a count of 2.
    EXPECT_EQ(announcer->said(), "1 document");
}

// A quick read begun while a long one was still under way is timed from its
// own start: nothing is said when it ends.
TEST_F(WindowTest, AQuickReadOverALongOneSaysNothing) {
    tree.add("txt", "hymn.txt");
    tree.add("ips", "a.ips");
    tree.add("ips", "b.ips");
    auto* announcer = control<Announcer>("announcer");
    const QModelIndex txt = actions()->model()->index(6, 0);
    QTest::mouseClick(actions()->viewport(), Qt::LeftButton, {}, actions()->visualRect(txt).center());
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // Chosen before the long read's answer is taken.
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_IPS"));
    EXPECT_EQ(rows(files()).size(), 2);
    // Timed from the first click, the second read would seem to have taken over 700 milliseconds
    // and would be announced.
    EXPECT_EQ(announcer->said(), "");
}

// WCAG's contrast ratio of two opaque colours.
double contrast(const QColor& one, const QColor& other) {
    // Each channel is first turned from its stored sRGB value into linear light, then weighted by
    // how bright the eye finds it. The weights add up to 1, so white gives 1 and black 0.
    // Transparency is ignored.
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    // The 0.05 added to both keeps the division from meeting zero for black. White on black gives
    // 1.05 / 0.05, which is 21, the highest ratio there is.
    const double a = luminance(one) + 0.05;
    const double b = luminance(other) + 0.05;
    // The lighter colour goes on top, so the order of the arguments does not matter and the result
    // is at least 1.
    return std::max(a, b) / std::min(a, b);
}

TEST_F(WindowTest, TheNoticeReadsInLightDarkAndHighContrastPalettes) {
    fs::remove(tree.folder("ips"));
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_IPS"));
    auto* notice = control<QLabel>("lstFileNotice");
    ASSERT_TRUE(notice->isVisible());
    const auto palette = [](QColor base, QColor text, QColor placeholder) {
        QPalette result = QApplication::palette();
        result.setColor(QPalette::Base, base);
        // The window's colour is made darker than the list's, except for black, which stays black,
        // so a notice fitted to the wrong background can be noticed.
        result.setColor(QPalette::Window, base.darker(110));
        result.setColor(QPalette::Text, text);
        result.setColor(QPalette::WindowText, text);
        result.setColor(QPalette::PlaceholderText, placeholder);
        return result;
    };
    // The opaque placeholder colours are too faint to be used as they are: against their
    // backgrounds they reach about 3.6, 3.3 and 2.6, in the order listed, where 4.5 is asked for.
    // The notice has to take a stronger colour from somewhere between them and the text.
    const struct {
        const char* name;
        QPalette colours;
    } palettes[] = {
        {"light", palette(Qt::white, Qt::black, QColor(0, 0, 0, 128))},
        {"dark", palette(QColor(0x2a, 0x2a, 0x2a), QColor(0xe0, 0xe0, 0xe0), QColor(0x80, 0x80, 0x80))},
        {"high contrast", palette(Qt::black, Qt::white, QColor(0x60, 0x60, 0x60))},
        {"high contrast, light", palette(Qt::white, Qt::black, QColor(0xa0, 0xa0, 0xa0))},
    };
    for (const auto& [name, colours] : palettes) {
        SCOPED_TRACE(name);
        // The window is already open with its notice showing, so this also checks that the notice
        // works out its colour again when the palette changes.
        window->setPalette(colours);
        const QColor shown = notice->palette().color(QPalette::WindowText);
        // The notice lies over the list, so the background to measure against is that of the
        // list's viewport and not the window's.
        const QColor under = files()->viewport()->palette().color(files()->viewport()->backgroundRole());
        EXPECT_GE(contrast(shown, under), 4.5) << shown.name().toStdString() << " on " << under.name().toStdString();
        // Still a notice, not an entry: softer than the list's text.
        EXPECT_LT(contrast(shown, under), contrast(colours.color(QPalette::Text), under));
    }
    // An empty palette takes back what was set here, and the window follows the application's
    // colours again.
    window->setPalette(QPalette());
}

}  // namespace
}  // namespace doravel::ui
