/*
 * Drives a real frmMain with simulated mouse and key events, then checks what its lists, buttons,
 * notice, help viewer and message boxes show and which arguments the driver script received.
 * WindowTest builds the window over temporary folders; two fixtures derived from it add an X11 or
 * a Wayland desktop. The usual path is to add documents, click an action, let the document list be
 * read, click a document, press RUN and take the recorded arguments. Folders are read and followed
 * while the event loop runs, so helpers wait for conditions. The working folder and the message
 * box recording belong to the whole process and are set before the window is made.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QWindow>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <thread>

#include "platform/platform.hpp"
#include "posix_support.hpp"
#include "support.hpp"
#include "sway_tree.hpp"
#include "ui/qt/announcer.hpp"
#include "ui/qt/controls.hpp"
#include "ui/qt/entry_model.hpp"
#include "ui/qt/frm_main.hpp"
#include "ui/qt/help_viewer.hpp"
#include "ui/qt/message_box.hpp"

namespace doravel::ui {
namespace {

using namespace doravel::test;
using Args = std::vector<std::string>;

// The length is passed along, so a NUL inside the bytes does not end the text early. Bytes that
// are not valid UTF-8 come out as U+FFFD instead of failing.
QString q(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

// What a tooltip reads, markup rendered.
QString read_tip(const QString& tooltip) { return QTextDocumentFragment::fromHtml(tooltip).toPlainText(); }

// Gives a test a shown window whose start folder has been listed. Google Test makes a new fixture
// object for each test, so neither a choice nor a document added in one test is there in the next.
class WindowTest : public ::testing::Test {
protected:
    // The order matters. Recording is on before a window could ask anything, and the working
    // folder is set and filled before the window is made, because that folder is what the document
    // list shows first. The last wait makes sure a test begins with a finished list.
    void SetUp() override {
        // Recorded boxes are read back through asked(). A real box is modal and would hold the
        // test inside the click that raised it until something pressed OK.
        MessageBox::recordInsteadOfShowing(true);
        // The result is text, empty when the folder was set. Anything else stops the setup here
        // and is printed, before a window could list the wrong folder.
        ASSERT_EQ(platform::set_working_folder(start.path()), "");
        write_file(start / "started-here.txt", "x");
        window = std::make_unique<frmMain>(own.path().string(), nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // An ASSERT inside a helper leaves only the helper. This wrapper makes the caller stop as
        // well, and the tests use it around click, press and settle for the same reason.
        ASSERT_NO_FATAL_FAILURE(settle());
    }
    // Boxes still recorded are taken out first, so that none is left for the next test to find.
    // The window is still alive here; it goes with the fixture object afterwards.
    void TearDown() override {
        MessageBox::takeAsked();
        MessageBox::recordInsteadOfShowing(false);
    }

    // Looks a control up by its object name and type. A missing one is recorded as a failure but
    // still returned as null, so a test that goes on to use it should assert first. The window
    // owns the control, and the pointer is dead once the window is reset.
    template <typename T>
    T* control(const char* name) {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QListView* actions() { return control<QListView>("lstAction"); }
    QListView* files() { return control<QListView>("lstFile"); }
    QPushButton* button(const char* name) { return control<QPushButton>(name); }

    // Reads the model and not the picture, so rows scrolled out of view are included. The order is
    // the one the user sees from top to bottom.
    static QStringList rows(QListView* view) {
        QStringList texts;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            texts << view->model()->index(row, 0).data().toString();
        return texts;
    }
    // Waits, as a user does, until the document list shows what was read.
    void settle() {
        // qWaitFor keeps the event loop running between looks, which the reading needs in order to
        // deliver its result. It returns as soon as the list is ready; ten seconds is just the
        // limit after which the test fails.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->launcher().lstFile.reading(); }, 10000))
            << "the document list is still reading";
    }
    // A folder filled a moment before it was read has a stamp that changes
    // once more when it ages: the one re-read that may bring is over.
    void settleStamp() {
        // Half a second of running event loop gives a late re-read time to begin, and settle()
        // then waits for its end. Tests that compare generation() need this, or a re-read left
        // over from the setup would be counted against the change under test.
        QTest::qWait(500);
        settle();
    }
    // Chooses an entry as a user would, by the text its row shows. That text can differ from the
    // file name: a tab, for instance, is shown as an arrow. It returns after the folder that the
    // choice may have asked for has been read, so rows() can be compared straight away.
    void click(QListView* view, const QString& text) {
        const int row = rows(view).indexOf(text);
        // indexOf gives -1 for a text that is not listed, and the test stops here instead of
        // clicking at an invalid index.
        ASSERT_GE(row, 0) << text.toStdString();
        const QModelIndex index = view->model()->index(row, 0);
        // Has to come before visualRect: the rectangle of a row out of view lies outside the
        // viewport, and a click at its centre would miss the entry.
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        ASSERT_NO_FATAL_FAILURE(settle());
    }
    // Waits afterwards because a button can lead to the list being read again. Tests that must see
    // what happens before such a read is over send the click themselves.
    void press(QPushButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_NO_FATAL_FAILURE(settle());
    }
    // Looks at both the selection and the current index, which Qt keeps apart. A row can be
    // current, with the keyboard's cursor on it, and yet not be selected.
    static bool nothingChosen(QListView* view) {
        return !view->selectionModel()->hasSelection() && !view->currentIndex().isValid();
    }
    // Takes the boxes out of the record, so a second call tells of those raised since the first.
    // Tests use this to check that nothing more was said, and a test that polls has to keep what
    // it got.
    std::vector<std::pair<QString, QString>> asked() {
        std::vector<std::pair<QString, QString>> result;
        for (const auto& box : MessageBox::takeAsked()) result.emplace_back(box.caption, box.text);
        return result;
    }

    DocumentTree tree;
    // The folder handed to the window as its own. Tests put the driver, the help file and their
    // fake terminals here.
    TempDir own;
    TempDir start;
    // Declared after the folders so that it is destroyed before them: members go in reverse order,
    // and the window must not be left following folders that are being removed.
    std::unique_ptr<frmMain> window;
};

TEST_F(WindowTest, ControlsStandWhereTheyWereDrawn) {
    EXPECT_EQ(window->windowTitle(), q(std::string(kWindowCaption)));
    EXPECT_EQ(window->size(), QSize(355, 318));
    // Equal lower and upper limits leave no other size the window could take.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());  // not resizable
    // A frame offers closing and minimizing, never maximizing.
    for (const Qt::WindowFlags flags : {window->windowFlags(), window->windowHandle()->flags()}) {
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    }
    EXPECT_FALSE(window->windowIcon().isNull());
    // QIcon may give a smaller pixmap than was asked for but does not enlarge one, so getting the
    // full 32 by 32 shows that the icon holds an image of at least that size.
    EXPECT_EQ(window->windowIcon().pixmap(32, 32).size(), QSize(32, 32));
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
        // The type found at run time decides which checks apply. The two lists match neither cast,
        // so their null caption is not read and their place alone is compared.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), c.caption);
            EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
        }
        if (auto* push = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(push->text(), c.caption);
            // With no default or auto-default button, Enter in a list presses nothing. The test of
            // the Enter key further down relies on this.
            EXPECT_FALSE(push->isDefault());
            EXPECT_FALSE(push->autoDefault());
        }
    }
}

TEST_F(WindowTest, TabOrderStartsInTheDocumentList) {
    EXPECT_EQ(window->focusWidget(), files());
    // The first list stands at the end again, which shows that the tab order closes into a ring:
    // from lstFile through the two buttons below and Help back to lstFile.
    const char* order[] = {"lstFile", "lstAction", "cmdRun", "cmdDelete", "HH_DISPLAY", "lstFile"};
    QWidget* at = files();
    for (const char* name : order) {
        EXPECT_EQ(at->objectName(), name);
        int steps = 0;
        // Qt's focus chain also links widgets that Tab does not stop at, such as labels, hidden
        // widgets and those of other windows. They are stepped over until one is found that could
        // take the focus, and the step limit keeps a broken chain from looping for ever.
        do {
            at = at->nextInFocusChain();
            ASSERT_LT(++steps, 200) << "the focus chain never comes to the next control";
        } while (at->focusPolicy() == Qt::NoFocus || !at->isVisible() || !window->isAncestorOf(at));
    }
}

TEST_F(WindowTest, CaptionsFitAndAllActionsShowAtOnce) {
    const QFontInfo font(window->font());
    // The sizes below are measured in the font in use, so the family is pinned first. With another
    // font installed in its place, this line tells why the captions no longer fit.
    EXPECT_EQ(font.family(), "DejaVu Sans");
    for (const char* name : {"Label1", "Label2", "Label3", "HH_DISPLAY", "cmdRun", "cmdDelete"}) {
        QWidget* widget = control<QWidget>(name);
        const QString text = widget->property("text").toString();
        const QFontMetrics metrics(widget->font());
        // Three pixels on either side, six in all, which the caption cannot use. A label has no
        // such frame.
        const int margin = qobject_cast<QPushButton*>(widget) ? 2 * 3 : 0;  // the button's frame
        EXPECT_LE(metrics.horizontalAdvance(text) + margin, widget->width()) << name;
        EXPECT_LE(metrics.height(), widget->height()) << name;
    }
    QListView* list = actions();
    EXPECT_EQ(list->model()->rowCount(), 12);
    // Row 11 is the last of the twelve, so if it ends inside the viewport the rows above it do
    // too.
    const QRect last = list->visualRect(list->model()->index(11, 0));
    EXPECT_LE(last.bottom(), list->viewport()->height());
    // A scroll range of zero means that there is nothing to scroll to.
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    const QFontMetrics metrics(list->font());
    for (const QString& keyword : rows(list))
        EXPECT_LE(metrics.horizontalAdvance(keyword), list->viewport()->width()) << keyword.toStdString();
    // Rows as tall as the font's line spacing and more, so that underscores
    // stand clear of the row below.
    tree.add("txt", "hymn.txt");
    ASSERT_NO_FATAL_FAILURE(click(list, "SHOW_TXT"));
    for (QListView* view : {actions(), files()}) {
        const QRect row = view->visualRect(view->model()->index(0, 0));
        // Needs a row in both lists, which is why a document was added and its action clicked
        // first.
        EXPECT_GE(row.height(), QFontMetrics(view->font()).lineSpacing() + 2) << view->objectName().toStdString();
    }
}

TEST_F(WindowTest, OpensWithTheActionsAndTheStartFolder) {
    EXPECT_EQ(rows(actions()),
              (QStringList{"SHOW_DN", "SHOW_IPS", "SHOW_ITX", "SHOW_LATEX", "SHOW_TEX", "SHOW_MyPICS", "SHOW_TXT",
                           "TXT2HTML", "TXT2BENGALI", "TXT2GUJ", "TXT2ROMAN", "TXT2TAMIL"}));
    EXPECT_TRUE(nothingChosen(actions()));
    // The working folder is listed with no action chosen, so the document list is filled from the
    // start.
    EXPECT_EQ(rows(files()), QStringList{"started-here.txt"});
    // Qt may make a row current when an item view gets the focus, without selecting it. The
    // document list has the focus at the start, so the selection alone is checked here.
    EXPECT_FALSE(files()->selectionModel()->hasSelection());
}

TEST_F(WindowTest, MouseChoicesRunTheDriverAndReset) {
    tree.add("dn", "poem.dn");
    tree.add("dn", "SONG.DN");
    RecordingDriver driver(own.path());
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_DN"));
    // Letter case plays no part in the pattern or in the order: SONG.DN matches as poem.dn does
    // and comes after it, though capitals come before small letters by byte value.
    EXPECT_EQ(rows(files()), (QStringList{"poem.dn", "SONG.DN"}));
    ASSERT_NO_FATAL_FAILURE(click(files(), "poem.dn"));
    ASSERT_NO_FATAL_FAILURE(press(button("cmdRun")));

    // The driver is given the action's keyword and the document's name without its extension, so
    // poem.dn arrives as poem.
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_DN", "poem"}));
    EXPECT_TRUE(asked().empty());
    EXPECT_EQ(rows(actions()).size(), 12);
    EXPECT_TRUE(nothingChosen(actions()));
    EXPECT_TRUE(nothingChosen(files()));
    EXPECT_EQ(rows(files()), (QStringList{"poem.dn", "SONG.DN"}));  // same folder and pattern

    // RUN cleared both choices, so a second press at once has nothing to start and is refused with
    // a box.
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
    RecordingDriver driver(own.path());
    TempDir terminals;
    // Ends with status 1 and ignores what it was handed, so the driver is not reached. It must be
    // executable, or the failure tested would be that of a terminal that could not be started at
    // all.
    write_file(terminals / "fails", "#!/bin/sh\nexit 1\n", fs::perms(0755));
    TempDir runtime;
    const ScopedEnv display("DISPLAY", ":99");
    const ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.str().c_str());
    // The test program's main sets this variable to "none" for the other tests, which therefore
    // open no terminal. Here it names the failing script instead.
    const ScopedEnv setting("DORAVEL_TERMINAL", (terminals / "fails").c_str());
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(click(files(), "hymn.txt"));
    // The failure may come before the list is read again, or after.
    QTest::mouseClick(button("cmdRun"), Qt::LeftButton);
    // The choice is cleared as soon as RUN is pressed, before it is known how the terminal fares.
    // The checks further down then show that it was put back and did not just stay.
    EXPECT_TRUE(nothingChosen(actions()));
    QElapsedTimer waited;
    waited.start();
    std::vector<std::pair<QString, QString>> said;
    // asked() empties the record, so the boxes have to be kept in `said` the moment they turn up.
    // Each round runs the event loop for 20 ms, in which the news of the failure can arrive.
    while (said.empty() && waited.elapsed() < 10000) {
        QTest::qWait(20);
        said = asked();
    }
    ASSERT_EQ(said.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_TRUE(said[0].second.startsWith("DORSHOW.BAT could not be started: the terminal "))
        << said[0].second.toStdString();
    EXPECT_EQ(actions()->currentIndex().data().toString(), "SHOW_TXT");
    EXPECT_EQ(files()->currentIndex().data().toString(), "hymn.txt");
    EXPECT_TRUE(actions()->selectionModel()->isSelected(actions()->currentIndex()));
    // RUN's description is checked besides the highlighted rows, to show that the choice is back
    // where RUN takes it from.
    EXPECT_EQ(button("cmdRun")->accessibleDescription(), "DORSHOW.BAT SHOW_TXT \"hymn\"");
    EXPECT_FALSE(driver.recorded());
}

TEST_F(WindowTest, KeyboardChoicesRunTheDriver) {
    tree.add("txt", "hymn.txt");
    tree.add("txt", "psalm.txt");
    RecordingDriver driver(own.path());
    actions()->setFocus();
    QTest::keyClick(actions(), Qt::Key_Home);
    // From row 0 after Home, six steps down lead to row 6, SHOW_TXT. The rows passed on the way
    // are chosen in turn, so just the last one's folder is waited for.
    for (int i = 0; i < 6; ++i) QTest::keyClick(actions(), Qt::Key_Down);
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(window->launcher().lstAction.Tag, "SHOW_TXT");
    EXPECT_EQ(rows(files()), (QStringList{"hymn.txt", "psalm.txt"}));
    // lstFile comes just before lstAction in the tab order, so Shift+Tab leads to it.
    QTest::keyClick(actions(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), files());
    QTest::keyClick(files(), Qt::Key_End);
    // Tag is what RUN will pass on: psalm.txt without its extension.
    EXPECT_EQ(window->launcher().lstFile.Tag, "psalm");
    QTest::keyClick(files(), Qt::Key_Tab);
    QTest::keyClick(actions(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button("cmdRun"));
    // Space presses the button that has the focus. Enter has a test of its own.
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
    // The names are asked of Qt's accessibility interface, the way assistive software gets them,
    // because a list has no caption of its own to read.
    for (const auto& c : cases) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control<QWidget>(c.control));
        ASSERT_NE(accessible, nullptr) << c.control;
        EXPECT_EQ(accessible->text(QAccessible::Name), c.name) << c.control;
    }
    // The same interface is asked again after the choices, which shows that the description
    // follows them and is not fixed when the interface is made.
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
    // With its folder gone, SHOW_IPS has to explain itself. The description is compared by its
    // start because the notice goes on to name the folder that the drive path stands for.
    fs::remove(tree.folder("ips"));
    tree.add("dn", "poem.dn");
    tree.add("dn", "song.dn");
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(files());
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_IPS"));
    EXPECT_TRUE(
        list->text(QAccessible::Description).startsWith("The folder c:\\LocalMiKTeX 2.6\\doc\\ips does not exist."))
        << list->text(QAccessible::Description).toStdString();
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_DN"));
    // The explanation must go once a folder can be listed, or a screen reader would go on reading
    // it for a list that has entries.
    EXPECT_EQ(list->text(QAccessible::Description), "");

    files()->setFocus();
    // Puts the cursor on the first row without selecting it, so that the row is current but not
    // chosen. The first Down must then choose row 0 and still report a change of cursor, not step
    // on to row 1.
    files()->selectionModel()->setCurrentIndex(files()->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    std::vector<int> rows_told;
    QObject::connect(files()->selectionModel(), &QItemSelectionModel::currentChanged,
                     [&](const QModelIndex& current) { rows_told.push_back(current.row()); });
    QTest::keyClick(files(), Qt::Key_Down);
    QTest::keyClick(files(), Qt::Key_Down);
    // Compares the last two reports with rows 0 and 1, so that an earlier one, such as -1 for a
    // cleared cursor, does no harm. The minimum keeps the start of the range inside the vector
    // when fewer than two came; the comparison then fails normally.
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
        // value(0) gives an invalid index for an empty selection, where plain indexing would be
        // out of range.
        const QModelIndex chosen = view->selectionModel()->selectedIndexes().value(0);
        ASSERT_TRUE(chosen.isValid());
        // Ctrl+click on the chosen entry, Ctrl+space on it, a click below the entries.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, view->visualRect(chosen).center());
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Space, Qt::ControlModifier);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, {5, view->viewport()->height() - 2});
        // The whole selection is compared, so both a lost entry and a second one chosen beside it
        // would show.
        EXPECT_EQ(view->selectionModel()->selectedIndexes(), QModelIndexList{chosen});
    }
    // The view's selection and the launcher's Tags are separate records. A view that looks right
    // could still hide a cleared choice, so both Tags, the description and finally the driver's
    // arguments are compared.
    EXPECT_EQ(window->launcher().lstAction.Tag, "SHOW_DN");
    EXPECT_EQ(window->launcher().lstFile.Tag, "poem");
    EXPECT_EQ(button("cmdRun")->accessibleDescription(), "DORSHOW.BAT SHOW_DN \"poem\"");
    ASSERT_NO_FATAL_FAILURE(press(button("cmdRun")));
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_DN", "poem"}));
}

TEST_F(WindowTest, RunsTooltipSaysWhatRunWillStart) {
    tree.add("txt", "hymn.txt");
    // The name holds marks that a tooltip would take for bold text, and a tab. Shown text must
    // tell them apart from formatting, while the driver must get them unchanged.
    tree.add("txt", "<b>bold\tand tab.txt");
    RecordingDriver driver(own.path());
    QPushButton* run = button("cmdRun");
    const QString choose = "Choose an action and a document first.";
    // read_tip renders the tooltip's markup first, so the comparison is with what the user reads
    // and not with how it is escaped.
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
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_IPS", "hymn"}));
    // A screen reader hears what was started, until the next choice.
    EXPECT_EQ(run->accessibleDescription(), "Started DORSHOW.BAT SHOW_IPS \"hymn\". " + choose);
    EXPECT_EQ(control<Announcer>("announcer")->said(), "Started DORSHOW.BAT SHOW_IPS \"hymn\".");
    EXPECT_EQ(read_tip(run->toolTip()), choose);
    // A name with marks and a tab reads as it is, the tab made visible.
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
    // The row is found by what it shows, with U+21E5 in the place of the tab.
    ASSERT_NO_FATAL_FAILURE(click(files(), QString::fromUtf8("<b>bold\u21e5and tab.txt")));
    EXPECT_EQ(run->accessibleDescription(), QString::fromUtf8("DORSHOW.BAT SHOW_TXT \"<b>bold\u21e5and tab\""));
    EXPECT_EQ(read_tip(run->toolTip()), QString::fromUtf8("DORSHOW.BAT SHOW_TXT \"<b>bold\u21e5and tab\""));
    ASSERT_NO_FATAL_FAILURE(press(run));
    // The arrow belongs to the display: the driver gets the tab itself, and the marks as they are
    // in the file name.
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_TXT", "<b>bold\tand tab"}));
}

TEST_F(WindowTest, LongNamesKeepTheirEndsAndShowWholeInATooltip) {
    // 251 letters and the four characters of ".txt" make 255 bytes.
    const std::string longest = std::string(251, 'x') + ".txt";  // 255 bytes, as long as a name can be
    const std::vector<std::string> names = {"chapter976 section 182600.txt", "chapter976 section 182601.txt", longest,
                                            "new\nline.txt", "short.txt"};
    // The two chapter names differ in their last digit, 0 or 1, so cutting them at the right would
    // make them look the same. The name with a line break shows as one row with U+21B5 in its
    // place.
    for (const std::string& name : names) tree.add("txt", name);
    RecordingDriver driver(own.path());
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
    QListView* list = files();
    // The shortening is done by the list's delegate, which can be asked for the text directly. A
    // view without this delegate ends the test here.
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
        const int row = rows(list).indexOf(c.shown_whole);
        ASSERT_GE(row, 0);
        const QModelIndex index = list->model()->index(row, 0);
        list->scrollTo(index);
        // Filled with the row's rectangle and the list's font, as for drawing, so that shownText
        // answers for the space the row really has.
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.rect = list->visualRect(index);
        option.font = list->font();
        option.fontMetrics = QFontMetrics(list->font());
        const QString shown = delegate->shownText(option, index);
        // This event is what Qt sends once the pointer has rested over a widget. Sending it
        // directly saves moving the pointer and waiting.
        QHelpEvent tip(QEvent::ToolTip, option.rect.center(), list->viewport()->mapToGlobal(option.rect.center()));
        QApplication::sendEvent(list->viewport(), &tip);
        if (c.fits) {
            EXPECT_EQ(shown, c.shown_whole);
            EXPECT_FALSE(QToolTip::isVisible());
        } else {
            EXPECT_NE(shown, c.shown_whole);
            // U+2026, the ellipsis, has to stand somewhere before the end, because the extension
            // must stay readable.
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(".txt")) << shown.toStdString();
            EXPECT_TRUE(QToolTip::isVisible());
            // The tooltip gives the text in full, in its displayed form, where the row had to
            // shorten it.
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
    // Both names are shortened for the same rectangle and font, so a difference in the results can
    // come only from the digits at their ends.
    EXPECT_NE(delegate->shownText(option, first), delegate->shownText(option, second));

    ASSERT_NO_FATAL_FAILURE(click(list, QString::fromUtf8("new\u21b5line.txt")));
    ASSERT_NO_FATAL_FAILURE(press(button("cmdRun")));
    // Shown with an arrow, passed with the real line break.
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_TXT", "new\nline"}));
}

TEST_F(WindowTest, EnterPressesTheFocusedButtonAndTheFirstDownChoosesTheFirstEntry) {
    tree.add("dn", "poem.dn");
    tree.add("dn", "SONG.DN");
    RecordingDriver driver(own.path());
    actions()->setFocus();
    // Nothing is current yet in the actions, so the first Down lands on row 0, SHOW_DN, and not on
    // the second row.
    QTest::keyClick(actions(), Qt::Key_Down);
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(window->launcher().lstAction.Tag, "SHOW_DN");
    files()->setFocus();
    QTest::keyClick(files(), Qt::Key_Down);
    EXPECT_EQ(window->launcher().lstFile.Tag, "poem");
    QTest::keyClick(files(), Qt::Key_Down);
    EXPECT_EQ(window->launcher().lstFile.Tag, "SONG");
    button("cmdRun")->setFocus();
    // Return and the keypad's Enter are two different keys to Qt, so both are tried: this one
    // here, the other after the reset.
    QTest::keyClick(button("cmdRun"), Qt::Key_Return);
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_DN", "SONG"}));

    // After the reset, once more, with the keypad's Enter.
    ASSERT_NO_FATAL_FAILURE(settle());
    actions()->setFocus();
    QTest::keyClick(actions(), Qt::Key_Down);
    ASSERT_NO_FATAL_FAILURE(settle());
    files()->setFocus();
    // End leads to the last of two entries, SONG.DN, so the driver is expected to get the same
    // arguments as before.
    QTest::keyClick(files(), Qt::Key_End);
    button("cmdRun")->setFocus();
    QTest::keyClick(button("cmdRun"), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_DN", "SONG"}));

    button("cmdDelete")->setFocus();
    QTest::keyClick(button("cmdDelete"), Qt::Key_Return);
    EXPECT_EQ(asked(), (std::vector<std::pair<QString, QString>>{{q(kTitle), "Table of Contents Deleted."}}));
    // Enter elsewhere presses nothing: there is no default button.
    files()->setFocus();
    QTest::keyClick(files(), Qt::Key_Return);
    EXPECT_TRUE(asked().empty());
}

// Whether `done` comes true within `seconds`, as the window's loop runs.
bool within(double seconds, const std::function<bool()>& done) {
    // Returns as soon as the condition holds, so a generous limit costs time just when a test
    // fails. Seconds become whole milliseconds: 1.5 gives 1500.
    return QTest::qWaitFor(done, static_cast<int>(seconds * 1000));
}

// Whether this process watches `folder` for changes, as the system's
// inotify descriptors list it.
bool watched(const fs::path& folder) {
    // Tells whether a kernel watch on the folder exists, which nothing in the window shows. The
    // folder is known by its inode number, since the descriptors list no path.
    struct stat st {};
    // A folder that is not there has no inode to look for and so counts as not watched.
    if (::stat(folder.c_str(), &st) != 0) return false;
    char inode[32];
    // The kernel writes the inode in hexadecimal between two spaces. Keeping both spaces in the
    // search stops a number from matching the beginning of a longer one: " ino:1a " is not found
    // in " ino:1a3 ".
    std::snprintf(inode, sizeof inode, " ino:%llx ", static_cast<unsigned long long>(st.st_ino));
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The error code keeps a descriptor that closes during the walk from throwing. The link
        // then reads as empty and is passed over like one of another kind.
        if (fs::read_symlink(fd.path(), error).string() != "anon_inode:inotify") continue;
        const std::string info = read_file(fs::path("/proc/self/fdinfo") / fd.path().filename());
        if (info.find(inode) != std::string::npos) return true;
    }
    return false;
}

// Quick choices, each run at once, while the folder changes under them: a
// document shown highlighted when RUN is pressed is the one that runs.
TEST_F(WindowTest, RunTakesTheHighlightedDocumentAfterQuickChoices) {
    RecordingDriver driver(own.path());
    for (int i = 0; i < 50; ++i) tree.add("txt", "hymn" + std::to_string(i) + ".txt");
    int made = 0;
    QTimer maker;
    QObject::connect(&maker, &QTimer::timeout, [&] { tree.add("txt", "new" + std::to_string(made++) + ".txt"); });
    // A new document every 3 ms keeps the list changing under the clicks, so that changes fall
    // between a choice and RUN.
    maker.start(3);
    // Two actions that list the same folder, taken in turn, so that an action is chosen anew in
    // each cycle while the same documents stay on offer.
    const QString keywords[] = {"SHOW_TXT", "TXT2HTML"};
    int highlighted_runs = 0;
    for (int cycle = 0; cycle < 150; ++cycle) {
        SCOPED_TRACE(cycle);
        const QString& keyword = keywords[cycle % 2];
        const QString name = QString("hymn%1.txt").arg(cycle % 50);
        const QModelIndex action = actions()->model()->index(static_cast<int>(rows(actions()).indexOf(keyword)), 0);
        // Sent directly and not through click(), which would wait for the reading to end and so
        // take away the very overlap this test is about.
        QTest::mouseClick(actions()->viewport(), Qt::LeftButton, {}, actions()->visualRect(action).center());
        QTest::qWait(cycle % 5);  // a user's pause, short or none, while listings come
        // Waits until the wanted name is in the list, which may be before the reading is over.
        ASSERT_TRUE(within(5, [&] { return rows(files()).contains(name); }));
        const QModelIndex file = files()->model()->index(static_cast<int>(rows(files()).indexOf(name)), 0);
        files()->scrollTo(file);
        QTest::mouseClick(files()->viewport(), Qt::LeftButton, {}, files()->visualRect(file).center());
        // 0 to 6 ms here and 0 to 4 ms after the action: the two pauses go through their 35
        // combinations and then start again.
        QTest::qWait(cycle % 7);
        // What is highlighted at the last moment before RUN is what the user believes will run, so
        // it is noted here and not where the document was clicked.
        const QModelIndexList chosen = files()->selectionModel()->selectedIndexes();
        const QString shown = chosen.size() == 1 ? chosen[0].data().toString() : QString();
        QTest::mouseClick(button("cmdRun"), Qt::LeftButton);
        // Taken before the cycle may be skipped, so that a refusal in this cycle is not counted
        // against the next one.
        const auto said = asked();
        // A choice that a change in the list has cleared leaves nothing to compare. Such a cycle
        // is not counted as a highlighted run.
        if (shown.isEmpty()) continue;
        ++highlighted_runs;
        EXPECT_TRUE(said.empty()) << shown.toStdString() << ": " << (said.empty() ? "" : said[0].second.toStdString());
        if (said.empty()) {
            // hymn7.txt without its last four characters is hymn7, the name the driver must get.
            EXPECT_EQ(driver.take_args(),
                      (std::vector<std::string>{keyword.toStdString(), shown.chopped(4).toStdString()}));
        }
    }
    maker.stop();
    // Without this the test would pass even if the highlight were lost in each cycle. More than
    // 100 of the 150 must have had one.
    EXPECT_GT(highlighted_runs, 100);
}

TEST_F(WindowTest, TheListFollowsItsFolder) {
    // Enough documents to make the list scroll, which the check on the scroll position needs.
    for (int i = 0; i < 200; ++i) tree.add("txt", "chapter" + std::to_string(i) + ".txt");
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(click(files(), "chapter150.txt"));
    settleStamp();
    files()->verticalScrollBar()->setValue(files()->verticalScrollBar()->maximum());
    const int scrolled = files()->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    // A count that goes up when the folder is read as a whole. If it stays the same while new
    // names appear, they were put in one by one.
    const auto before = window->launcher().lstFile.generation();

    for (int i = 0; i < 20; ++i) tree.add("txt", "burst" + std::to_string(i) + ".txt");
    // burst19.txt is made last. The pause after it leaves time for a whole re-read, which would
    // show in the generation.
    ASSERT_TRUE(within(5, [&] { return rows(files()).contains("burst19.txt"); }));
    QTest::qWait(300);
    EXPECT_EQ(window->launcher().lstFile.generation(), before);  // followed name by name, not read again
    EXPECT_EQ(files()->currentIndex().data().toString(), "chapter150.txt");
    EXPECT_EQ(files()->selectionModel()->selectedIndexes().size(), 1);
    // The burst names sort before the chapters, so twenty rows came in above the chosen one. The
    // choice must move along with its document while the scroll position stays as it was.
    EXPECT_EQ(files()->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(window->launcher().lstAction.Tag, "SHOW_TXT");
    EXPECT_EQ(window->launcher().lstFile.Tag, "chapter150");

    // The chosen document goes from the folder, and the choice has to go with it instead of
    // passing to a neighbour.
    fs::remove(tree.folder("txt") / "chapter150.txt");
    ASSERT_TRUE(within(5, [&] { return !rows(files()).contains("chapter150.txt"); }));
    EXPECT_FALSE(files()->selectionModel()->hasSelection());
    EXPECT_EQ(window->launcher().lstFile.Tag, "");  // gone with it: RUN passes nothing the list does not show

    // A folder that is not there starts listing once it is made.
    fs::remove_all(tree.folder("ips"));
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_IPS"));
    auto* notice = control<QLabel>("lstFileNotice");
    ASSERT_TRUE(notice->isVisible());
    // Made once the folders above it are watched, so that the watch, not a
    // look at the folder's stamp, is what sees it.
    ASSERT_TRUE(within(5, [&] { return watched(tree.folder("ips").parent_path().parent_path()); }));
    // The document comes right after its folder. It may be there before a watch on the new folder
    // is, and it must be listed even so.
    fs::create_directory(tree.folder("ips"));
    tree.add("ips", "figure.IPS");
    ASSERT_TRUE(within(5, [&] { return rows(files()) == QStringList{"figure.IPS"}; }));
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(window->launcher().lstAction.Tag, "SHOW_IPS");
}

// Any part of the path to the shown folder renamed away, or removed: the
// notice shows soon and RUN refuses while it does; when the folder comes
// back, the chosen document is chosen again if it is there, and dropped if
// it is not.
TEST_F(WindowTest, TheListNeverShowsAFolderThatIsNoLongerAtItsPath) {
    RecordingDriver driver(own.path());
    // The shown folder and the two above it, taken from the innermost outwards. The cases rename
    // them in that order.
    const fs::path dn = tree.folder("dn");
    const fs::path doc = dn.parent_path();
    const fs::path root = doc.parent_path();
    const auto away = [](const fs::path& path) { return path.string() + ".away"; };
    // `go` takes the folder away and `back` brings something to its path again. `chosen_again`
    // tells whether the document chosen before is there then.
    const struct {
        const char* name;
        std::function<void()> go;
        std::function<void()> back;
        bool chosen_again;
    } cases[] = {
        {"the folder renamed away and back", [&] { fs::rename(dn, away(dn)); }, [&] { fs::rename(away(dn), dn); },
         true},
        {"its parent renamed away and back", [&] { fs::rename(doc, away(doc)); }, [&] { fs::rename(away(doc), doc); },
         true},
        {"its grandparent renamed away and back", [&] { fs::rename(root, away(root)); },
         [&] { fs::rename(away(root), root); }, true},
        {"removed with its parent, then made again without the document", [&] { fs::remove_all(doc); },
         [&] {
             fs::create_directories(dn);
             tree.add("dn", "other.dn");
         },
         false},
    };
    auto* notice = control<QLabel>("lstFileNotice");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tree.add("dn", "keep3.dn");
        tree.add("dn", "other.dn");
        click(actions(), "SHOW_DN");
        click(files(), "keep3.dn");
        // The generation is noted after this pause. A re-read still due from adding the documents
        // would otherwise make the count below one too high.
        QTest::qWait(400);  // the changes made above are shown, and done with
        const auto before = window->launcher().lstFile.generation();
        c.go();
        ASSERT_TRUE(within(5, [&] {
            return notice->isVisible() &&
                   window->launcher().lstFile.notice() == "The folder c:\\LocalMiKTeX 2.6\\doc\\dn does not exist.";
        })) << notice->text().toStdString();
        // Exactly one read for the loss, whichever part of the path went. More would mean that one
        // rename was handled several times.
        EXPECT_EQ(window->launcher().lstFile.generation(), before + 1);
        EXPECT_EQ(files()->model()->rowCount(), 0);
        press(button("cmdRun"));
        EXPECT_EQ(asked(), (std::vector<std::pair<QString, QString>>{
                               {"Doravel 1.1", "You must select an Action and a File to work on."}}));
        EXPECT_FALSE(driver.recorded());
        c.back();
        // other.dn is waited for because it comes back in each of the four cases; keep3.dn does
        // not in the last.
        ASSERT_TRUE(within(5, [&] { return rows(files()).contains("other.dn"); }));
        EXPECT_FALSE(notice->isVisible());
        if (c.chosen_again) {
            EXPECT_EQ(files()->currentIndex().data().toString(), "keep3.dn");
            EXPECT_EQ(files()->selectionModel()->selectedIndexes().size(), 1);
            // The Tag was dropped with the folder, as the refused RUN showed, so finding it here
            // means that the document was chosen anew.
            EXPECT_EQ(window->launcher().lstFile.Tag, "keep3");
            press(button("cmdRun"));
            EXPECT_EQ(driver.take_args(), (Args{"SHOW_DN", "keep3"}));
        } else {
            EXPECT_FALSE(files()->selectionModel()->hasSelection());
            EXPECT_EQ(window->launcher().lstFile.Tag, "");
            press(button("cmdRun"));
            // RUN is refused once more when the folder came back without the chosen document, and
            // a neighbour is not taken in its stead.
            EXPECT_EQ(asked().size(), 1u);
            EXPECT_FALSE(driver.recorded());
        }
        EXPECT_TRUE(asked().empty());
    }
}

// A folder mounted over the shown one shows at once, and so does the
// folder beneath once it is taken off again.
TEST_F(WindowTest, AMountOverTheFolderIsFollowed) {
    TempDir over;
    write_file(over / "mounted.dn", "");
    tree.add("dn", "beneath.dn");
    click(actions(), "SHOW_DN");
    ASSERT_EQ(rows(files()), QStringList{"beneath.dn"});
    const fs::path dn = tree.folder("dn");
    // A bind mount shows one folder at another's path and changes nothing inside the folder
    // beneath, so watching that folder's contents would not tell of it. Without the right to
    // mount, the test is skipped and does not fail.
    if (::mount(over.path().c_str(), dn.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "a bind mount needs root";
    EXPECT_TRUE(within(5, [&] { return rows(files()) == QStringList{"mounted.dn"}; }));
    ::umount2(dn.c_str(), MNT_DETACH);
    // The mount is detached lazily, which works even while the window still holds the mounted
    // folder open.
    EXPECT_TRUE(within(5, [&] { return rows(files()) == QStringList{"beneath.dn"}; }));
}

// A folder that hangs in the system, as a network folder can, holds neither
// the next folder nor the window's closing.
TEST_F(WindowTest, AFolderThatHangsHoldsNothingElse) {
    tree.add("txt", "hymn.txt");
    const HungFolder hung(tree.folder("dn"));
    if (!hung.mounted()) GTEST_SKIP() << "mounting a FUSE folder needs root and /dev/fuse";
    const QModelIndex dn = actions()->model()->index(0, 0);
    // Sent directly: click() would wait for a reading that does not end while the folder hangs.
    QTest::mouseClick(actions()->viewport(), Qt::LeftButton, {}, actions()->visualRect(dn).center());
    QTest::qWait(100);
    EXPECT_TRUE(window->launcher().lstFile.reading());
    // click() does wait, so getting past this line already shows that the next folder is read
    // while the first one still hangs.
    click(actions(), "SHOW_TXT");
    EXPECT_EQ(rows(files()), QStringList{"hymn.txt"});
    // Asks for the hanging folder again, so that a read is under way when the window is closed.
    QTest::mouseClick(actions()->viewport(), Qt::LeftButton, {}, actions()->visualRect(dn).center());
    QTest::qWait(100);
    QElapsedTimer closing;
    closing.start();
    // Destroys the window inside the test so that its closing can be timed. The fixture's pointer
    // is then empty, which the teardown can take.
    window.reset();
    EXPECT_LT(closing.elapsed(), 3000) << "the window waited for the folder";
}

// In a large folder names added, renamed and removed are put in their
// places or taken out one by one: after each step the list is what a fresh
// read shows, and the folder was not read again.
TEST_F(WindowTest, ALargeFolderIsFollowedNameByName) {
    const fs::path txt = tree.folder("txt");
    // Every third number gives an IMG_ name, beginning with IMG_0.txt and IMG_3.txt; the rest are
    // "Collected Works, part 1.txt" and so on. The document chosen below is among them because 999
    // divides by three.
    for (int i = 0; i < 20000; ++i)
        std::ofstream(txt / ((i % 3 ? "Collected Works, part " : "IMG_") + std::to_string(i) + ".txt"));
    click(actions(), "SHOW_TXT");
    click(files(), "IMG_999.txt");
    // Without this wait the generation taken next could still go up by itself, when the stamp of
    // the folder just filled has aged.
    settleStamp();
    const FileListBox& list = window->launcher().lstFile;
    const auto generation = list.generation();
    // The yardstick: reads the folder on the spot with the same pattern and names the entries as
    // the list does. What each step should lead to, order included, therefore need not be written
    // down.
    const auto fresh = [&] {
        QStringList names;
        const Listing listing = read_listing(list.mapped_folder(), list.mapped_folder(), "*.txt");
        for (std::size_t i = 0; i < listing.entries.size(); ++i) names << displayName(listing.entries[i]);
        return names;
    };
    // The steps build on one another, each changing the folder the one before it left, so their
    // order must stay. They mix names that match the pattern, names that do not, and names that
    // move from one kind to the other.
    const std::vector<std::pair<const char*, std::function<void()>>> steps{
        {"added",
         [&] {
             // IMG_0.txt is there already, so writing it again must not give a second row. The
             // others belong at the front, among the names and at the end, one with accented
             // letters and a capital extension.
             for (const char* name : {"IMG_0.txt", "a first.txt", "\xc3\xa9t\xc3\xa9 15.TXT", "zz last.txt"})
                 std::ofstream(txt / name);
             std::ofstream(txt / "not listed.dat");
             fs::create_directory(txt / "a folder.txt");
         }},
        {"renamed",
         [&] {
             // Three kinds of rename: from one listed name to another, out of the pattern (.txt to
             // .dat), and into it (.dat to .txt).
             fs::rename(txt / "IMG_3.txt", txt / "IMG_3 renamed.txt");
             fs::rename(txt / "Collected Works, part 1.txt", txt / "Collected Works, part 1.dat");
             fs::rename(txt / "not listed.dat", txt / "listed now.txt");
         }},
        {"removed",
         [&] {
             fs::remove(txt / "a first.txt");
             fs::remove(txt / "Collected Works, part 19999.txt");
             fs::remove(txt / "IMG_0.txt");
         }},
        {"made and removed at once",
         [&] {
             // Gone before the window can look at it, so by the time its making is handled there
             // may be no such file. It must leave no row behind.
             std::ofstream(txt / "fleeting.txt");
             fs::remove(txt / "fleeting.txt");
             std::ofstream(txt / "kept.txt");
         }},
    };
    for (const auto& [step, change] : steps) {
        SCOPED_TRACE(step);
        change();
        const QStringList expected = fresh();
        EXPECT_TRUE(within(5, [&] { return rows(files()) == expected; }));
        // The list is compared again after a pause, because it could match for a moment and then
        // be changed by a notification that comes late.
        QTest::qWait(100);
        EXPECT_EQ(rows(files()), expected);
        EXPECT_EQ(list.generation(), generation);
        EXPECT_EQ(files()->currentIndex().data().toString(), "IMG_999.txt");
        // Rows put in or taken out above shift the chosen one. The list box's own index must have
        // moved with it, not just the view's.
        EXPECT_EQ(list.text(list.current_index()), "IMG_999.txt");
    }
    // The chosen entry removed: nothing chosen, and its Tag gone with it.
    fs::remove(txt / "IMG_999.txt");
    EXPECT_TRUE(within(5, [&] { return !rows(files()).contains("IMG_999.txt"); }));
    EXPECT_FALSE(files()->selectionModel()->hasSelection());
    EXPECT_EQ(list.current_index(), -1);
    EXPECT_EQ(list.generation(), generation);
    EXPECT_EQ(window->launcher().lstFile.Tag, "");
}

// The window paints before it reads its working folder, so that what the
// folder holds never holds up the first picture; nothing is said of a read
// that has not begun.
TEST(WindowStart, PaintsBeforeItReadsItsWorkingFolder) {
    TempDir own, start;
    write_file(start / "started-here.txt", "x");
    ASSERT_EQ(platform::set_working_folder(start.path()), "");
    // Made here without the fixture, which would show the window and wait for the list before the
    // test could look.
    frmMain window(own.path().string(), nullptr);
    QTest::qWait(50);
    // The event loop has run for 50 ms with the window not yet shown, and the start folder still
    // counts as being read.
    EXPECT_TRUE(window.launcher().lstFile.reading());
    EXPECT_FALSE(window.findChild<QLabel*>("lstFileNotice")->isVisible());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.launcher().lstFile.reading(); }, 5000));
    EXPECT_EQ(window.launcher().lstFile.count(), 1);
    // The process has to leave the temporary folder before it is removed at the end of the test.
    EXPECT_EQ(platform::set_working_folder(platform::program_folder()), "");
}

// A list too long to lay out at once is laid out a batch at a time; keys
// pressed meanwhile work on the whole of it.
TEST_F(WindowTest, ALongListIsWholeToTheKeysAtOnce) {
    // One batch and a half, so that the layout needs a second batch and the last entries are not
    // laid out at first.
    const int count = ChoiceList::kLayoutBatch * 3 / 2;
    const fs::path txt = tree.folder("txt");
    // Numbers from 100000 up have the same number of digits, so the order by name is the order by
    // number and the last row is known in advance.
    for (int i = 0; i < count; ++i) std::ofstream(txt / ("n" + std::to_string(100000 + i) + ".txt"));
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
    ASSERT_EQ(files()->model()->rowCount(), count);
    files()->setFocus();
    QTest::keyClick(files(), Qt::Key_End);
    // End must choose the last of the whole list, though the layout has not come that far yet.
    EXPECT_EQ(window->launcher().lstFile.Tag, "n" + std::to_string(100000 + count - 1));
    // A scroll range past the batch size shows that the layout went on after its first batch.
    ASSERT_TRUE(within(10, [&] { return files()->verticalScrollBar()->maximum() > ChoiceList::kLayoutBatch; }));
    EXPECT_TRUE(within(2, [&] {
        return files()->viewport()->rect().intersects(files()->visualRect(files()->currentIndex()));
    })) << "the last entry is chosen but out of view";

    // A re-read that keeps the choice lays the list out again a batch at a
    // time: the chosen row stays in view, and the list where it was.
    const int maximum = files()->verticalScrollBar()->maximum();
    // One step up from the bottom. A list that jumped to its end on the re-read would then be told
    // apart from one that stayed where it was.
    files()->verticalScrollBar()->setValue(maximum - files()->verticalScrollBar()->singleStep());  // a row up
    const int scrolled = files()->verticalScrollBar()->value();
    ASSERT_TRUE(files()->viewport()->rect().intersects(files()->visualRect(files()->currentIndex())));
    // Sorts after the names that begin with n, so the chosen row keeps its number, count - 1, and
    // the new row comes below it.
    write_file(txt / "zz.txt", "");
    ASSERT_TRUE(within(10, [&] {
        // Both are waited for: the row is in the model at once, but the scroll range grows only
        // when the layout has come to it.
        return files()->model()->rowCount() == count + 1 && files()->verticalScrollBar()->maximum() > maximum;
    }));
    EXPECT_EQ(files()->currentIndex().row(), count - 1);
    EXPECT_EQ(window->launcher().lstFile.Tag, "n" + std::to_string(100000 + count - 1));
    EXPECT_EQ(files()->verticalScrollBar()->value(), scrolled);
    EXPECT_TRUE(files()->viewport()->rect().intersects(files()->visualRect(files()->currentIndex())))
        << "the chosen entry went out of view";
    QTest::keyClick(files(), Qt::Key_Home);
    EXPECT_EQ(window->launcher().lstFile.Tag, "n100000");
    EXPECT_EQ(files()->verticalScrollBar()->value(), 0);
}

TEST_F(WindowTest, NoChangeToTheFolderIsMissed) {
    // A document made while a large folder is read.
    for (int i = 0; i < 20000; ++i) tree.add("txt", "page" + std::to_string(i) + ".txt");
    auto* notice = control<QLabel>("lstFileNotice");
    QTest::mouseClick(actions()->viewport(), Qt::LeftButton, {},
                      actions()->visualRect(actions()->model()->index(6, 0)).center());  // SHOW_TXT
    EXPECT_TRUE(window->launcher().lstFile.reading());
    EXPECT_TRUE(notice->isVisible());
    // The notice is broken into lines to fit the list. Turning the breaks back into spaces makes
    // the comparison independent of the font.
    EXPECT_TRUE(QString(notice->text())
                    .replace('\n', ' ')
                    .startsWith(QString::fromUtf8("Reading c:\\LocalMiKTeX 2.6\\doc\\txt\u2026")))
        << notice->text().toStdString();
    tree.add("txt", "made-while-reading.txt");
    EXPECT_TRUE(within(3, [&] { return rows(files()).contains("made-while-reading.txt"); }));
    // 20000 and the one made meanwhile. A document met both in the reading and as a change must
    // still be listed once.
    EXPECT_EQ(rows(files()).size(), 20001);
    EXPECT_FALSE(notice->isVisible());

    // The folder renamed away, another made in its place.
    ASSERT_NO_FATAL_FAILURE(click(actions(), "TXT2HTML"));
    // A kernel watch stays with the folder it was set on, whatever its name becomes. The new
    // folder at the old path is one that the old watch tells nothing about.
    fs::rename(tree.folder("txt"), tree.folder("txt").string() + "-old");
    fs::create_directory(tree.folder("txt"));
    tree.add("txt", "in-the-new-folder.txt");
    EXPECT_TRUE(within(3, [&] { return rows(files()) == QStringList{"in-the-new-folder.txt"}; }));
    // A second document shows that the new folder is itself followed now and was not just read
    // once.
    tree.add("txt", "later.txt");
    EXPECT_TRUE(within(3, [&] { return rows(files()).contains("later.txt"); }));

    // A folder that keeps changing, a file every 100 ms, shows its files
    // while it changes.
    int made = 0;
    QTimer maker;
    QObject::connect(&maker, &QTimer::timeout, [&] { tree.add("txt", "step" + std::to_string(made++) + ".txt"); });
    maker.start(100);
    // step2.txt is the third document, made after about 300 ms. A list that waited for the folder
    // to come to rest would not show it while the timer runs.
    EXPECT_TRUE(within(1.5, [&] { return rows(files()).contains("step2.txt"); }));
    maker.stop();

    // A folder its user could not read, then could again: as root, the
    // user is "nobody", and the folder its own.
    ASSERT_EQ(::chown(tree.folder("txt").c_str(), ActingAsOrdinaryUser::uid(), static_cast<gid_t>(-1)), 0);
    {
        // Lasts until the end of the block. Root reads a folder whatever its permissions are, so
        // taking them away would have no effect without this.
        const ActingAsOrdinaryUser user;
        fs::permissions(tree.folder("txt"), fs::perms::none);
        EXPECT_TRUE(within(3, [&] { return files()->model()->rowCount() == 0 && notice->isVisible(); }));
        fs::permissions(tree.folder("txt"), fs::perms::owner_all);
        EXPECT_TRUE(within(3, [&] { return rows(files()).contains("later.txt"); }));
    }
    EXPECT_EQ(window->launcher().lstAction.Tag, "TXT2HTML");
}

// The folder's watch is made on a thread of its own; a change made before
// it is there still shows.
TEST_F(WindowTest, AChangeBeforeTheFolderIsWatchedIsNotMissed) {
    // The thread is found by its object name, so a renamed thread ends the test here instead of
    // leaving it to pass without holding anything up.
    auto* watching = window->findChild<QThread*>("folder watch");
    ASSERT_NE(watching, nullptr);
    for (const int documents : {1, 20000}) {
        SCOPED_TRACE(documents);
        for (int i = 0; i < documents; ++i) tree.add("tex", "page" + std::to_string(i) + ".tex");
        // The watch thread held up until the document is made.
        QSemaphore made;
        // Calls queued to this object run on the watch thread, where the one below waits for the
        // semaphore. What that thread is asked afterwards, the new folder's watch included, has to
        // queue behind it.
        QObject holder;
        holder.moveToThread(watching);
        QMetaObject::invokeMethod(
            &holder, [&] { made.acquire(); }, Qt::QueuedConnection);
        // Succeeds while the watch thread stands still, so the listing does not depend on that
        // thread.
        ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TEX"));
        if (documents == 1) {
            ASSERT_TRUE(within(3, [&] { return rows(files()).size() == 1; }));
        }
        const std::string name = "unwatched" + std::to_string(documents) + ".tex";
        tree.add("tex", name);
        // The document exists before the watch can be made, so the watch will report nothing about
        // it. It can be found only by looking at the folder again.
        made.release();
        EXPECT_TRUE(within(3, [&] { return rows(files()).contains(QString::fromStdString(name)); }));
        EXPECT_EQ(window->launcher().lstAction.Tag, "SHOW_TEX");
        // Moves to another folder so that choosing SHOW_TEX in the next round starts from the
        // beginning.
        ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_DN"));
        ASSERT_TRUE(within(3, [&] { return !window->launcher().lstFile.reading(); }));
    }
}

TEST_F(WindowTest, SwitchingActionsKeepsTheChosenDocument) {
    tree.add("txt", "hymn.txt");
    RecordingDriver driver(own.path());
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(click(files(), "hymn.txt"));
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_IPS"));
    ASSERT_NO_FATAL_FAILURE(press(button("cmdRun")));
    // The document stays chosen from the text folder though the second action lists another one,
    // so the driver gets SHOW_IPS with hymn.
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_IPS", "hymn"}));
}

TEST_F(WindowTest, ADoubleClickIsOneChoice) {
    tree.add("tex", "plain.tex");
    const QListView* list = actions();
    const QModelIndex tex = list->model()->index(4, 0);
    const auto before = window->launcher().lstFile.generation();
    // Qt's double click holds two presses on the same entry. If each were taken as a new choice,
    // the folder would be listed twice.
    QTest::mouseDClick(actions()->viewport(), Qt::LeftButton, {}, list->visualRect(tex).center());
    EXPECT_EQ(window->launcher().lstFile.generation(), before + 1);  // listed once
    EXPECT_EQ(window->launcher().lstAction.Tag, "SHOW_TEX");
    EXPECT_TRUE(asked().empty());
}

TEST_F(WindowTest, AFolderThatIsMissingShowsANoticeInstead) {
    // The folder has to go before its action is clicked, so that the first look already finds it
    // missing.
    fs::remove(tree.folder("ips"));
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_IPS"));
    auto* notice = control<QLabel>("lstFileNotice");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(QString(notice->text())
                    .replace('\n', ' ')
                    .startsWith("The folder c:\\LocalMiKTeX 2.6\\doc\\ips does not exist."))
        << notice->text().toStdString();
    EXPECT_EQ(files()->model()->rowCount(), 0);
    // Nothing is listed, so a click in the middle of the list must choose nothing and leave the
    // Tag empty.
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
    // Bengali, Gujarati and Tamil names together, each of which may need a different font.
    for (const QString& name : names) tree.add("txt", name.toStdString());
    ASSERT_NO_FATAL_FAILURE(click(actions(), "TXT2TAMIL"));
    ASSERT_EQ(rows(files()).size(), names.size());
    for (const QString& name : rows(files())) {
        // Lays the name out in the list's own font, with the substitutes Qt picks for letters that
        // font lacks. The glyph runs are split by the font used, so each run can be asked which
        // one it got.
        QTextLayout layout(name, files()->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            // "cmap" is the table in which a font maps characters to glyphs.
            const bool real_font = !run.rawFont().fontTable("cmap").isEmpty();
            for (const quint32 glyph : run.glyphIndexes()) {
                EXPECT_TRUE(real_font && glyph != 0) << name.toStdString() << ": a box where glyph " << glyph << " is";
                ++glyphs;
            }
        }
        // A layout that gave no glyphs would pass the loop above without a single check.
        EXPECT_GT(glyphs, 0) << name.toStdString();
    }
}

// The notice's lines fit the list and break at spaces; only a word wider
// than a line is broken inside, after a slash where it has one. A folder
// whose two names are the same is named once.
TEST_F(WindowTest, TheNoticeNamesItsFolderOnceAndBreaksAtSpaces) {
    TempDir empty;
    // The first part can be broken at its spaces, while the second is too long for a line and has
    // none. That brings out both kinds of break.
    const fs::path deep = empty / "a folder whose name runs on" / "and_on_and_on_without_a_space_at_all";
    fs::create_directories(deep);
    fs::remove(tree.folder("ips"));
    const struct {
        const char* name;
        fs::path folder;      // the working folder
        const char* keyword;  // the action chosen, if any
        // Two names stand in the last case, the drive path and the folder behind it, with an empty
        // line between. The working folder has a single name and is given once.
        QString text;         // the notice, its lines unbroken
    } cases[] = {
        {"the working folder", empty.path(), nullptr, q("No documents match * in " + empty.str() + ".")},
        {"a deep working folder", deep, nullptr, q("No documents match * in " + utf8(deep) + ".")},
        {"a folder of drive c:", empty.path(), "SHOW_IPS",
         q("The folder c:\\LocalMiKTeX 2.6\\doc\\ips does not exist.\n\n" + tree.mapped("ips"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old window goes before the working folder changes, and a new one is made because the
        // start folder is listed as a window opens. Control pointers from the last round are dead
        // from here on.
        window.reset();
        ASSERT_EQ(platform::set_working_folder(c.folder), "");
        window = std::make_unique<frmMain>(own.path().string(), nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_NO_FATAL_FAILURE(settle());
        if (c.keyword != nullptr) click(actions(), c.keyword);
        auto* notice = control<QLabel>("lstFileNotice");
        ASSERT_TRUE(within(3, [&] { return notice->isVisible(); }));
        const QString shown = notice->text();
        const QFontMetrics metrics = notice->fontMetrics();
        const int width = notice->contentsRect().width();
        for (const QString& line : shown.split(QLatin1Char('\n')))
            EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
        // The text again, each break at a space or inside a word too wide,
        // there after a slash if the line has one.
        bool a_word_is_broken = false;
        qsizetype at = 0, line_start = 0;
        // Walks the shown text and the unbroken one side by side, with `at` the place in the
        // latter. Equal letters advance both. A line break where the text has a space uses up that
        // space: "ab cd" against "ab", break, "cd". A break left over was put inside a word and
        // uses up nothing.
        for (const QChar letter : shown) {
            if (at < c.text.size() && letter == c.text.at(at)) {
                ++at;
                if (letter == QLatin1Char('\n')) line_start = at;
                continue;
            }
            if (at < c.text.size() && letter == QLatin1Char('\n') && c.text.at(at) == QLatin1Char(' ')) {
                line_start = ++at;
                continue;
            }
            // A letter that differs and is no line break means that the notice lost or changed
            // text, and the walk cannot go on.
            ASSERT_EQ(letter, QLatin1Char('\n')) << shown.toStdString();
            a_word_is_broken = true;
            // Finds the word around the break. With no space before it, lastIndexOf gives -1 and
            // adding one makes the word start at 0; with none after it, the word runs to the end
            // of the text.
            const qsizetype start = c.text.lastIndexOf(QRegularExpression("[ \n]"), at - 1) + 1;
            qsizetype end = c.text.indexOf(QRegularExpression("[ \n]"), at);
            if (end < 0) end = c.text.size();
            EXPECT_GT(metrics.horizontalAdvance(c.text.mid(start, end - start)), width) << shown.toStdString();
            // Looks at the part of the text already on this line. If it holds a slash, the break
            // must come right after one: "/home/" and then "name", not "/home/na" and then "me".
            if (c.text.mid(line_start, at - line_start).contains(QLatin1Char('/'))) {
                EXPECT_EQ(c.text.at(at - 1), QLatin1Char('/')) << shown.toStdString();
            }
            line_start = at;
        }
        // The walk must have used up the whole text, or the end of the notice is missing.
        EXPECT_EQ(at, c.text.size()) << shown.toStdString();
        bool a_word_is_too_wide = false;
        for (const QString& word : c.text.split(QRegularExpression("[ \n]")))
            a_word_is_too_wide = a_word_is_too_wide || metrics.horizontalAdvance(word) > width;
        // Compared as equal, so it fails both ways: for a word broken without need and for one too
        // wide that was left whole.
        EXPECT_EQ(a_word_is_broken, a_word_is_too_wide) << shown.toStdString();
    }
    window.reset();
    // Leaves the folders made in this test before they are removed. The fixture's start folder is
    // still there.
    EXPECT_EQ(platform::set_working_folder(start.path()), "");
}

TEST_F(WindowTest, ANameThatIsNotUtf8IsShownAndPassedAsItIs) {
    // A lone byte E9 is not valid UTF-8. The list shows U+FFFD in its place, and the name is
    // clicked in that form.
    tree.add("txt", "caf\xe9.txt");
    RecordingDriver driver(own.path());
    ASSERT_NO_FATAL_FAILURE(click(actions(), "TXT2HTML"));
    EXPECT_EQ(rows(files()), QStringList{QString::fromUtf8("caf\xef\xbf\xbd.txt")});
    ASSERT_NO_FATAL_FAILURE(click(files(), QString::fromUtf8("caf\xef\xbf\xbd.txt")));
    ASSERT_NO_FATAL_FAILURE(press(button("cmdRun")));
    // The byte itself must reach the driver. A name rebuilt from what the list shows would be that
    // of another file.
    EXPECT_EQ(driver.take_args(), (Args{"TXT2HTML", "caf\xe9"}));
}

TEST_F(WindowTest, DeleteTableOfContentsSaysWhatHappened) {
    const fs::path tmp = tree.drive_c() / "tmp";
    tree.add("dn", "poem.dn");
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_DN"));
    ASSERT_NO_FATAL_FAILURE(click(files(), "poem.dn"));
    // The cases come from the tests' common support code, each with its own way of preparing the
    // folder and the message expected for it.
    for (const auto& c : table_of_contents_cases()) {
        SCOPED_TRACE(c.name);
        // Each case starts from nothing, so that a table of contents left by the one before cannot
        // decide the outcome.
        fs::remove_all(tmp);
        c.make(tmp);
        ASSERT_NO_FATAL_FAILURE(press(button("cmdDelete")));
        EXPECT_EQ(asked(), (std::vector<std::pair<QString, QString>>{{q(kTitle), q(c.message)}}));
        EXPECT_FALSE(fs::is_regular_file(tmp / "out.toc"));
        // Unlike RUN, this button leaves the action and the document chosen, whatever it reported.
        EXPECT_EQ(actions()->currentIndex().row(), 0);
        EXPECT_EQ(files()->currentIndex().data().toString(), "poem.dn");
        EXPECT_EQ(window->launcher().lstFile.Tag, "poem");
    }
}

TEST_F(WindowTest, HelpOpensBesideTheLauncher) {
    // The viewer looks for its file under this name in the window's own folder, so the built help
    // file is copied there first.
    fs::copy_file(DORAVEL_BUILT_HELP, own / "doravel.chm");
    tree.add("dn", "poem.dn");
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_DN"));
    ASSERT_NO_FATAL_FAILURE(press(button("HH_DISPLAY")));

    HelpViewer* viewer = window->helpViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->windowTitle(), "Doravel Help");
    EXPECT_FALSE(viewer->showsNotice());
    // Not modal, and later checked by use: the launcher takes a click while help is open.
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
    // Loads a picture the way a page does, by its address inside the help file. If it decodes, the
    // file's binary contents come through whole.
    const QVariant icon =
        viewer->browser()->loadResource(QTextDocument::ImageResource, QUrl("chm:/images/doravel.png"));
    EXPECT_FALSE(QImage::fromData(icon.toByteArray()).isNull());

    // Follow a link, as a reader would, by clicking it.
    QTextBrowser* browser = viewer->browser();
    const QTextCursor link = browser->document()->find("The twelve actions");
    ASSERT_FALSE(link.isNull());
    QTextCursor inside(link);
    // Two characters into the found text, so that the click falls on the link itself and not on
    // its edge.
    inside.setPosition(link.selectionStart() + 2);
    const QPoint at = browser->cursorRect(inside).center();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(browser->documentTitle(), "The twelve actions");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(browser)->text(QAccessible::Name), "The twelve actions");
    EXPECT_TRUE(browser->toPlainText().contains("c:\\LocalMiKTeX 2.6\\doc\\MyPics"));

    // The launcher stays usable while help is open.
    ASSERT_NO_FATAL_FAILURE(click(files(), "poem.dn"));
    EXPECT_EQ(window->launcher().lstFile.Tag, "poem");

    ASSERT_NO_FATAL_FAILURE(press(button("HH_DISPLAY")));
    // A second press uses the viewer already open and takes it back to the first page, away from
    // the link followed above.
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

    // The file is gone from the disk by now, so the page has to come from what the viewer read
    // when it was opened.
    viewer->browser()->setSource(QUrl("chm:/drives.html"));  // what it read stays readable
    EXPECT_EQ(viewer->browser()->documentTitle(), "Drive letters and folders");
    // Goes to another page in between. Otherwise the title would be right already and the next
    // link would prove nothing.
    viewer->browser()->setSource(QUrl("chm:/index.html"));
    viewer->browser()->setSource(QUrl("chm:/Drives.HTML"));  // a link in other letter case
    EXPECT_EQ(viewer->browser()->documentTitle(), "Drive letters and folders");
    // Pressing Help opens the file anew, so now its loss shows: as a notice in the viewer, without
    // a message box.
    ASSERT_NO_FATAL_FAILURE(press(button("HH_DISPLAY")));
    EXPECT_TRUE(viewer->showsNotice());
    EXPECT_TRUE(viewer->browser()->toPlainText().endsWith("could not be opened: No such file or directory."));
    EXPECT_TRUE(asked().empty());
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(WindowTest, HelpWithoutItsFileSaysSo) {
    const fs::path help = own / "doravel.chm";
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
        // remove_all because the case before may have left a folder or a FIFO under the name, not
        // just a file.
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
    // The setup turned recording on. This test needs the real box, so it is turned off again
    // before RUN is pressed.
    MessageBox::recordInsteadOfShowing(false);
    bool seen = false;
    // Has to be set before the press. The box runs an event loop of its own inside that call, and
    // the timer fires there, with the box as the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Leaves the lambda alone and not the test, which is why `seen` is checked at the end.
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
        // Ends the box's event loop, so that the press below returns. Without it the test would
        // wait for an answer for ever.
        box->button(QMessageBox::Ok)->click();
    });
    // Runs before the lambda does, though it is written after it. Away from where it opened, the
    // window's middle can be told from the place where a box would stand by chance.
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
    QTest::mouseClick(actions()->viewport(), Qt::LeftButton, {}, actions()->visualRect(txt).center());
    // Sleeps instead of running the event loop. The answer cannot be delivered meanwhile, so to
    // the window the reading seems to take at least 700 ms, however fast it was.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(announcer->said(), "1 document");
    EXPECT_TRUE(announcer->isVisible());
    // One that is done at once says nothing.
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_IPS"));
    EXPECT_EQ(rows(files()).size(), 2);
    // Two documents are listed, but the announcement is still the earlier one, so the quick read
    // said nothing.
    EXPECT_EQ(announcer->said(), "1 document");
}

// The desktop's text size, as its platform theme gives it to Qt, for the
// life of a test.
class DesktopTextSize {
public:
    // The application's font is kept first and changed after. The member is initialised before the
    // body runs.
    explicit DesktopTextSize(qreal points) : before_(QApplication::font()) {
        QFont font = before_;
        font.setPointSizeF(points);
        QApplication::setFont(font);
    }
    ~DesktopTextSize() { QApplication::setFont(before_); }
    // A copy would put the old font back when it goes, while the first object still stands for the
    // changed one.
    DesktopTextSize(const DesktopTextSize&) = delete;
    DesktopTextSize& operator=(const DesktopTextSize&) = delete;

private:
    QFont before_;
};

TEST(WindowTextSize, GrowsWithTheDesktopsTextAndKeepsEveryCaptionWhole) {
    MessageBox::recordInsteadOfShowing(true);
    const qreal standard = QApplication::font().pointSizeF();
    const struct {
        qreal desktop;  // points
        // Text of 12 points gives 12 / 9, about 1.33, so the width of 355 becomes about 473. At 6
        // points the scale stays 1: the layout does not shrink below its default size.
        double scale;   // the layout's, against the default
    } sizes[] = {{standard, 1.0}, {6, 1.0}, {12, 12 / 9.0}, {16, 16 / 9.0}};
    const char* names[] = {"Label1", "Label2", "Label3", "HH_DISPLAY", "lstAction", "lstFile", "cmdRun", "cmdDelete"};
    // Filled by the sizes whose scale is 1 and read by the larger ones, so those must come first
    // in the table.
    std::map<std::string, QRect> drawn;  // at the default size
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.desktop);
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
            // The text has to grow with the layout, by at least half of what the layout gains. For
            // 16 points, a scale of about 1.78, that means more than 10.4 points.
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
            // Compares with the controls placed before this one. Over the whole loop each pair is
            // compared once.
            for (const QRect& other : places) EXPECT_FALSE(place.intersects(other)) << "overlaps";
            places.push_back(place);
            // Every caption whole, in the control's own font.
            const QString text = widget->property("text").toString();
            const QFontMetrics metrics(widget->font());
            const int frame = qobject_cast<QPushButton*>(widget) ? 2 * 3 : 0;
            EXPECT_LE(metrics.horizontalAdvance(text) + frame, place.width());
            EXPECT_LE(metrics.height(), place.height());
        }
        // Every action in view at once, none cut short.
        auto* actions = window.findChild<QListView*>("lstAction");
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
        // The pane is measured against 200 pixels at the default size, with 8 to spare: at least
        // about 258 for 12 points.
        EXPECT_GE(contents->width(), scaled(200) - 8);
        for (QTreeWidgetItemIterator it(contents); *it; ++it) {
            const QRect row = contents->visualItemRect(*it);
            // The row's left edge includes its indentation, so an entry deeper in the tree has
            // less room for the same text.
            EXPECT_LE(row.left() + QFontMetrics(contents->font()).horizontalAdvance((*it)->text(0)),
                      contents->viewport()->width())
                << (*it)->text(0).toStdString();
        }
    }
    MessageBox::recordInsteadOfShowing(false);
}

// WCAG's contrast ratio of two opaque colours.
double contrast(const QColor& one, const QColor& other) {
    // The relative luminance of a colour: the sRGB channels are made linear, then weighted, green
    // most and blue least, as the eye does. The weights add up to 1, so white gives 1 and black 0.
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    // The 0.05 keeps the ratio finite against black. White on black gives 1.05 / 0.05, which is
    // 21, the highest there is.
    const double a = luminance(one) + 0.05;
    const double b = luminance(other) + 0.05;
    // The lighter one goes on top, so the order of the arguments does not matter and the result is
    // at least 1.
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
        result.setColor(QPalette::Window, base.darker(110));
        result.setColor(QPalette::Text, text);
        result.setColor(QPalette::WindowText, text);
        result.setColor(QPalette::PlaceholderText, placeholder);
        return result;
    };
    // The placeholder colours are chosen faint. The grey 0x60 on black has a ratio of about 3.3,
    // below the 4.5 asked for further down, so a notice that just took the palette's placeholder
    // colour would fail.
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
        window->setPalette(colours);
        const QColor shown = notice->palette().color(QPalette::WindowText);
        // The colour really drawn under the notice is that of the list's viewport, so it is asked
        // for there and not taken from the palette.
        const QColor under = files()->viewport()->palette().color(files()->viewport()->backgroundRole());
        // 4.5 to 1 is the least WCAG accepts at level AA for text of normal size.
        EXPECT_GE(contrast(shown, under), 4.5) << shown.name().toStdString() << " on " << under.name().toStdString();
        // Still a notice, not an entry: softer than the list's text.
        EXPECT_LT(contrast(shown, under), contrast(colours.color(QPalette::Text), under));
    }
    window->setPalette(QPalette());
}

// On an X11 desktop (run on an X server of the suite's own): each terminal
// Doravel opens gets a startup ID of its own, announced to the desktop.
class X11Desktop : public WindowTest {
protected:
    // Listens on a connection of its own, opened before the window is made, so that nothing the
    // window announces is missed.
    void SetUp() override {
        root_listener = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even when it fails, so the error has to be asked for.
        ASSERT_EQ(xcb_connection_has_error(root_listener), 0) << "no X display";
        root = xcb_setup_roots_iterator(xcb_get_setup(root_listener)).data->root;
        // Startup messages are sent to the root window for clients that selected this kind of
        // event there. Without it nothing would arrive.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(root_listener, root, XCB_CW_EVENT_MASK, &mask);
        // Requests are kept in a buffer, and this one must be on its way before the window can
        // send a message.
        xcb_flush(root_listener);
        WindowTest::SetUp();
    }
    void TearDown() override {
        WindowTest::TearDown();
        xcb_disconnect(root_listener);
    }
    // The startup-notification messages sent to the root window so far.
    std::vector<std::string> messages() {
        // Takes what has arrived without waiting for more, so callers repeat the call until the
        // number they expect is there. The list grows over the whole test, and a copy of it is
        // returned.
        while (xcb_generic_event_t* event = xcb_poll_for_event(root_listener)) {
            // The top bit marks an event that a client sent by request, as these are. It has to be
            // masked off before the type is compared.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                // A message comes in pieces of 20 bytes. They are gathered by the sender's window,
                // since pieces of two messages can arrive mixed.
                std::string& text = partial[message->window];
                const char* bytes = reinterpret_cast<const char*>(message->data.data8);
                const std::size_t length = ::strnlen(bytes, 20);
                text.append(bytes, length);
                // A piece shorter than 20 bytes holds the closing NUL and ends the message. One of
                // 45 bytes comes as 20, 20 and 5; one of 40 needs a third, empty piece.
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
        // A script that notes its startup ID, or "none" when the variable is not set, then drops a
        // leading -e and becomes the command it was handed. The driver therefore runs as in a real
        // terminal.
        const fs::path terminal = own / "terminal";
        write_file(terminal,
                   "#!/bin/sh\nprintf '%s\\n' \"${DESKTOP_STARTUP_ID-none}\" >> '" + ids.string() +
                       "'\n[ \"$1\" = -e ] && shift\nexec \"$@\"\n",
                   fs::perms(0755));
        return terminal;
    }

    xcb_connection_t* root_listener = nullptr;
    xcb_window_t root = 0;
    std::map<xcb_window_t, std::string> partial;
    std::vector<std::string> received;
};

TEST_F(X11Desktop, EachTerminalGetsAFreshStartupId) {
    tree.add("txt", "hymn.txt");
    RecordingDriver driver(own.path());
    const fs::path ids = own / "ids";
    const ScopedEnv terminal("DORAVEL_TERMINAL", fake_terminal(ids).c_str());
    // An ID inherited from the launcher's own start has been used already. The terminal must not
    // be given it again.
    const ScopedEnv spent("DESKTOP_STARTUP_ID", "spent-id");
    std::vector<std::string> given;
    // Two runs, because an ID made once and kept would pass with one.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
        ASSERT_NO_FATAL_FAILURE(click(files(), "hymn.txt"));
        QTest::mouseClick(button("cmdRun"), Qt::LeftButton);
        EXPECT_EQ(driver.take_args(), (Args{"SHOW_TXT", "hymn"}));
        // The line break is written last, so waiting for it keeps a half-written ID from being
        // read.
        ASSERT_TRUE(within(5, [&] { return read_file(ids).size() > 0 && read_file(ids).back() == '\n'; }));
        const std::string id = read_file(ids).substr(0, read_file(ids).size() - 1);
        // The script adds to the file. Removing it leaves one line for the next round, which is
        // what the reading above expects.
        fs::remove(ids);
        EXPECT_NE(id, "spent-id");
        EXPECT_TRUE(id.starts_with("doravel-")) << id;
        EXPECT_NE(id.find("_TIME"), std::string::npos) << id;  // the click's time
        EXPECT_EQ(std::count(given.begin(), given.end(), id), 0) << id;
        given.push_back(id);
        // As many messages as launches so far: one for each, and none that withdraws an ID.
        ASSERT_TRUE(within(5, [&] { return messages().size() == given.size(); }));
        const std::string announced = messages().back();
        EXPECT_TRUE(announced.starts_with("new: ID=\"" + id + "\" NAME=\"")) << announced;
        EXPECT_NE(announced.find(" SCREEN=0"), std::string::npos) << announced;
        EXPECT_NE(announced.find(" BIN=\"terminal\""), std::string::npos) << announced;
    }
    EXPECT_TRUE(asked().empty());
}

// The ID in a "new:" message.
std::string announced_id(const std::string& message) {
    // Cuts out what stands between the opening quote and the one before NAME. In new: ID="a-1"
    // NAME="t" the ID starts at 9 and the quote is at 12, which gives a-1. Another kind of message
    // gives an empty string.
    const std::size_t from = std::strlen("new: ID=\"");
    return message.starts_with("new: ID=\"") ? message.substr(from, message.find("\" NAME") - from) : std::string();
}

// A launch that fails withdraws its own startup ID, and no other launch's.
TEST_F(X11Desktop, EachFailedLaunchWithdrawsOnlyItsOwnId) {
    tree.add("txt", "hymn.txt");
    RecordingDriver driver(own.path());
    const fs::path works = fake_terminal(own / "ids");
    const fs::path fails_late = own / "fails-late";
    // Fails after half a second, late enough for a newer launch to have come in between.
    write_file(fails_late, "#!/bin/sh\nsleep 0.5\nexit 1\n", fs::perms(0755));
    const fs::path missing = own / "no-such-terminal";
    // The terminal named holds for one press of RUN. The driver's arguments are not looked at
    // here, because some of these launches do not get that far.
    const auto run = [&](const fs::path& terminal) {
        const ScopedEnv chosen("DORAVEL_TERMINAL", terminal.c_str());
        ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
        ASSERT_NO_FATAL_FAILURE(click(files(), "hymn.txt"));
        QTest::mouseClick(button("cmdRun"), Qt::LeftButton);
    };
    const auto withdrawn = [&] {
        // The ID starts after the 12 characters of the opening and ends before the closing quote,
        // so 13 are not part of it: remove: ID="a-1" has 16 characters and gives the three of a-1.
        std::vector<std::string> ids;
        for (const std::string& message : messages())
            if (message.starts_with("remove: ID=\"")) ids.push_back(message.substr(12, message.size() - 13));
        return ids;
    };
    // An empty path stands for a launch whose driver may not be executed. The numbers in
    // `withdrawn` count announced launches from 0, so the empty ones, which announce nothing, have
    // no number.
    const struct {
        const char* name;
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
        // Messages of the case before are dropped, so that the positions in `withdrawn` count from
        // this case's first launch.
        received.clear();
        for (const fs::path& terminal : c.terminals) {
            if (terminal.empty()) {
                // The script loses its execute permission for just this one launch, made with a
                // terminal that does work. The failure can then come only from the driver.
                fs::permissions(driver.script(), fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                                fs::perm_options::remove);
                run(works);
                fs::permissions(driver.script(), fs::perms::owner_exec, fs::perm_options::add);
            } else {
                run(terminal);
            }
            // Waits for the driver of a launch that works before the next one starts, so that its
            // arguments are not taken for a later one's.
            if (terminal == works) {
                EXPECT_EQ(driver.take_args(), (Args{"SHOW_TXT", "hymn"}));
            }
        }
        const std::size_t launches =
            std::count_if(c.terminals.begin(), c.terminals.end(), [](const fs::path& t) { return !t.empty(); });
        // One "new:" message for each launch that got as far as a terminal, and one "remove:" for
        // each failure among them.
        ASSERT_TRUE(within(5, [&] { return messages().size() >= launches + c.withdrawn.size(); }));
        std::vector<std::pair<QString, QString>> boxes;
        // The boxes are gathered over several looks, as asked() hands each one over once.
        ASSERT_TRUE(within(5, [&] {
            for (auto& box : asked()) boxes.push_back(box);
            return boxes.size() >= c.boxes;
        }));
        QTest::qWait(300);  // for anything sent late
        std::vector<std::string> ids, expected;
        for (const std::string& message : messages())
            if (const std::string id = announced_id(message); !id.empty()) ids.push_back(id);
        ASSERT_EQ(ids.size(), launches);
        for (const int launch : c.withdrawn) expected.push_back(ids[static_cast<std::size_t>(launch)]);
        EXPECT_EQ(withdrawn(), expected);
        // Asks once more, so that a box that came during the last pause is counted too.
        EXPECT_EQ(boxes.size() + asked().size(), c.boxes);
        fs::remove(own / "ids");
    }
}

// On a Wayland desktop (a compositor of the suite's own, run by on_sway.sh):
// each terminal gets an activation token the compositor honours.
class WaylandDesktop : public WindowTest {
protected:
    void SetUp() override {
        // These tests mean nothing on another platform, so a wrong start is a failure here and not
        // a skip.
        ASSERT_EQ(QGuiApplication::platformName(), "wayland");
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("SWAYSOCK"));
        WindowTest::SetUp();
    }
    void TearDown() override {
        // The probe windows were started by a terminal script and not by this process, so nothing
        // else here ends them.
        for (const qint64 pid : started) ::kill(static_cast<pid_t>(pid), SIGKILL);
        WindowTest::TearDown();
    }
    // Whether the compositor gives the focus to the window of process
    // `pid`; nothing while it shows no window of it.
    static std::optional<bool> focused(qint64 pid) {
        // Three answers are kept apart: focused, not focused, and no window yet. A caller that
        // waits for a window needs the third.
        const std::optional<QJsonObject> window = sway_window_of(pid);
        return window ? std::optional<bool>((*window)["focused"].toBool()) : std::nullopt;
    }
    // Whether a probe window has written `shown`, within 15 seconds.
    static bool shown_within(const fs::path& shown) {
        return QTest::qWaitFor([&] { return fs::exists(shown); }, 15000);
    }
    // Whether the probe window of process `pid` has the focus once it has
    // written `shown`.
    static std::optional<bool> focused_once_shown(qint64 pid, const fs::path& shown) {
        if (!shown_within(shown)) return std::nullopt;
        std::optional<bool> answer;
        // The file may be written before the compositor lists the window, so the window gets a few
        // seconds of its own to turn up.
        if (!QTest::qWaitFor([&] { return (answer = focused(pid)).has_value(); }, 5000)) return std::nullopt;
        return answer;
    }
    // A terminal that writes the launch variables it was given, starts the
    // probe window with them as a terminal would show itself, then runs what
    // it was handed.
    fs::path recording_terminal(const fs::path& ids) {
        // Written under another name and moved into place once complete. The test waits for the
        // final name to exist and so cannot read a part of it.
        const std::string part = "'" + ids.string() + ".part'";
        // This test program itself, started with an argument that makes it the probe window.
        const std::string probe = "'" + QCoreApplication::applicationFilePath().toStdString() + "'";
        const fs::path terminal = own / "terminal";
        // The probe is put in the background with its streams closed off, and $! adds its process
        // number as the third line. It inherits the launch variables, so it asks for the focus
        // with the token the terminal was given.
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
    // Both variables hold values that were used up before. The launch must put a new token in the
    // place of each.
    const ScopedEnv spent_token("XDG_ACTIVATION_TOKEN", "spent-token");
    const ScopedEnv spent_id("DESKTOP_STARTUP_ID", "spent-id");
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(click(files(), "hymn.txt"));
    {
        // A signal every 5 ms on the window's thread while it waits for the
        // token, to a handler that lets calls be interrupted: it comes even so.
        struct sigaction tick {};
        // With no flags set, the handler is installed without SA_RESTART, so a waiting call can
        // return early with EINTR instead of being taken up again by the system.
        tick.sa_handler = [](int) {};
        sigemptyset(&tick.sa_mask);
        struct sigaction old {};
        ASSERT_EQ(::sigaction(SIGALRM, &tick, &old), 0);
        sigevent event{};
        // Sends the signal to this one thread. A signal for the whole process could be taken by
        // another thread and would then interrupt nothing here.
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = SIGALRM;
        event._sigev_un._tid = ::gettid();  // sigev_notify_thread_id, which this C library does not name
        timer_t timer{};
        ASSERT_EQ(::timer_create(CLOCK_MONOTONIC, &event, &timer), 0);
        // First after 5,000,000 ns and then as often again, so a wait longer than 5 ms is
        // interrupted at least once.
        const itimerspec every{{0, 5'000'000}, {0, 5'000'000}};
        ::timer_settime(timer, 0, &every, nullptr);
        // The timer is deleted before the old handler is put back: by default SIGALRM ends the
        // process, and a late tick would do just that.
        QTest::mouseClick(button("cmdRun"), Qt::LeftButton);
        ::timer_delete(timer);
        ::sigaction(SIGALRM, &old, nullptr);
    }
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_TXT", "hymn"}));
    ASSERT_TRUE(within(5, [&] { return fs::exists(ids); }));
    // Three lines as the terminal wrote them: the activation token, the startup ID and the probe's
    // process number.
    const QStringList given = q(read_file(ids)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(given.size(), 3) << read_file(ids);
    const QString token = given[0];
    // Noted before the checks that may end the test, so that the teardown stops the probe in each
    // case.
    started.push_back(given[2].toLongLong());
    EXPECT_NE(token, "none");
    EXPECT_NE(token, "spent-token");
    EXPECT_EQ(given[1], token);  // the same token under the name X11 terminals read
    ASSERT_TRUE(shown_within(own / "shown")) << "the probe never showed";
    // Compared with true, so both an unfocused window and one not listed yet go on being waited
    // for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return focused(given[2].toLongLong()) == true; }, 5000))
        << "the probe window did not get the focus";
    EXPECT_TRUE(asked().empty());
}

// The check above means something: a new window that comes with no token,
// or a spent one, does not get the focus here.
TEST_F(WaylandDesktop, AWindowWithoutAGoodTokenDoesNotTakeTheFocus) {
    for (const char* token : {static_cast<const char*>(nullptr), "spent-token"}) {
        SCOPED_TRACE(token != nullptr ? token : "no token");
        const fs::path shown = own / "shown";
        // The file's existence is the sign that the probe has shown itself. One left by the round
        // before would answer too early.
        fs::remove(shown);
        QProcess probe;  // killed, and waited for, as it goes out of scope
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removed even when no token is to be given, so that one inherited from the environment
        // cannot slip in.
        environment.remove("XDG_ACTIVATION_TOKEN");
        if (token != nullptr) environment.insert("XDG_ACTIVATION_TOKEN", token);
        probe.setProcessEnvironment(environment);
        probe.start(QCoreApplication::applicationFilePath(), {"--activation-probe", q(shown.string())});
        ASSERT_TRUE(probe.waitForStarted(10000));
        // Must be a definite no. A probe that did not show gives an empty answer, which is not
        // equal to false, so it fails instead of passing for a window without the focus.
        EXPECT_EQ(focused_once_shown(probe.processId(), shown), false);
    }
}

}  // namespace
}  // namespace doravel::ui
