#include <gtest/gtest.h>

#include <memory>

#include <QAbstractItemModel>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include "platform/platform.hpp"
#include "support.hpp"
#include "ui/frm_main.hpp"
#include "ui/help_viewer.hpp"
#include "ui/message_box.hpp"

namespace doravel::ui {
namespace {

using namespace doravel::test;
using Args = std::vector<std::string>;

QString q(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageBox::setPresetAnswer(QMessageBox::Ok);
        ASSERT_EQ(platform::set_working_folder(start.path()), "");
        write_file(start / "started-here.txt", "x");
        window = std::make_unique<frmMain>(own.path().string(), nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        MessageBox::takeAsked();
        MessageBox::setPresetAnswer(std::nullopt);
    }

    template <typename T>
    T* control(const char* name) {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QListView* actions() { return control<QListView>("lstAction"); }
    QListView* files() { return control<QListView>("lstFile"); }
    QPushButton* button(const char* name) { return control<QPushButton>(name); }

    static QStringList rows(QListView* view) {
        QStringList texts;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            texts << view->model()->index(row, 0).data().toString();
        return texts;
    }
    static void click(QListView* view, const QString& text) {
        const int row = rows(view).indexOf(text);
        ASSERT_GE(row, 0) << text.toStdString();
        const QModelIndex index = view->model()->index(row, 0);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }
    static void press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    static bool nothingChosen(QListView* view) {
        return !view->selectionModel()->hasSelection() && !view->currentIndex().isValid();
    }
    std::vector<std::pair<QString, QString>> asked() {
        std::vector<std::pair<QString, QString>> result;
        for (const auto& box : MessageBox::takeAsked()) result.emplace_back(box.caption, box.text);
        return result;
    }

    DocumentTree tree;
    TempDir own;
    TempDir start;
    std::unique_ptr<frmMain> window;
};

TEST_F(WindowTest, ControlsStandWhereTheyWereDrawn) {
    EXPECT_EQ(window->windowTitle(), "Doravel 1.1  by Quillane");
    EXPECT_EQ(window->size(), QSize(355, 318));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());  // not resizable
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(window->windowIcon().pixmap(32, 32).size(), QSize(32, 32));
    const struct {
        const char* name;
        const char* caption;  // nullptr for a list
        QRect place;
    } controls[] = {
        {"Label1", "ACTION", {64, 16, 41, 17}},
        {"Label2", "ON", {144, 16, 25, 17}},
        {"Label3", "FILE", {208, 16, 33, 17}},
        {"HH_DISPLAY", "Help", {280, 8, 41, 25}},
        {"lstAction", nullptr, {32, 40, 113, 225}},
        {"lstFile", nullptr, {160, 40, 161, 227}},
        {"cmdRun", "RUN", {56, 280, 65, 17}},
        {"cmdDelete", "Delete Table of Contents", {168, 280, 145, 17}},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget* widget = control<QWidget>(c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), c.place);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), c.caption);
            EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
        }
        if (auto* push = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(push->text(), c.caption);
            EXPECT_FALSE(push->isDefault());
            EXPECT_FALSE(push->autoDefault());
        }
    }
}

TEST_F(WindowTest, TabOrderStartsInTheDocumentList) {
    EXPECT_EQ(window->focusWidget(), files());
    const char* order[] = {"lstFile", "lstAction", "cmdRun", "cmdDelete", "HH_DISPLAY", "lstFile"};
    QWidget* at = files();
    for (const char* name : order) {
        EXPECT_EQ(at->objectName(), name);
        do at = at->nextInFocusChain();
        while (at->focusPolicy() == Qt::NoFocus || !at->isVisible() || !window->isAncestorOf(at));
    }
}

TEST_F(WindowTest, CaptionsFitAndAllActionsShowAtOnce) {
    const QFontInfo font(window->font());
    EXPECT_EQ(font.family(), "DejaVu Sans");
    for (const char* name : {"Label1", "Label2", "Label3", "HH_DISPLAY", "cmdRun", "cmdDelete"}) {
        QWidget* widget = control<QWidget>(name);
        const QString text = widget->property("text").toString();
        const QFontMetrics metrics(widget->font());
        const int margin = qobject_cast<QPushButton*>(widget) ? 2 * 3 : 0;  // the button's frame
        EXPECT_LE(metrics.horizontalAdvance(text) + margin, widget->width()) << name;
        EXPECT_LE(metrics.height(), widget->height()) << name;
    }
    QListView* list = actions();
    EXPECT_EQ(list->model()->rowCount(), 12);
    const QRect last = list->visualRect(list->model()->index(11, 0));
    EXPECT_LE(last.bottom(), list->viewport()->height());
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    const QFontMetrics metrics(list->font());
    for (const QString& keyword : rows(list))
        EXPECT_LE(metrics.horizontalAdvance(keyword), list->viewport()->width()) << keyword.toStdString();
}

TEST_F(WindowTest, OpensWithTheActionsAndTheStartFolder) {
    EXPECT_EQ(rows(actions()), (QStringList{"SHOW_DN", "SHOW_IPS", "SHOW_ITX", "SHOW_LATEX", "SHOW_TEX",
                                            "SHOW_MyPICS", "SHOW_TXT", "TXT2HTML", "TXT2BENGALI", "TXT2GUJ",
                                            "TXT2ROMAN", "TXT2TAMIL"}));
    EXPECT_TRUE(nothingChosen(actions()));
    EXPECT_EQ(rows(files()), QStringList{"started-here.txt"});
    EXPECT_FALSE(files()->selectionModel()->hasSelection());
}

TEST_F(WindowTest, MouseChoicesRunTheDriverAndReset) {
    tree.add("dn", "poem.dn");
    tree.add("dn", "SONG.DN");
    RecordingDriver driver(own.path());
    click(actions(), "SHOW_DN");
    EXPECT_EQ(rows(files()), (QStringList{"poem.dn", "SONG.DN"}));
    click(files(), "poem.dn");
    press(button("cmdRun"));

    EXPECT_EQ(driver.take_args(), (Args{"SHOW_DN", "poem"}));
    EXPECT_TRUE(asked().empty());
    EXPECT_EQ(rows(actions()).size(), 12);
    EXPECT_TRUE(nothingChosen(actions()));
    EXPECT_TRUE(nothingChosen(files()));
    EXPECT_EQ(rows(files()), (QStringList{"poem.dn", "SONG.DN"}));  // same folder and pattern

    press(button("cmdRun"));
    EXPECT_EQ(asked(), (std::vector<std::pair<QString, QString>>{
                           {"Doravel 1.1", "You must select an Action and a File to work on."}}));

    // The same entries, chosen again after the reset, count again.
    click(actions(), "SHOW_DN");
    click(files(), "poem.dn");
    press(button("cmdRun"));
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_DN", "poem"}));
}

TEST_F(WindowTest, KeyboardChoicesRunTheDriver) {
    tree.add("txt", "hymn.txt");
    tree.add("txt", "psalm.txt");
    RecordingDriver driver(own.path());
    actions()->setFocus();
    QTest::keyClick(actions(), Qt::Key_Home);
    for (int i = 0; i < 6; ++i) QTest::keyClick(actions(), Qt::Key_Down);
    EXPECT_EQ(window->launcher().lstAction.Tag, "SHOW_TXT");
    EXPECT_EQ(rows(files()), (QStringList{"hymn.txt", "psalm.txt"}));
    QTest::keyClick(actions(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), files());
    QTest::keyClick(files(), Qt::Key_End);
    EXPECT_EQ(window->launcher().lstFile.Tag, "psalm");
    QTest::keyClick(files(), Qt::Key_Tab);
    QTest::keyClick(actions(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button("cmdRun"));
    QTest::keyClick(button("cmdRun"), Qt::Key_Space);
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_TXT", "psalm"}));
}

TEST_F(WindowTest, SwitchingActionsKeepsTheChosenDocument) {
    tree.add("txt", "hymn.txt");
    RecordingDriver driver(own.path());
    click(actions(), "SHOW_TXT");
    click(files(), "hymn.txt");
    click(actions(), "SHOW_IPS");
    press(button("cmdRun"));
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_IPS", "hymn"}));
}

TEST_F(WindowTest, ADoubleClickIsOneChoice) {
    tree.add("tex", "plain.tex");
    const QListView* list = actions();
    const QModelIndex tex = list->model()->index(4, 0);
    const auto before = window->launcher().lstFile.generation();
    QTest::mouseDClick(actions()->viewport(), Qt::LeftButton, {}, list->visualRect(tex).center());
    EXPECT_EQ(window->launcher().lstFile.generation(), before + 1);  // listed once
    EXPECT_EQ(window->launcher().lstAction.Tag, "SHOW_TEX");
    EXPECT_TRUE(asked().empty());
}

TEST_F(WindowTest, AFolderThatIsMissingShowsANoticeInstead) {
    fs::remove(tree.folder("ips"));
    click(actions(), "SHOW_IPS");
    auto* notice = control<QLabel>("lstFileNotice");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().startsWith("The folder c:\\LocalMiKTeX 2.6\\doc\\ips does not exist.\n\n"))
        << notice->text().toStdString();
    EXPECT_EQ(files()->model()->rowCount(), 0);
    QTest::mouseClick(files()->viewport(), Qt::LeftButton, {}, files()->viewport()->rect().center());
    EXPECT_EQ(window->launcher().lstFile.Tag, "");

    tree.add("txt", "hymn.txt");
    click(actions(), "SHOW_TXT");
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(rows(files()), QStringList{"hymn.txt"});
}

TEST_F(WindowTest, ANameThatIsNotUtf8IsShownAndPassedAsItIs) {
    tree.add("txt", "caf\xe9.txt");
    RecordingDriver driver(own.path());
    click(actions(), "TXT2HTML");
    EXPECT_EQ(rows(files()), QStringList{QString::fromUtf8("caf\xef\xbf\xbd.txt")});
    click(files(), QString::fromUtf8("caf\xef\xbf\xbd.txt"));
    press(button("cmdRun"));
    EXPECT_EQ(driver.take_args(), (Args{"TXT2HTML", "caf\xe9"}));
}

TEST_F(WindowTest, DeleteTableOfContentsSaysWhatHappened) {
    const fs::path tmp = tree.drive_c() / "tmp";
    tree.add("dn", "poem.dn");
    click(actions(), "SHOW_DN");
    click(files(), "poem.dn");
    for (const auto& c : table_of_contents_cases()) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tmp);
        c.make(tmp);
        press(button("cmdDelete"));
        EXPECT_EQ(asked(), (std::vector<std::pair<QString, QString>>{{"Doravel 1.1", q(c.message)}}));
        EXPECT_FALSE(fs::is_regular_file(tmp / "out.toc"));
        EXPECT_EQ(actions()->currentIndex().row(), 0);
        EXPECT_EQ(files()->currentIndex().data().toString(), "poem.dn");
        EXPECT_EQ(window->launcher().lstFile.Tag, "poem");
    }
}

TEST_F(WindowTest, HelpOpensBesideTheLauncher) {
    fs::copy_file(DORAVEL_BUILT_HELP, own / "doravel.chm");
    tree.add("dn", "poem.dn");
    click(actions(), "SHOW_DN");
    press(button("HH_DISPLAY"));

    HelpViewer* viewer = window->helpViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->windowTitle(), "Doravel Help");
    EXPECT_FALSE(viewer->showsNotice());
    EXPECT_EQ(viewer->windowModality(), Qt::NonModal);
    EXPECT_EQ(viewer->parentWidget(), window.get());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    const QVariant icon = viewer->browser()->loadResource(QTextDocument::ImageResource, QUrl("chm:/images/doravel.png"));
    EXPECT_FALSE(QImage::fromData(icon.toByteArray()).isNull());

    // Follow a link, as a reader would, by clicking it.
    QTextBrowser* browser = viewer->browser();
    const QTextCursor link = browser->document()->find("The twelve actions");
    ASSERT_FALSE(link.isNull());
    QTextCursor inside(link);
    inside.setPosition(link.selectionStart() + 2);
    const QPoint at = browser->cursorRect(inside).center();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(browser->documentTitle(), "The twelve actions");
    EXPECT_TRUE(browser->toPlainText().contains("c:\\LocalMiKTeX 2.6\\doc\\MyPics"));

    // The launcher stays usable while help is open.
    click(files(), "poem.dn");
    EXPECT_EQ(window->launcher().lstFile.Tag, "poem");

    press(button("HH_DISPLAY"));
    EXPECT_EQ(window->helpViewer(), viewer);
    EXPECT_EQ(browser->documentTitle(), "Doravel Help");
    EXPECT_EQ(window->launcher().lstAction.Tag, "SHOW_DN");
    EXPECT_EQ(window->launcher().lstFile.Tag, "poem");
}

TEST_F(WindowTest, HelpFileRemovedWhileTheViewerIsOpen) {
    fs::copy_file(DORAVEL_BUILT_HELP, own / "doravel.chm");
    press(button("HH_DISPLAY"));
    HelpViewer* viewer = window->helpViewer();
    ASSERT_NE(viewer, nullptr);
    fs::remove(own / "doravel.chm");

    viewer->browser()->setSource(QUrl("chm:/drives.html"));  // what it read stays readable
    EXPECT_EQ(viewer->browser()->documentTitle(), "Drive letters and folders");
    press(button("HH_DISPLAY"));
    EXPECT_TRUE(viewer->showsNotice());
    EXPECT_TRUE(viewer->browser()->toPlainText().endsWith("could not be opened: No such file or directory."));
    EXPECT_TRUE(asked().empty());
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(WindowTest, HelpWithoutItsFileSaysSo) {
    press(button("HH_DISPLAY"));
    HelpViewer* viewer = window->helpViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(viewer->showsNotice());
    EXPECT_EQ(viewer->browser()->toPlainText(),
              q("The help file " + (own / "doravel.chm").string() + " could not be opened: No such file or directory."));

    write_file(own / "doravel.chm", "this is no help file");
    press(button("HH_DISPLAY"));
    EXPECT_EQ(viewer->browser()->toPlainText(),
              q("The help file " + (own / "doravel.chm").string() + " could not be opened: Not a help file, or damaged."));
    EXPECT_TRUE(asked().empty());
}

TEST_F(WindowTest, TheRealMessageBoxHasOneOkButtonAndNoIcon) {
    MessageBox::setPresetAnswer(std::nullopt);
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = true;
        EXPECT_EQ(box->windowTitle(), "Doravel 1.1");
        EXPECT_EQ(box->text(), "You must select an Action and a File to work on.");
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        box->button(QMessageBox::Ok)->click();
    });
    press(button("cmdRun"));
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace doravel::ui
