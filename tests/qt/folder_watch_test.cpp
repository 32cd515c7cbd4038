// The document list follows its folder: changes, renames, mounts, hangs.
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollBar>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <fstream>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix_support.hpp"
#include "ui/qt/entry_model.hpp"
#include "window_fixture.hpp"

namespace doravel::ui {
namespace {

using namespace doravel::test;
using namespace std::chrono_literals;
using Args = std::vector<std::string>;

class FolderWatch : public WindowTest {};

// Whether this process watches `folder` for changes, as the system's
// inotify descriptors list it.
bool watched(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return false;
    char inode[32];
    std::snprintf(inode, sizeof inode, " ino:%llx ", static_cast<unsigned long long>(st.st_ino));
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(fd.path(), error).string() != "anon_inode:inotify") continue;
        const std::string info = read_file(fs::path("/proc/self/fdinfo") / fd.path().filename());
        if (info.find(inode) != std::string::npos) return true;
    }
    return false;
}

// Until `folder`'s stamp is old enough not to change again as it ages, so
// that a list read now is not read once more for that.
bool stamp_has_aged(const fs::path& folder) {
    return wait_until([&] { return platform::folder_stamp(folder.string()).rfind("recent:", 0) != 0; }, 5s);
}

// The rows a fresh listing of `list`'s folder shows.
QStringList fresh_rows(const FileListBox& list) {
    QStringList names;
    const Listing listing = read_listing(list.mapped_folder(), list.mapped_folder(), "*.txt");
    for (std::size_t i = 0; i < listing.entries.size(); ++i) names << displayName(listing.entries[i]);
    return names;
}

// Holds the window's folder watch thread from now until released, or until
// this ends however the test does, so that what the thread would do in
// between is seen not to be done.
class WatchThreadHold {
public:
    explicit WatchThreadHold(QThread* thread) {
        holder_.moveToThread(thread);
        QMetaObject::invokeMethod(
            &holder_,
            [this] {
                held_.acquire();
                done_.release();
            },
            Qt::QueuedConnection);
    }
    ~WatchThreadHold() {
        release();
        done_.tryAcquire(1, 5000);
    }
    WatchThreadHold(const WatchThreadHold&) = delete;
    WatchThreadHold& operator=(const WatchThreadHold&) = delete;
    void release() {
        if (!released_) held_.release();
        released_ = true;
    }

private:
    QSemaphore held_, done_;
    QObject holder_;
    bool released_ = false;
};

// Quick choices, each run at once, while the folder changes under them: a
// document shown highlighted when RUN is pressed is the one that runs.
TEST_F(FolderWatch, RunTakesTheHighlightedDocumentAfterQuickChoices) {
    RecordingDriver driver(own.path());
    for (int i = 0; i < 50; ++i) tree.add("txt", "hymn" + std::to_string(i) + ".txt");
    int made = 0;
    QTimer maker;
    QObject::connect(&maker, &QTimer::timeout, [&] { tree.add("txt", "new" + std::to_string(made++) + ".txt"); });
    maker.start(3);
    const QString keywords[] = {"SHOW_TXT", "TXT2HTML"};
    int highlighted_runs = 0;
    for (int cycle = 0; cycle < 150; ++cycle) {
        SCOPED_TRACE(cycle);
        const QString& keyword = keywords[cycle % 2];
        const QString name = QString("hymn%1.txt").arg(cycle % 50);
        const QModelIndex action = actions()->model()->index(static_cast<int>(rows(actions()).indexOf(keyword)), 0);
        QTest::mouseClick(actions()->viewport(), Qt::LeftButton, {}, actions()->visualRect(action).center());
        QTest::qWait(cycle % 5);  // a user's pause, short or none, while listings come
        ASSERT_TRUE(wait_until([&] { return rows(files()).contains(name); }, 5s));
        const QModelIndex file = files()->model()->index(static_cast<int>(rows(files()).indexOf(name)), 0);
        files()->scrollTo(file);
        QTest::mouseClick(files()->viewport(), Qt::LeftButton, {}, files()->visualRect(file).center());
        QTest::qWait(cycle % 7);
        const QModelIndexList chosen = files()->selectionModel()->selectedIndexes();
        const QString shown = chosen.size() == 1 ? chosen[0].data().toString() : QString();
        QTest::mouseClick(button("cmdRun"), Qt::LeftButton);
        const auto said = asked();
        if (shown.isEmpty()) continue;
        ++highlighted_runs;
        EXPECT_TRUE(said.empty()) << shown.toStdString() << ": " << (said.empty() ? "" : said[0].second.toStdString());
        if (said.empty()) {
            EXPECT_EQ(driver.take_args(),
                      (std::vector<std::string>{keyword.toStdString(), shown.chopped(4).toStdString()}));
        }
    }
    maker.stop();
    EXPECT_GT(highlighted_runs, 100);
}

TEST_F(FolderWatch, TheListFollowsItsFolder) {
    for (int i = 0; i < 200; ++i) tree.add("txt", "chapter" + std::to_string(i) + ".txt");
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(click(files(), "chapter150.txt"));
    ASSERT_NO_FATAL_FAILURE(settleStamp());
    files()->verticalScrollBar()->setValue(files()->verticalScrollBar()->maximum());
    const int scrolled = files()->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    const auto before = window->launcher().lstFile.generation();

    for (int i = 0; i < 20; ++i) tree.add("txt", "burst" + std::to_string(i) + ".txt");
    ASSERT_TRUE(wait_until([&] { return rows(files()).contains("burst19.txt"); }, 5s));
    QTest::qWait(300);
    EXPECT_EQ(window->launcher().lstFile.generation(), before);  // followed name by name, not read again
    EXPECT_EQ(files()->currentIndex().data().toString(), "chapter150.txt");
    EXPECT_EQ(files()->selectionModel()->selectedIndexes().size(), 1);
    EXPECT_EQ(files()->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(window->launcher().lstAction.Tag, "SHOW_TXT");
    EXPECT_EQ(window->launcher().lstFile.Tag, "chapter150");

    fs::remove(tree.folder("txt") / "chapter150.txt");
    ASSERT_TRUE(wait_until([&] { return !rows(files()).contains("chapter150.txt"); }, 5s));
    EXPECT_FALSE(files()->selectionModel()->hasSelection());
    EXPECT_EQ(window->launcher().lstFile.Tag, "");  // gone with it: RUN passes nothing the list does not show

    // A folder that is not there starts listing once it is made.
    fs::remove_all(tree.folder("ips"));
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_IPS"));
    auto* notice = control<QLabel>("lstFileNotice");
    ASSERT_TRUE(notice->isVisible());
    // Made once the folders above it are watched, so that the watch, not a
    // look at the folder's stamp, is what sees it.
    ASSERT_TRUE(wait_until([&] { return watched(tree.folder("ips").parent_path().parent_path()); }, 5s));
    fs::create_directory(tree.folder("ips"));
    tree.add("ips", "figure.IPS");
    ASSERT_TRUE(wait_until([&] { return rows(files()) == QStringList{"figure.IPS"}; }, 5s));
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(window->launcher().lstAction.Tag, "SHOW_IPS");
}

// Any part of the path to the shown folder renamed away, or removed: the
// notice shows soon and RUN refuses while it does; when the folder comes
// back, the chosen document is chosen again if it is there, and dropped if
// it is not.
TEST_F(FolderWatch, TheListNeverShowsAFolderThatIsNoLongerAtItsPath) {
    RecordingDriver driver(own.path());
    const fs::path dn = tree.folder("dn");
    const fs::path doc = dn.parent_path();
    const fs::path root = doc.parent_path();
    const auto away = [](const fs::path& path) { return path.string() + ".away"; };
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
        ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_DN"));
        ASSERT_NO_FATAL_FAILURE(click(files(), "keep3.dn"));
        QTest::qWait(400);  // the changes made above are shown, and done with
        const auto before = window->launcher().lstFile.generation();
        c.go();
        ASSERT_TRUE(wait_until(
            [&] {
                return notice->isVisible() &&
                       window->launcher().lstFile.notice() == "The folder c:\\LocalMiKTeX 2.6\\doc\\dn does not exist.";
            },
            5s))
            << notice->text().toStdString();
        EXPECT_EQ(window->launcher().lstFile.generation(), before + 1);
        EXPECT_EQ(files()->model()->rowCount(), 0);
        press(button("cmdRun"));
        EXPECT_EQ(asked(), (std::vector<std::pair<QString, QString>>{
                               {q(kTitle), "You must select an Action and a File to work on."}}));
        EXPECT_FALSE(driver.recorded());
        c.back();
        ASSERT_TRUE(wait_until([&] { return rows(files()).contains("other.dn"); }, 5s));
        EXPECT_FALSE(notice->isVisible());
        if (c.chosen_again) {
            EXPECT_EQ(files()->currentIndex().data().toString(), "keep3.dn");
            EXPECT_EQ(files()->selectionModel()->selectedIndexes().size(), 1);
            EXPECT_EQ(window->launcher().lstFile.Tag, "keep3");
            press(button("cmdRun"));
            EXPECT_EQ(driver.take_args(), (Args{"SHOW_DN", "keep3"}));
        } else {
            EXPECT_FALSE(files()->selectionModel()->hasSelection());
            EXPECT_EQ(window->launcher().lstFile.Tag, "");
            press(button("cmdRun"));
            EXPECT_EQ(asked().size(), 1u);
            EXPECT_FALSE(driver.recorded());
        }
        EXPECT_TRUE(asked().empty());
    }
}

// A folder mounted over the shown one shows at once, and so does the
// folder beneath once it is taken off again. The watch thread is held up
// until the mount is made: a mount before the folder is watched shows too.
TEST_F(FolderWatch, AMountOverTheFolderIsFollowed) {
    TempDir over;
    write_file(over / "mounted.dn", "");
    tree.add("dn", "beneath.dn");
    // Another folder shown first, whose watch sees none of the changes above.
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
    settleStamp();
    auto* watching = window->findChild<QThread*>("folder watch");
    ASSERT_NE(watching, nullptr);
    WatchThreadHold mounted(watching);
    click(actions(), "SHOW_DN");  // the thread is let go whatever this finds
    const bool listed = rows(files()) == QStringList{"beneath.dn"};
    const fs::path dn = tree.folder("dn");
    const bool bound = listed && ::mount(over.path().c_str(), dn.c_str(), nullptr, MS_BIND, nullptr) == 0;
    mounted.release();
    ASSERT_TRUE(listed) << rows(files()).join(", ").toStdString();
    if (!bound) GTEST_SKIP() << "a bind mount needs root";
    // Taken off again however the test ends.
    const struct Unmount {
        const fs::path& at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{dn};
    ASSERT_TRUE(wait_until([&] { return rows(files()) == QStringList{"mounted.dn"}; }, 5s));
    ::umount2(dn.c_str(), MNT_DETACH);
    ASSERT_TRUE(wait_until([&] { return rows(files()) == QStringList{"beneath.dn"}; }, 5s));
}

// A folder that hangs in the system, as a network folder can, holds neither
// the next folder nor the window's closing.
TEST_F(FolderWatch, AFolderThatHangsHoldsNothingElse) {
    tree.add("txt", "hymn.txt");
    const HungFolder hung(tree.folder("dn"));
    if (!hung.mounted()) GTEST_SKIP() << "mounting a FUSE folder needs root and /dev/fuse";
    const QModelIndex dn = actions()->model()->index(0, 0);
    QTest::mouseClick(actions()->viewport(), Qt::LeftButton, {}, actions()->visualRect(dn).center());
    QTest::qWait(100);
    EXPECT_TRUE(window->launcher().lstFile.reading());
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
    EXPECT_EQ(rows(files()), QStringList{"hymn.txt"});
    QTest::mouseClick(actions()->viewport(), Qt::LeftButton, {}, actions()->visualRect(dn).center());
    QTest::qWait(100);
    QElapsedTimer closing;
    closing.start();
    window.reset();
    EXPECT_LT(closing.elapsed(), 3000) << "the window waited for the folder";
}

// In a large folder names added, renamed and removed are put in their
// places or taken out one by one: after each step the list is what a fresh
// read shows, and the folder was not read again.
TEST_F(FolderWatch, ALargeFolderIsFollowedNameByName) {
    const fs::path txt = tree.folder("txt");
    for (int i = 0; i < 20000; ++i)
        std::ofstream(txt / ((i % 3 ? "Collected Works, part " : "IMG_") + std::to_string(i) + ".txt"));
    ASSERT_TRUE(stamp_has_aged(txt));
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(click(files(), "IMG_999.txt"));
    ASSERT_NO_FATAL_FAILURE(settleStamp());
    const FileListBox& list = window->launcher().lstFile;
    const auto generation = list.generation();
    const std::vector<std::pair<const char*, std::function<void()>>> steps{
        {"added",
         [&] {
             for (const char* name : {"IMG_0.txt", "a first.txt", "\xc3\xa9t\xc3\xa9 15.TXT", "zz last.txt"})
                 std::ofstream(txt / name);
             std::ofstream(txt / "not listed.dat");
             fs::create_directory(txt / "a folder.txt");
         }},
        {"renamed",
         [&] {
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
             std::ofstream(txt / "fleeting.txt");
             fs::remove(txt / "fleeting.txt");
             std::ofstream(txt / "kept.txt");
         }},
    };
    for (const auto& [step, change] : steps) {
        SCOPED_TRACE(step);
        change();
        const QStringList expected = fresh_rows(list);
        ASSERT_TRUE(wait_until([&] { return rows(files()) == expected; }, 5s));
        QTest::qWait(100);
        EXPECT_EQ(rows(files()), expected);
        EXPECT_EQ(list.generation(), generation);
        EXPECT_EQ(files()->currentIndex().data().toString(), "IMG_999.txt");
        EXPECT_EQ(list.text(list.current_index()), "IMG_999.txt");
    }
    // The chosen entry removed: nothing chosen, and its Tag gone with it.
    fs::remove(txt / "IMG_999.txt");
    ASSERT_TRUE(wait_until([&] { return !rows(files()).contains("IMG_999.txt"); }, 5s));
    EXPECT_FALSE(files()->selectionModel()->hasSelection());
    EXPECT_EQ(list.current_index(), -1);
    EXPECT_EQ(list.generation(), generation);
    EXPECT_EQ(window->launcher().lstFile.Tag, "");
}

TEST_F(FolderWatch, NoChangeToTheFolderIsMissed) {
    // A document made while a large folder is read.
    for (int i = 0; i < 20000; ++i) tree.add("txt", "page" + std::to_string(i) + ".txt");
    auto* notice = control<QLabel>("lstFileNotice");
    QTest::mouseClick(actions()->viewport(), Qt::LeftButton, {},
                      actions()->visualRect(actions()->model()->index(6, 0)).center());  // SHOW_TXT
    EXPECT_TRUE(window->launcher().lstFile.reading());
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(QString(notice->text())
                    .replace('\n', ' ')
                    .startsWith(QString::fromUtf8("Reading c:\\LocalMiKTeX 2.6\\doc\\txt\u2026")))
        << notice->text().toStdString();
    tree.add("txt", "made-while-reading.txt");
    ASSERT_TRUE(wait_until([&] { return rows(files()).contains("made-while-reading.txt"); }, 3s));
    EXPECT_EQ(rows(files()).size(), 20001);
    EXPECT_FALSE(notice->isVisible());

    // The folder renamed away, another made in its place.
    ASSERT_NO_FATAL_FAILURE(click(actions(), "TXT2HTML"));
    fs::rename(tree.folder("txt"), tree.folder("txt").string() + "-old");
    fs::create_directory(tree.folder("txt"));
    tree.add("txt", "in-the-new-folder.txt");
    ASSERT_TRUE(wait_until([&] { return rows(files()) == QStringList{"in-the-new-folder.txt"}; }, 3s));
    tree.add("txt", "later.txt");
    ASSERT_TRUE(wait_until([&] { return rows(files()).contains("later.txt"); }, 3s));

    // A folder that keeps changing, a file every 100 ms, shows its files
    // while it changes.
    int made = 0;
    QTimer maker;
    QObject::connect(&maker, &QTimer::timeout, [&] { tree.add("txt", "step" + std::to_string(made++) + ".txt"); });
    maker.start(100);
    ASSERT_TRUE(wait_until([&] { return rows(files()).contains("step2.txt"); }, 1500ms));
    maker.stop();

    // A folder its user could not read, then could again: as root, the
    // user is "nobody", and the folder its own.
    ASSERT_EQ(::chown(tree.folder("txt").c_str(), ActingAsOrdinaryUser::uid(), static_cast<gid_t>(-1)), 0);
    {
        const ActingAsOrdinaryUser user;
        fs::permissions(tree.folder("txt"), fs::perms::none);
        ASSERT_TRUE(wait_until([&] { return files()->model()->rowCount() == 0 && notice->isVisible(); }, 3s));
        fs::permissions(tree.folder("txt"), fs::perms::owner_all);
        ASSERT_TRUE(wait_until([&] { return rows(files()).contains("later.txt"); }, 3s));
    }
    EXPECT_EQ(window->launcher().lstAction.Tag, "TXT2HTML");
}

// Watching a folder's names, and ending that watch, hold the system a tenth
// of a second in a folder of a million names: both are done on the watch
// thread, never the window's, and the names are followed once it has.
TEST_F(FolderWatch, TheNamesWatchIsMadeAndEndedOffTheWindowsThread) {
    tree.add("txt", "hymn.txt");
    tree.add("tex", "page.tex");
    const fs::path txt = tree.folder("txt"), tex = tree.folder("tex");
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
    ASSERT_TRUE(wait_until([&] { return watched(txt); }, 5s));
    auto* watching = window->findChild<QThread*>("folder watch");
    ASSERT_NE(watching, nullptr);
    WatchThreadHold held(watching);
    click(actions(), "SHOW_TEX");  // the thread is let go whatever this finds
    const bool shown = rows(files()) == QStringList{"page.tex"};
    QTest::qWait(100);
    const bool made_here = watched(tex), ended_here = !watched(txt);
    held.release();
    ASSERT_TRUE(shown) << rows(files()).join(", ").toStdString();
    EXPECT_FALSE(made_here);
    EXPECT_FALSE(ended_here);
    ASSERT_TRUE(wait_until([&] { return watched(tex) && !watched(txt); }, 5s));
    ASSERT_NO_FATAL_FAILURE(settleStamp());
    const auto generation = window->launcher().lstFile.generation();
    tree.add("tex", "later.tex");
    ASSERT_TRUE(wait_until([&] { return rows(files()).contains("later.tex"); }, 3s));
    EXPECT_EQ(window->launcher().lstFile.generation(), generation);  // followed name by name
    EXPECT_EQ(window->launcher().lstAction.Tag, "SHOW_TEX");
}

// A folder read again while its names are followed, and changing on: what
// changes meanwhile is followed name by name, and gives no read after read.
TEST_F(FolderWatch, AFolderThatKeepsChangingIsNotReadOverAndOver) {
    const fs::path txt = tree.folder("txt");
    for (int i = 0; i < 2000; ++i) tree.add("txt", "page" + std::to_string(i) + ".txt");
    ASSERT_TRUE(stamp_has_aged(txt));
    ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TXT"));
    ASSERT_TRUE(wait_until([&] { return watched(txt); }, 5s));
    ASSERT_NO_FATAL_FAILURE(settle());
    const FileListBox& list = window->launcher().lstFile;
    const auto generation = list.generation();
    auto* watching = window->findChild<QThread*>("folder watch");
    ASSERT_NE(watching, nullptr);
    std::uint64_t read_again = 0;
    {
        // Too many names at once to follow one by one: the folder is read
        // again, and the watches that follow each read wait on the held
        // thread while the folder changes on.
        WatchThreadHold held(watching);
        for (int i = 0; i < 300; ++i) tree.add("txt", "burst" + std::to_string(i) + ".txt");
        ASSERT_TRUE(wait_until([&] { return list.generation() > generation && !list.reading(); }, 5s));
        tree.add("txt", "later.txt");
        ASSERT_TRUE(wait_until([&] { return rows(files()).contains("later.txt") && !list.reading(); }, 5s));
        QTest::qWait(500);  // past the looks of the burst and of that name
        read_again = list.generation();
    }
    QTest::qWait(500);
    EXPECT_EQ(list.generation(), read_again);
    EXPECT_EQ(rows(files()), fresh_rows(list));
}

// The folder's watch is made on a thread of its own; a change made before
// it is there still shows.
TEST_F(FolderWatch, AChangeBeforeTheFolderIsWatchedIsNotMissed) {
    auto* watching = window->findChild<QThread*>("folder watch");
    ASSERT_NE(watching, nullptr);
    for (const int documents : {1, 20000}) {
        SCOPED_TRACE(documents);
        for (int i = 0; i < documents; ++i) tree.add("tex", "page" + std::to_string(i) + ".tex");
        // The watch thread held up until the document is made.
        WatchThreadHold made(watching);
        ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_TEX"));
        if (documents == 1) {
            ASSERT_TRUE(wait_until([&] { return rows(files()).size() == 1; }, 3s));
        }
        const std::string name = "unwatched" + std::to_string(documents) + ".tex";
        tree.add("tex", name);
        made.release();
        ASSERT_TRUE(wait_until([&] { return rows(files()).contains(QString::fromStdString(name)); }, 3s));
        EXPECT_EQ(window->launcher().lstAction.Tag, "SHOW_TEX");
        ASSERT_NO_FATAL_FAILURE(click(actions(), "SHOW_DN"));
        ASSERT_TRUE(wait_until([&] { return !window->launcher().lstFile.reading(); }, 3s));
    }
}

}  // namespace
}  // namespace doravel::ui
