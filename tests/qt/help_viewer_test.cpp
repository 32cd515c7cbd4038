// The help viewer reads nothing but its help file: tested with help files
// compiled for the test, watched from outside the program.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

#include "help_reader/protocol.hpp"
#include "platform/platform.hpp"
#include "posix_support.hpp"
#include "ui/qt/frm_main.hpp"
#include "ui/qt/help_viewer.hpp"
#include "ui/qt/hypertext_bridge.hpp"
#include "ui/qt/sitemap.hpp"
#include "url_recorder.hpp"

namespace doravel::ui {
namespace {

using namespace doravel::test;

// Bytes that are not valid UTF-8 would be replaced while decoding, so this suits only text and
// paths known to be UTF-8. The test with the folder caf\xe9 keeps its path as an fs::path instead.
QString q(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

// Compiles `pages` (name, HTML) and a small image into DIR/test.chm, with
// the first page as the default topic.
fs::path compile_help(const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& pages) {
    // One name to a line, as the [FILES] section lists them: index.html and other.html give
    // "index.html\nother.html\n", and images/ok.png is added after them.
    std::string files;
    for (const auto& [name, html] : pages) {
        write_file(dir / name, html);
        files += name + "\n";
    }
    fs::create_directory(dir / "images");
    // The size is what tells this picture from the canary: the reach test expects 4 by 4 from the
    // help file, and the canary is 8 by 8.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(q((dir / "images" / "ok.png").string()));
    // The first page is named as default topic, so `pages` must not be empty.
    write_file(dir / "test.hhp",
               "[OPTIONS]\nCompatibility=1.1 or later\nCompiled file=test.chm\nDefault topic=" + pages.front().first +
                   "\nLanguage=0x409 English (United States)\nTitle=Test\n\n"
                   "[FILES]\n" +
                   files + "images/ok.png\n");
    QProcess chmcmd;
    // The project names its pages and its output without a folder, so the compiler has to run in
    // DIR for them to be found and for test.chm to land there.
    chmcmd.setWorkingDirectory(q(dir.string()));
    // Without scanning the pages, only the files named above go in.
    chmcmd.start(QStringLiteral(DORAVEL_CHMCMD), {"--no-html-scan", "--verbosity", "0", "test.hhp"});
    // EXPECT rather than ASSERT, here and in access_time, because an ASSERT returns without a
    // value and so compiles only in a void function.
    EXPECT_TRUE(chmcmd.waitForFinished(30000));
    EXPECT_EQ(chmcmd.exitCode(), 0) << chmcmd.readAllStandardError().toStdString();
    return dir / "test.chm";
}

timespec access_time(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_atim;
}

// Both fields count, so that a reading within the same second as the earlier time is still
// noticed.
bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Clicks the middle of the first place where `text` stands on the page.
void click_text(QTextBrowser* browser, const QString& text) {
    const QTextCursor found = browser->document()->find(text);
    // A failure here leaves only this helper; the calling test goes on to its next line.
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor inside(found);
    // Halfway between the ends, so the click falls inside a link and not on its border: text from
    // 10 to 18 is clicked at 14. cursorRect speaks in viewport coordinates, which is why the
    // viewport gets the click.
    inside.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    browser->ensureCursorVisible();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, browser->cursorRect(inside).center());
}

// Two traps lie outside the help file: a picture whose access time shows a reading, and a FIFO
// whose writer thread counts openings. The page asks for them as file URLs, as absolute paths and
// by climbing with "../", as pictures and as a stylesheet.
TEST(HelpViewerReach, PagesLoadNothingFromOutsideTheHelpFile) {
    TempDir dir;
    const fs::path canary = dir / "canary.png";
    const fs::path fifo = dir / "fifo.png";
    QImage(8, 8, QImage::Format_RGB32).save(q(canary.string()));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // An access time older than the change time, so that any reading moves it.
    const timespec long_ago[2] = {{946684800, 0}, {0, UTIME_OMIT}};
    // The first time is the access time; the second, the modification time, is left alone by
    // UTIME_OMIT. The call itself sets the change time to now, so even a file system mounted with
    // relatime records the next reading.
    ASSERT_EQ(::utimensat(AT_FDCWD, canary.c_str(), long_ago, 0), 0);
    // Read back instead of taken from long_ago, so a file system that keeps coarser times still
    // compares equal to itself.
    const timespec before = access_time(canary);

    const std::string c = canary.string(), f = fifo.string();
    std::string up;  // enough "../" to reach the root from any page
    for (int i = 0; i < 30; ++i) up += "../";
    // substr(1) drops the leading slash because `up` already ends in one: /tmp/x/canary.png
    // becomes ../../tmp/x/canary.png with more "../" in front. Only images/ok.png is in the help
    // file, and names under .invalid never resolve.
    const fs::path help = compile_help(
        dir.path(), {{"index.html", "<html><head><title>Hostile page</title><link rel=\"stylesheet\" href=\"file://" +
                                        c + "\"></head><body><p>Pictures: <img src=\"file://" + c + "\"> <img src=\"" +
                                        c + "\"> <img src=\"" + up + c.substr(1) + "\"> <img src=\"" + f +
                                        "\"> <img src=\"file://" + f +
                                        "\"> <img src=\"images/ok.png\"></p>"
                                        "<p><a href=\"http://example.invalid/page\">web link</a></p>"
                                        "<p><a href=\"mailto:someone@example.invalid\">mail link</a></p>"
                                        "<p><a href=\"file://" +
                                        c +
                                        "\">file link</a></p>"
                                        "<p><a href=\"missing.html\">missing link</a></p>"
                                        "<p><a href=\"other.html\">other page</a></p></body></html>"},
                     {"other.html", "<html><head><title>Other page</title></head><body><p>Other.</p></body></html>"}});

    // Every reader of the FIFO meets this writer, is counted, and reads its
    // end at once, so that a reading counts rather than hangs the test.
    std::atomic<int> fifo_readers{0};
    // Tells the writer that the opening which wakes it is the test's own, to be neither counted
    // nor waited for again.
    std::atomic<bool> releasing{false};
    std::thread writer([&] {
        for (;;) {
            // Opening a FIFO for writing blocks until somebody opens it for reading, so the thread
            // sleeps here as long as nothing touches the FIFO.
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            // Looked at after the open returns, not before: the thread is normally already asleep
            // in open() when the flag is set.
            if (releasing) {
                if (fd >= 0) ::close(fd);
                return;
            }
            ++fifo_readers;
            // Closing the only writing end is what gives the reader its end of file.
            if (fd >= 0) ::close(fd);
        }
    });

    UrlRecorder desktop;
    QWidget owner;
    HelpViewer viewer(&owner);
    viewer.showDefaultTopic(q(help.string()));  // read before it returns
    QTextBrowser* browser = viewer.browser();
    ASSERT_FALSE(viewer.showsNotice()) << browser->toPlainText().toStdString();
    EXPECT_EQ(browser->documentTitle(), "Hostile page");
    // Asks the browser for the resource directly. Without this, a viewer that refused every
    // picture, its own included, would pass the rest of the test.
    EXPECT_EQ(QImage::fromData(browser->loadResource(QTextDocument::ImageResource, QUrl("images/ok.png")).toByteArray())
                  .size(),
              QSize(4, 4));

    click_text(browser, "web link");
    click_text(browser, "mail link");
    click_text(browser, "file link");
    // Three links were clicked but two addresses are expected: the web and mail links go to the
    // desktop, the file link goes nowhere.
    EXPECT_EQ(desktop.opened,
              (QList<QUrl>{QUrl("http://example.invalid/page"), QUrl("mailto:someone@example.invalid")}));
    EXPECT_EQ(browser->documentTitle(), "Hostile page");  // the page stays

    // The notice names the link as resolved against the help file's root, so missing.html is
    // reported as /missing.html.
    click_text(browser, "missing link");
    EXPECT_TRUE(browser->toPlainText().contains("This help file has no page /missing.html."))
        << browser->toPlainText().toStdString();
    // The notice took the page's place and has no links of its own to click, so the test goes back
    // to the first page for the last link.
    browser->backward();
    click_text(browser, "other page");
    EXPECT_EQ(browser->documentTitle(), "Other page");
    // Lets the event loop run for a moment, so that a load put off until later would still be
    // caught by the checks below.
    QTest::qWait(50);

    // Has to be checked before the test opens the FIFO itself to free the writer.
    EXPECT_EQ(fifo_readers, 0) << "the FIFO was opened";
    // Set before the opening below. The other way round, the writer could wake, count the test as
    // a reader and block again, and join() would never return.
    releasing = true;
    // With O_NONBLOCK a reading end opens at once even if no writer is there yet. It stays open
    // until after the join, so the writer finds a reader whenever it gets to its open().
    const int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    ::close(release);
    EXPECT_TRUE(access_time(canary) == before) << "the canary was read";

    // The check above means something only where reading moves the time.
    (void)read_file(canary);
    // The canary has just been read on purpose. If its time still stands, the comparison above
    // proved nothing, and the test is reported as skipped instead of passed.
    if (access_time(canary) == before) GTEST_SKIP() << "this file system does not record reading";
}

// Writes a tree as one line that is easy to compare: name=target, or the name alone without a
// target, with the children in brackets after their parent. Top with one child and a sibling gives
// "Top=index.html (A & B=a.html) Last=z.html".
QStringList names(const std::vector<ContentsEntry>& entries) {
    QStringList result;
    for (const ContentsEntry& e : entries) {
        result << e.name + (e.local.isEmpty() ? QString() : "=" + e.local);
        if (!e.children.empty()) result << "(" + names(e.children).join(' ') + ")";
    }
    return result;
}

// A reader whose output nobody takes ends itself, the viewer or no viewer:
// here it writes into a pipe of one page that is never read.
TEST(HelpReader, OneThatCannotGoOnEndsItself) {
    const std::string reader = QCoreApplication::applicationDirPath().toStdString() + "/doravel-help-reader";
    int out[2];
    // O_CLOEXEC keeps both ends from the reader, except for the copy made on its standard output,
    // since a descriptor made by dup2 does not inherit the flag.
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    // The smaller the pipe, the sooner the reader blocks in writing. The reading end must stay
    // open until the reader has ended: with no reading end left, a write would fail at once
    // instead of blocking.
    ASSERT_GT(::fcntl(out[1], F_SETPIPE_SZ, 4096), 0);
    posix_spawn_file_actions_t files;
    ::posix_spawn_file_actions_init(&files);
    ::posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
    const char* argv[] = {reader.c_str(), DORAVEL_BUILT_HELP, nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno. The result is kept and
    // checked only after the file actions and the writing end have been released.
    const int error = ::posix_spawn(&pid, reader.c_str(), &files, nullptr, const_cast<char**>(argv), environ);
    ::posix_spawn_file_actions_destroy(&files);
    ::close(out[1]);
    ASSERT_EQ(error, 0) << reader;
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the reader runs and its pid once it has ended, filling
    // in `status` and reaping it in the same call.
    if (!wait_until([&] { return ::waitpid(pid, &status, WNOHANG) != 0; }, std::chrono::seconds(60))) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "the reader was still waiting to write after a minute";
    }
    ::close(out[0]);
    // Only the reader's own alarm counts. After the fallback above the signal is SIGKILL, so this
    // check fails as well.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << status;
}

// A help file the user may not read is said to be so, not called damaged:
// as root, the file is root's and the reader runs as nobody.
TEST(HelpReader, AFileItMayNotReadIsSaidSo) {
    TempDir dir;
    const fs::path locked = dir / "locked.chm";
    fs::copy_file(DORAVEL_BUILT_HELP, locked);
    // Root is not held back by permission bits, so taking them all away works only for an ordinary
    // user. Under root, 0600 shuts out whoever is not the owner, which is what the reader is then.
    fs::permissions(locked, ::geteuid() == 0 ? fs::perms(0600) : fs::perms::none);
    const std::string reader = QCoreApplication::applicationDirPath().toStdString() + "/doravel-help-reader";
    const std::string said = as_ordinary_user([&] {
        std::string out;
        // popen hands over only standard output, so 2>&1 brings the error message along. The
        // single quotes keep the shell from splitting the paths, which must not contain a single
        // quote themselves.
        if (FILE* pipe = ::popen(("'" + reader + "' '" + locked.string() + "' 2>&1").c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
            ::pclose(pipe);
        }
        return out;
    });
    EXPECT_NE(said.find("Permission denied"), std::string::npos) << said;
    EXPECT_EQ(said.find("damaged"), std::string::npos) << said;
}

// Each case is parsed and written out by names(), so `read` holds the whole expected tree on one
// line, and an empty string means that no entry came out.
TEST(Sitemap, ReadsTheTreeAndSurvivesDamage) {
    auto entry = [](const char* name, const char* local) {
        return QStringLiteral(
                   "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"%1\">"
                   "<param name=\"Local\" value=\"%2\"></OBJECT>")
            .arg(QLatin1String(name), QLatin1String(local));
    };
    // Five thousand lists around a single entry: a parser that went one call deeper for each list
    // without a limit could run out of stack here.
    const QString deep = QString("<UL>").repeated(5000) + entry("deep", "d.html") + QString("</UL>").repeated(5000);
    const struct {
        const char* name;
        QString sitemap;
        QString read;
    } cases[] = {
        {"nested",
         "<UL>" + entry("Top", "index.html") + "<UL>" + entry("A &amp; B", "a.html") + "</UL>" +
             entry("Last", "z.html") + "</UL>",
         "Top=index.html (A & B=a.html) Last=z.html"},
        {"no name is no entry", "<UL>" + entry("", "x.html") + entry("Kept", "") + "</UL>", "Kept"},
        {"other objects", "<OBJECT type=\"text/site properties\"><param name=\"Name\" value=\"No\"></OBJECT>", ""},
        {"unclosed lists and objects", "<UL><UL>" + entry("One", "1.html") + "<OBJECT type=text/sitemap><param",
         "One=1.html"},
        {"closings without openings", "</UL></UL></OBJECT>" + entry("Two", "2.html"), "Two=2.html"},
        {"not a sitemap", "\x01\x02 <<<< >>>> <UL", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names(parse_sitemap(c.sitemap.toUtf8())).join(' '), c.read);
    }
    // Very deep lists: the entry is kept, no deeper than the limit.
    std::vector<ContentsEntry> level = parse_sitemap(deep.toUtf8());
    int depth = 0;
    // Goes down through the first entry of each level until it meets "deep" or runs out of
    // entries, counting the steps.
    while (!level.empty() && level.front().name != "deep") {
        // Copied first because the children live inside `level`: assigning them directly would
        // overwrite the vector that owns them while it is being read from.
        const std::vector<ContentsEntry> children = level.front().children;
        level = children;
        ++depth;
    }
    // An empty level means that the walk ended without finding the entry, so it was lost instead
    // of being kept at a lesser depth.
    ASSERT_FALSE(level.empty());
    EXPECT_LE(depth, 16);
    // Many entries stop at the limit.
    QString many = "<UL>";
    // Four times as many entries as the limit of 5000 checked below.
    for (int i = 0; i < 20000; ++i) many += entry("e", "e.html");
    EXPECT_LE(parse_sitemap((many + "</UL>").toUtf8()).size(), 5000u);
}

// What a user's next event would find done.
void settle() { QCoreApplication::processEvents(); }

// One long session in which each step starts from the page, focus and history that the step before
// left, so the order matters. It runs on the built help file: a change to its chapter titles, the
// link "twelve actions" or the word MyPics has to be followed here.
TEST(HelpViewerContents, ShowsTheTreeFollowsThePageAndHasTheUsualKeys) {
    QWidget owner;
    HelpViewer viewer(&owner);
    viewer.showDefaultTopic(QStringLiteral(DORAVEL_BUILT_HELP));
    viewer.activateWindow();
    // Focus and shortcuts work only in an active window, and everything below depends on them.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer));
    QTreeWidget* tree = viewer.contents();
    QTextBrowser* browser = viewer.browser();
    ASSERT_TRUE(tree->isVisible());
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* top = tree->topLevelItem(0);
    EXPECT_EQ(top->text(0), "Doravel Help");
    QStringList chapters;
    for (int i = 0; i < top->childCount(); ++i) chapters << top->child(i)->text(0);
    // The order counts as well as the names, since child(0) and child(2) are used below as the
    // pages on the twelve actions and on writing a driver.
    EXPECT_EQ(chapters, (QStringList{"The twelve actions", "Choosing and running", "Writing a driver",
                                     "Drive letters and folders", "Delete Table of Contents", "Messages and notices",
                                     "Doravel on Windows"}));
    settle();
    // The page's entry is chosen; the tree's cursor, where a screen reader's
    // focus would go, moves only while the tree has the focus.
    EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{top});

    // An entry shows its page; a link followed in the page moves the tree.
    QTreeWidgetItem* driver = top->child(2);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(driver).center());
    settle();
    EXPECT_EQ(browser->documentTitle(), "Writing a driver");
    browser->setFocus();
    click_text(browser, "twelve actions");
    settle();
    EXPECT_EQ(browser->documentTitle(), "The twelve actions");
    EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{top->child(0)});
    // Selection and cursor now differ on purpose: the selection has followed the page to child(0),
    // while the cursor stays on the entry last clicked because the browser has the focus.
    EXPECT_EQ(tree->currentItem(), driver);
    EXPECT_TRUE(browser->hasFocus());
    // Gaining the focus is what brings the tree's cursor to the selected entry.
    tree->setFocus();
    EXPECT_EQ(tree->currentItem(), top->child(0));
    browser->setFocus();

    // The history is now top page, driver, twelve actions, so one step back shows the driver page
    // and one forward returns to the twelve actions.
    QTest::keyClick(&viewer, Qt::Key_Left, Qt::AltModifier);
    settle();
    EXPECT_EQ(browser->documentTitle(), "Writing a driver");
    EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{driver});
    QTest::keyClick(&viewer, Qt::Key_Right, Qt::AltModifier);
    settle();
    EXPECT_EQ(browser->documentTitle(), "The twelve actions");

    QTest::keyClick(&viewer, Qt::Key_F, Qt::ControlModifier);
    auto* find = viewer.findChild<QLineEdit*>("helpFind");
    ASSERT_NE(find, nullptr);
    EXPECT_TRUE(find->isVisible());
    EXPECT_TRUE(find->hasFocus());
    QTest::keyClicks(find, "MyPics");
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(browser->textCursor().selectedText().compare("MyPics", Qt::CaseInsensitive), 0);
    // Remembered so that F3 can be seen to move on. The word must therefore stand at least twice
    // on this page; with a single match the selection could not change.
    const int first = browser->textCursor().selectionStart();
    QTest::keyClick(&viewer, Qt::Key_F3);
    EXPECT_EQ(browser->textCursor().selectedText().compare("MyPics", Qt::CaseInsensitive), 0);
    EXPECT_NE(browser->textCursor().selectionStart(), first);

    const qreal size = browser->font().pointSizeF();
    QTest::keyClick(&viewer, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_GT(browser->font().pointSizeF(), size);
    QTest::keyClick(&viewer, Qt::Key_Minus, Qt::ControlModifier);
    // Exact equality is meant: one step smaller has to undo one step larger without drift.
    EXPECT_EQ(browser->font().pointSizeF(), size);
}

TEST(HelpViewerContents, ADamagedSitemapGivesNoPane) {
    TempDir dir;
    // The text breaks off inside a parameter's name, with a control byte and a byte that is not
    // UTF-8, so no complete entry can be read from it.
    write_file(dir / "toc.hhc", "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Na\x01\xff<<<");
    const fs::path help =
        compile_help(dir.path(), {{"index.html", "<html><head><title>Only page</title></head><body>x</body></html>"},
                                  {"toc.hhc", read_file(dir / "toc.hhc")}});
    QWidget owner;
    HelpViewer viewer(&owner);
    viewer.showDefaultTopic(q(help.string()));
    // Damage to the contents must not cost the reader the page: it is shown as usual, and only the
    // tree stays hidden.
    EXPECT_FALSE(viewer.showsNotice());
    EXPECT_EQ(viewer.browser()->documentTitle(), "Only page");
    EXPECT_FALSE(viewer.contents()->isVisible());
}

// What a screen reader's link navigation reads: each link of the page a
// child with a hyperlink over its own part of the text.
TEST(HelpViewerLinks, EachLinkIsAHyperlinkOverItsTextAndPressingItFollowsIt) {
    TempDir dir;
    // The links are chosen to be hard to tell apart: the bold word splits the first into pieces of
    // differing format, the second follows it without a gap, the first and last share a target,
    // and the named anchor is no link at all.
    const fs::path help = compile_help(
        dir.path(),
        {{"index.html",
          "<html><head><title>Links</title></head><body><p>Read <a href=\"two.html\">the <b>second</b> page</a>"
          "<a href=\"two.html#end\">, its end</a> or <a href=\"https://example.org/\">the web</a>.</p>"
          "<p><a href=\"two.html\">Last</a></p><p><a name=\"here\">Not a link</a></p></body></html>"},
         {"two.html", "<html><head><title>Second</title></head><body><p>No links.</p></body></html>"}});
    QWidget owner;
    HelpViewer viewer(&owner);
    viewer.showDefaultTopic(q(help.string()));
    ASSERT_EQ(viewer.browser()->documentTitle(), "Links");
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(viewer.browser());
    auto* hypertext = dynamic_cast<AccessibleHypertext*>(page);
    ASSERT_NE(hypertext, nullptr);
    const QString text = page->textInterface()->text(0, -1);
    const struct {
        QString text;
        QString target;
    } expected[] = {{"the second page", "two.html"},
                    {", its end", "two.html#end"},
                    {"the web", "https://example.org/"},
                    {"Last", "two.html"}};
    ASSERT_EQ(hypertext->linkCount(), std::size(expected));
    std::vector<QAccessible::Id> ids;
    // The page's ordinary child widgets come first and the links after them. With two such
    // widgets, link 0 would be child 2 and link 3 child 5.
    const int widgets = page->childCount() - hypertext->linkCount();
    for (int i = 0; i < hypertext->linkCount(); ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* link = hypertext->link(i);
        ASSERT_NE(link, nullptr);
        // Kept to check, after the page has changed, that the ids handed out for its links no
        // longer lead anywhere.
        ids.push_back(QAccessible::uniqueId(link));
        EXPECT_EQ(page->child(widgets + i), link);
        EXPECT_EQ(page->indexOfChild(link), widgets + i);
        EXPECT_EQ(link->parent(), page);
        EXPECT_EQ(link->role(), QAccessible::Link);
        EXPECT_EQ(link->text(QAccessible::Name), expected[i].text);
        QAccessibleHyperlinkInterface* hyperlink = link->hyperlinkInterface();
        ASSERT_NE(hyperlink, nullptr);
        EXPECT_EQ(text.mid(hyperlink->startIndex(), hyperlink->endIndex() - hyperlink->startIndex()), expected[i].text);
        // Only the end is compared, so a target given as a full address passes as well as a
        // relative one.
        EXPECT_TRUE(hyperlink->anchorTarget().endsWith(expected[i].target)) << hyperlink->anchorTarget().toStdString();
        EXPECT_EQ(hypertext->linkIndexAt(hyperlink->startIndex()), i);
        // endIndex is one past the link's last character. For "the second page" that position
        // already belongs to ", its end", so the last character is asked for instead.
        EXPECT_EQ(hypertext->linkIndexAt(hyperlink->endIndex() - 1), i);
        EXPECT_GT(link->rect().width(), 0);
    }
    EXPECT_EQ(hypertext->linkIndexAt(0), -1);  // "Read"
    EXPECT_EQ(hypertext->linkIndexAt(static_cast<int>(text.indexOf("Not a link"))), -1);
    // One below and one above the valid range both give null.
    EXPECT_EQ(hypertext->link(-1), nullptr);
    EXPECT_EQ(hypertext->link(hypertext->linkCount()), nullptr);

    // Pressed, the first link shows its page, whose links take the old ones' place.
    QAccessibleActionInterface* press = hypertext->link(0)->actionInterface();
    ASSERT_NE(press, nullptr);
    press->doAction(QAccessibleActionInterface::pressAction());
    // The page may change only after doAction has returned, so the condition is polled while qWait
    // keeps the event loop running.
    ASSERT_TRUE(wait_until([&] { return viewer.browser()->documentTitle() == "Second"; }, std::chrono::seconds(5),
                           [] { QTest::qWait(5); }));
    EXPECT_EQ(hypertext->linkCount(), 0);
    // A screen reader may still hold these ids. They must give null, not the interface of a link
    // that has gone.
    for (const QAccessible::Id id : ids) EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
}

// Run by the test below, from a copy of this program in a folder whose name
// is not UTF-8.
DORAVEL_CHILD_HELPER(help_from_a_folder_not_utf8) {
    // Takes the user's way, from the main window's button to the viewer. The result is the exit
    // status: 1 no viewer came up, 2 it shows a notice, which is printed, 3 it shows the wrong
    // page.
    frmMain window;
    window.show();
    QTest::mouseClick(window.findChild<QPushButton*>("HH_DISPLAY"), Qt::LeftButton);
    if (window.helpViewer() == nullptr) return 1;
    if (window.helpViewer()->showsNotice()) {
        std::fprintf(stderr, "%s\n", window.helpViewer()->browser()->toPlainText().toStdString().c_str());
        return 2;
    }
    return window.helpViewer()->browser()->documentTitle() == "Doravel Help" ? 0 : 3;
}

// Run by the test below, beside a reader that ignores its alarm and hangs.
DORAVEL_CHILD_HELPER(help_with_a_reader_that_hangs) {
    const QString folder = QCoreApplication::applicationDirPath();
    HelpViewer viewer(nullptr);
    // showDefaultTopic returns only when the page or a notice is there, so the time around the
    // call is the time the viewer waited. The steady clock is not moved by changes to the system
    // time.
    const auto asked = std::chrono::steady_clock::now();
    viewer.showDefaultTopic(folder + "/doravel.chm");
    const auto waited = std::chrono::steady_clock::now() - asked;
    if (!viewer.showsNotice()) return 1;
    // Two seconds are allowed beyond the viewer's own limit for starting, stopping and reaping the
    // reader on a busy machine.
    if (waited > std::chrono::milliseconds(help_protocol::kViewerWaitMilliseconds + 2000)) return 2;
    const std::string pid = read_file((folder + "/reader.pid").toStdString());
    // Signal 0 delivers nothing and only asks whether the process exists. An ended child that
    // nobody has waited for still exists, so a reader that was killed but not reaped also gives 3.
    if (pid.empty() || ::kill(std::stoi(pid), 0) == 0) return 3;  // it is gone, reaped too
    return 0;
}

TEST(HelpReader, OneThatHangsIsGivenUpInTimeAndLeavesNothing) {
    TempDir dir;
    // The link leads to the running program itself, whatever its name or the current folder, and
    // the help file is taken from beside it.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    fs::copy_file(self.parent_path() / "doravel.chm", dir / "doravel.chm");
    // The child takes its own folder as the place to look, so running this copy makes it find the
    // files in DIR and not the real reader.
    fs::copy_file(self, dir / self.filename());
    fs::copy_file(self, dir / "doravel-help-reader");  // which then hangs (main.cpp)
    const int status = run_test_child(dir / self.filename(), "help_with_a_reader_that_hangs", dir.path());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << status << ": 1 no notice, 2 too late, 3 the reader was left running";
}

TEST(HelpFromAFolderNotUtf8, FindsItsReaderAndItsFile) {
    TempDir dir;
    // The byte e9 is an accented e in Latin-1, but on its own it is not valid UTF-8, so a path
    // that went through a UTF-8 string on the way would no longer name this folder.
    const fs::path folder = dir / "caf\xe9";
    fs::create_directory(folder);
    const fs::path self = fs::read_symlink("/proc/self/exe");
    for (const char* name : {"doravel-help-reader", "doravel.chm"})
        fs::copy_file(self.parent_path() / name, folder / name);
    fs::copy_file(self, folder / self.filename());
    const int status = run_test_child(folder / self.filename(), "help_from_a_folder_not_utf8", dir.path());
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first, and a
    // child ended by a signal fails too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace doravel::ui
