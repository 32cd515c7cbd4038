// The help viewer reads nothing but its help file: tested with help files
// compiled for the test, watched from outside the program.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include "platform/platform.hpp"
#include "posix_support.hpp"
#include "ui/qt/frm_main.hpp"
#include "ui/qt/help_viewer.hpp"
#include "url_recorder.hpp"

namespace doravel::ui {
namespace {

using namespace doravel::test;

QString q(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

// Compiles `pages` (name, HTML) and a small image into DIR/test.chm, with
// the first page as the default topic.
fs::path compile_help(const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& pages) {
    std::string files;
    for (const auto& [name, html] : pages) {
        write_file(dir / name, html);
        files += name + "\n";
    }
    fs::create_directory(dir / "images");
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(q((dir / "images" / "ok.png").string()));
    write_file(dir / "test.hhp", "[OPTIONS]\nCompatibility=1.1 or later\nCompiled file=test.chm\nDefault topic=" +
                                     pages.front().first + "\nLanguage=0x409 English (United States)\nTitle=Test\n\n"
                                     "[FILES]\n" + files + "images/ok.png\n");
    QProcess chmcmd;
    chmcmd.setWorkingDirectory(q(dir.string()));
    // Without scanning the pages, only the files named above go in.
    chmcmd.start(QStringLiteral(DORAVEL_CHMCMD), {"--no-html-scan", "--verbosity", "0", "test.hhp"});
    EXPECT_TRUE(chmcmd.waitForFinished(30000));
    EXPECT_EQ(chmcmd.exitCode(), 0) << chmcmd.readAllStandardError().toStdString();
    return dir / "test.chm";
}

timespec access_time(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_atim;
}

bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Clicks the middle of the first place where `text` stands on the page.
void click_text(QTextBrowser* browser, const QString& text) {
    const QTextCursor found = browser->document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor inside(found);
    inside.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    browser->ensureCursorVisible();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, browser->cursorRect(inside).center());
}

TEST(HelpViewerReach, PagesLoadNothingFromOutsideTheHelpFile) {
    TempDir dir;
    const fs::path canary = dir / "canary.png";
    const fs::path fifo = dir / "fifo.png";
    QImage(8, 8, QImage::Format_RGB32).save(q(canary.string()));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // An access time older than the change time, so that any reading moves it.
    const timespec long_ago[2] = {{946684800, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, canary.c_str(), long_ago, 0), 0);
    const timespec before = access_time(canary);

    const std::string c = canary.string(), f = fifo.string();
    std::string up;  // enough "../" to reach the root from any page
    for (int i = 0; i < 30; ++i) up += "../";
    const fs::path help = compile_help(
        dir.path(), {{"index.html",
                      "<html><head><title>Hostile page</title><link rel=\"stylesheet\" href=\"file://" + c +
                          "\"></head><body><p>Pictures: <img src=\"file://" + c + "\"> <img src=\"" + c +
                          "\"> <img src=\"" + up + c.substr(1) + "\"> <img src=\"" + f +
                          "\"> <img src=\"file://" + f + "\"> <img src=\"images/ok.png\"></p>"
                          "<p><a href=\"http://example.invalid/page\">web link</a></p>"
                          "<p><a href=\"mailto:someone@example.invalid\">mail link</a></p>"
                          "<p><a href=\"file://" + c + "\">file link</a></p>"
                          "<p><a href=\"missing.html\">missing link</a></p>"
                          "<p><a href=\"other.html\">other page</a></p></body></html>"},
                     {"other.html", "<html><head><title>Other page</title></head><body><p>Other.</p></body></html>"}});

    // Every reader of the FIFO meets this writer, is counted, and reads its
    // end at once, so that a reading counts rather than hangs the test.
    std::atomic<int> fifo_readers{0};
    std::atomic<bool> releasing{false};
    std::thread writer([&] {
        for (;;) {
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            if (releasing) {
                if (fd >= 0) ::close(fd);
                return;
            }
            ++fifo_readers;
            if (fd >= 0) ::close(fd);
        }
    });

    UrlRecorder desktop;
    QWidget owner;
    HelpViewer viewer(&owner);
    viewer.showDefaultTopic(q(help.string()));
    QTest::qWait(100);
    QTextBrowser* browser = viewer.browser();
    ASSERT_FALSE(viewer.showsNotice()) << browser->toPlainText().toStdString();
    EXPECT_EQ(browser->documentTitle(), "Hostile page");
    EXPECT_EQ(QImage::fromData(browser->loadResource(QTextDocument::ImageResource, QUrl("images/ok.png")).toByteArray())
                  .size(), QSize(4, 4));

    click_text(browser, "web link");
    click_text(browser, "mail link");
    click_text(browser, "file link");
    EXPECT_EQ(desktop.opened, (QList<QUrl>{QUrl("http://example.invalid/page"), QUrl("mailto:someone@example.invalid")}));
    EXPECT_EQ(browser->documentTitle(), "Hostile page");  // the page stays

    click_text(browser, "missing link");
    EXPECT_TRUE(browser->toPlainText().contains("This help file has no page /missing.html.")) << browser->toPlainText().toStdString();
    browser->backward();
    click_text(browser, "other page");
    EXPECT_EQ(browser->documentTitle(), "Other page");
    QTest::qWait(50);

    EXPECT_EQ(fifo_readers, 0) << "the FIFO was opened";
    releasing = true;
    const int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    ::close(release);
    EXPECT_TRUE(access_time(canary) == before) << "the canary was read";

    // The check above means something only where reading moves the time.
    (void)read_file(canary);
    if (access_time(canary) == before) GTEST_SKIP() << "this file system does not record reading";
}

// Run by the test below, from a copy of this program in a folder whose name
// is not UTF-8.
TEST(HelpFromAFolderNotUtf8Child, PressingHelpShowsIt) {
    if (std::getenv("DORAVEL_NOT_UTF8_CHILD") == nullptr) GTEST_SKIP() << "run by HelpFromAFolderNotUtf8 only";
    frmMain window;
    window.show();
    QTest::mouseClick(window.findChild<QPushButton*>("HH_DISPLAY"), Qt::LeftButton);
    ASSERT_NE(window.helpViewer(), nullptr);
    EXPECT_FALSE(window.helpViewer()->showsNotice()) << window.helpViewer()->browser()->toPlainText().toStdString();
    EXPECT_EQ(window.helpViewer()->browser()->documentTitle(), "Doravel Help");
}

TEST(HelpFromAFolderNotUtf8, FindsItsReaderAndItsFile) {
    TempDir dir;
    const fs::path folder = dir / "caf\xe9";
    fs::create_directory(folder);
    const fs::path self = fs::read_symlink("/proc/self/exe");
    for (const char* name : {"doravel-help-reader", "doravel.chm"}) fs::copy_file(self.parent_path() / name, folder / name);
    fs::copy_file(self, folder / self.filename());
    const ScopedEnv child("DORAVEL_NOT_UTF8_CHILD", "1");
    const int status = run_test_child(folder / self.filename(), "HelpFromAFolderNotUtf8Child.*", dir.path());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace doravel::ui
