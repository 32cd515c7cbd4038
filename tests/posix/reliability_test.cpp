// What must not hurt: many RUNs, many drivers at once, folders and drivers
// that change under the launcher, and an unusual environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launcher/folder_reader.hpp"
#include "launcher/launcher.hpp"
#include "launcher_fixture.hpp"
#include "list_helpers.hpp"
#include "platform/platform.hpp"
#include "posix_support.hpp"

// POSIX leaves this declaration to the program. It is handed to posix_spawn below, so that the
// child inherits the variables the test has set.
extern char** environ;

namespace doravel {
namespace {

using namespace doravel::test;
using Args = std::vector<std::string>;

// With only the three standard streams open the folder shows four entries, the fourth being the
// iterator's own descriptor, and the result is 3.
int open_descriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count - 1;  // the one the listing itself holds
}

// Resident memory in KiB, or -1 when the status has no such line. The offset 6 is the length of
// "VmRSS:"; stol skips the blanks after it and stops at the unit, so "VmRSS:   5120 kB" gives
// 5120.
long resident_kib() {
    const std::string status = read_file("/proc/self/status");
    const auto at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : std::stol(status.substr(at + 6));
}

using Reliability = LauncherFixture;

TEST_F(Reliability, AThousandRunsLeaveNothingBehind) {
    write_file(own / "DORSHOW.BAT", "#!/bin/sh\nexit 0\n", fs::perms(0755));
    tree.add("txt", "hymn.txt");
    // The fatal checks leave only this lambda, not the test, so the loops go on after a failed
    // run.
    const auto run = [&] {
        ASSERT_NO_FATAL_FAILURE(choose_action("TXT2TAMIL"));
        ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));
        launcher->cmdRun_Click();
    };
    for (int i = 0; i < 50; ++i) run();  // let the heap settle first
    // Waits for the warm-up's children to be reaped, so that the figures taken next are a settled
    // starting point.
    ASSERT_TRUE(zombie_children().empty());
    const int descriptors = open_descriptors();
    const long resident = resident_kib();

    for (int i = 0; i < 1000; ++i) run();

    EXPECT_TRUE(screen.messages.empty());
    // Comes before the descriptors are counted, because it gives the last children up to 10
    // seconds to be reaped.
    EXPECT_TRUE(zombie_children().empty());
    EXPECT_EQ(open_descriptors(), descriptors);
    // A run leaves the list of actions complete and nothing chosen in it, ready for the next
    // choice.
    EXPECT_EQ(to_strings(launcher->lstAction.items()).size(), kActionKeywords.size());
    EXPECT_EQ(launcher->lstAction.current_index(), -1);
    const long grown = resident_kib() - resident;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers hold freed memory back, and ThreadSanitizer keeps a
    // record of every thread that has ended.
    std::printf("resident memory is not measured under a sanitizer\n");
#else
    // Over 1,000 runs this allows about 1 KiB a run: a leak of 2 KiB each time would add some
    // 2,000 KiB and fail.
    EXPECT_LE(grown, 1024) << "KiB";
#endif
    std::printf("1,000 RUNs: descriptors %d before and %d after, resident memory grew by %ld KiB\n", descriptors,
                open_descriptors(), grown);
}

// The parent forks a launcher that starts all drivers and exits, then checks that their processes
// are still there, releases them through their FIFOs and reads what they recorded. The files in
// "waiting" are the only link between the parent and the drivers, named after the document each
// driver got as its second argument.
TEST_F(Reliability, DriversStillRunningDoNotStopTheLauncherNorEndWithIt) {
    constexpr int kDrivers = 100;
    const fs::path waiting = own / "waiting";
    fs::create_directory(waiting);
    // Each driver notes its process, waits on its own FIFO, then records.
    write_file(own / "DORSHOW.BAT",
               "#!/bin/sh\necho $$ > '" + waiting.string() + "/'\"$2.pid\"\ncat '" + waiting.string() +
                   "/'\"$2.fifo\" > /dev/null\nprintf '%s\\0' \"$@\" > '" + waiting.string() + "/'\"$2.part\"\nmv '" +
                   waiting.string() + "/'\"$2.part\" '" + waiting.string() + "/'\"$2.args\"\n",
               fs::perms(0755));
    for (int i = 0; i < kDrivers; ++i) {
        tree.add("txt", "doc" + std::to_string(i) + ".txt");
        // The FIFO must exist before its driver starts, or cat would fail at once and the driver
        // would not wait.
        ASSERT_EQ(::mkfifo((waiting / ("doc" + std::to_string(i) + ".fifo")).c_str(), 0600), 0);
    }

    // The launcher runs in a process of its own, which ends once all are started.
    const pid_t launcher_process = ::fork();
    if (launcher_process == 0) {
        // A launcher of the child's own: the parent's reader thread is not here.
        (void)launcher.release();
        // The inherited launcher is released and not destroyed, since fork copies only the calling
        // thread and its reader thread stayed in the parent.
        launcher = std::make_unique<Launcher>(screen, own.str());
        launcher->Form_Load();
        ASSERT_NO_FATAL_FAILURE(settle());
        // Becomes the exit status. At most 100 runs and one final check can fail, and 101 fits in
        // the 8 bits a parent gets to see.
        int failures = 0;
        for (int i = 0; i < kDrivers; ++i) {
            ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
            ASSERT_NO_FATAL_FAILURE(choose_file("doc" + std::to_string(i) + ".txt"));
            launcher->cmdRun_Click();
            // A started driver clears the choice and leaves the 12 actions in place; a kept Tag
            // would mean the start was refused.
            failures += !launcher->lstAction.Tag.empty() || launcher->lstAction.count() != 12;
        }
        launcher->cmdRun_Click();  // nothing chosen: refused as usual
        // Exactly one message also proves that the 100 runs before it raised none.
        failures += screen.messages.size() != 1 || screen.messages[0].text != std::string(kChooseBothMessage);
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(launcher_process, &status, 0), launcher_process);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    int alive = 0;
    for (int i = 0; i < kDrivers; ++i) {
        const fs::path pid_file = waiting / ("doc" + std::to_string(i) + ".pid");
        // Waits up to 2,000 times 5 ms, 10 seconds, for each driver. It looks for content and not
        // for the file, because the shell creates the file before echo writes the number into it.
        for (int tries = 0; tries < 2000 && read_file(pid_file).empty(); ++tries) ::usleep(5000);
        const std::string pid = read_file(pid_file);
        // Signal 0 sends nothing and only asks whether the process exists. The empty check comes
        // first, as stoi throws on an empty string.
        alive += !pid.empty() && ::kill(std::stoi(pid), 0) == 0;
    }
    EXPECT_EQ(alive, kDrivers);  // the launcher has ended; its drivers have not

    for (int i = 0; i < kDrivers; ++i) {
        // Opening the writing end lets the driver's cat open its own end, and closing it without
        // writing gives cat the end of file, so the driver goes on to record.
        const int fifo = open_fifo_for_writing(waiting / ("doc" + std::to_string(i) + ".fifo"));
        ASSERT_GE(fifo, 0);
        ::close(fifo);
    }
    int recorded = 0;
    for (int i = 0; i < kDrivers; ++i) {
        const std::string name = "doc" + std::to_string(i);
        const fs::path args = waiting / (name + ".args");
        // The driver writes a .part file and renames it, so once the .args file exists it is
        // complete.
        for (int tries = 0; tries < 2000 && !fs::exists(args); ++tries) ::usleep(5000);
        // The script's printf ends each argument with a null byte, so doc7 gives SHOW_TXT, null,
        // doc7, null. The nulls are built with a count because a "\0" literal would convert to an
        // empty string.
        recorded += read_file(args) == "SHOW_TXT" + std::string(1, '\0') + name + std::string(1, '\0');
    }
    EXPECT_EQ(recorded, kDrivers);
    std::printf("%d drivers outlived their launcher, %d recorded their arguments\n", alive, recorded);
}

TEST_F(Reliability, FoldersThatChangeBetweenChoices) {
    tree.add("txt", "hymn.txt");
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
    ASSERT_EQ(launcher->lstFile.state(), ListingState::listed);

    fs::remove_all(tree.folder("txt"));
    // Choosing the same action again reads the folder again, which is how the removal is noticed.
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
    EXPECT_EQ(launcher->lstFile.state(), ListingState::not_found);
    EXPECT_EQ(launcher->lstFile.count(), 0);

    write_file(tree.folder("txt"), "a file now");
    // TXT2HTML lists the same txt folder, now a plain file.
    ASSERT_NO_FATAL_FAILURE(choose_action("TXT2HTML"));
    EXPECT_EQ(launcher->lstFile.state(), ListingState::not_a_folder);
    // The action stays chosen even though its folder could not be listed.
    EXPECT_EQ(launcher->lstAction.Tag, "TXT2HTML");

    fs::remove(tree.folder("txt"));
    fs::create_directory(tree.folder("txt"));
    tree.add("txt", "psalm.txt");
    ASSERT_NO_FATAL_FAILURE(choose_action("TXT2HTML"));
    EXPECT_EQ(to_strings(launcher->lstFile.entries()), Args{"psalm.txt"});

    // Readable at the first choice, made unreadable by its owner before the
    // second: the test's user, or "nobody" when the test runs as root.
    if (::geteuid() == 0) {
        // Only a folder's owner or root may change its rights, and the task below does so as
        // "nobody".
        ASSERT_EQ(::chown(tree.folder("txt").c_str(), 65534, 65534), 0);
    }
    const std::string states = as_ordinary_user([&] {
        // The task uses a list of its own: under root it runs in a forked child, which has none of
        // the launcher's threads.
        FileListBox list;
        list.set_folder("c:\\LocalMiKTeX 2.6\\doc\\txt");
        reread_dropping_choice(list);
        std::string seen = std::to_string(list.count());
        fs::permissions(tree.folder("txt"), fs::perms::none);
        reread_dropping_choice(list);
        seen += " " + std::to_string(list.count()) + " " + std::to_string(static_cast<int>(list.state()));
        return seen;
    });
    // One entry, psalm.txt, while the folder can be read; then none, with the state that says why.
    // An unreadable folder is thus told apart from an empty one.
    EXPECT_EQ(states, "1 0 " + std::to_string(static_cast<int>(ListingState::cannot_read)));
    EXPECT_TRUE(screen.messages.empty());
}

TEST_F(Reliability, ADocumentRemovedBeforeRunIsStillPassed) {
    RecordingDriver driver(own.path());
    tree.add("dn", "poem.dn");
    tree.add("dn", "song.dn");
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_DN"));
    ASSERT_NO_FATAL_FAILURE(choose_file("poem.dn"));
    // Removed after it was chosen, so the launcher's list still holds it when RUN is pressed.
    fs::remove(tree.folder("dn") / "poem.dn");
    launcher->cmdRun_Click();
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_DN", "poem"}));  // the driver decides
    ASSERT_NO_FATAL_FAILURE(settle());
    // The folder is read again after a run, so the removed document is gone from the list once
    // that read has settled.
    EXPECT_EQ(to_strings(launcher->lstFile.entries()), Args{"song.dn"});
}

TEST_F(Reliability, ADriverThatChangesBetweenRuns) {
    RecordingDriver driver(own.path());
    tree.add("tex", "plain.tex");
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TEX"));
    ASSERT_NO_FATAL_FAILURE(choose_file("plain.tex"));
    launcher->cmdRun_Click();
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_TEX", "plain"}));

    // Takes away the right to execute but leaves the file, so it is found and then refused by the
    // system.
    fs::permissions(driver.script(), fs::perms(0644));
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TEX"));
    ASSERT_NO_FATAL_FAILURE(choose_file("plain.tex"));
    launcher->cmdRun_Click();
    fs::remove(driver.script());
    // Needs no new choice, because the failed start before it kept the action and the document.
    launcher->cmdRun_Click();
    // The two causes give different messages: a driver that is there but may not run is named with
    // the system's reason, a missing one with the places searched. Two messages in all also means
    // the first run raised none.
    EXPECT_EQ(screen.messages,
              (std::vector<Message>{
                  {kTitle, "DORSHOW.BAT could not be started: " + driver.script().string() + ": Permission denied."},
                  {kTitle, "DORSHOW.BAT could not be started: it was found neither in " + own.path().string() +
                               " nor on PATH."}}));
    EXPECT_EQ(launcher->lstAction.Tag, "SHOW_TEX");  // kept for the next try
    EXPECT_EQ(launcher->lstFile.Tag, "plain");
}

TEST_F(Reliability, PrefixesThatAreMissingOrAFile) {
    TempDir elsewhere;
    write_file(elsewhere / "a-file", "x");
    const struct { fs::path prefix; } cases[] = {{elsewhere / "missing"}, {elsewhere / "a-file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        const ScopedEnv prefix("WINEPREFIX", c.prefix.c_str());
        ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_DN"));
        // A prefix that is a file counts as not found too. The state not_a_folder is for the case
        // where the document folder itself is a file.
        EXPECT_EQ(launcher->lstFile.state(), ListingState::not_found);
        // Nothing exists below either prefix to match against, so the mapped path keeps the
        // spelling of the request.
        EXPECT_EQ(launcher->lstFile.mapped_folder(), c.prefix.string() + "/dosdevices/c:/LocalMiKTeX 2.6/doc/dn");
    }
}

TEST_F(Reliability, PathUnsetOrWithEmptyEntries) {
    // A decoy in the start folder: if it were ever taken for the driver, it would leave the file
    // "ran" behind.
    write_file(start / "DORSHOW.BAT", "#!/bin/sh\ntouch '" + (start / "ran").string() + "'\n", fs::perms(0755));
    tree.add("txt", "hymn.txt");
    {
        // Two colons make three empty entries, which a shell would read as the current folder.
        const ScopedEnv path("PATH", "::");  // empty entries are not the folder the launcher started in
        ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
        ASSERT_NO_FATAL_FAILURE(choose_file("hymn.txt"));
        launcher->cmdRun_Click();
        ASSERT_EQ(screen.messages.size(), 1u);
        EXPECT_NE(screen.messages[0].text.find("nor on PATH"), std::string::npos);
    }
    {
        const ScopedEnv path("PATH", nullptr);
        RecordingDriver driver(own.path());
        // The refused run kept its choice, so RUN can be pressed again at once. The driver now
        // lies in the launcher's own folder, so an unset PATH does not matter.
        launcher->cmdRun_Click();
        EXPECT_EQ(driver.take_args(), (Args{"SHOW_TXT", "hymn"}));
    }
    EXPECT_FALSE(fs::exists(start / "ran"));
}

// Run as a child of the test below, in a folder and environment it chose.
DORAVEL_CHILD_HELPER(relative_prefix_maps_against_the_start_folder) {
    // Read before the move below, after which it would give "/".
    const std::string started_in = platform::working_folder();
    if (!platform::set_working_folder("/").empty()) return 2;  // as Form_Load moves it
    const std::string mapped = platform::map_path("c:\\doc");
    // A prefix resolved against the current folder would now begin at the root, with nothing of
    // the start folder in it.
    if (mapped == started_in + "/relative/dosdevices/c:/doc") return 0;
    std::fprintf(stderr, "c:\\doc is %s, started in %s\n", mapped.c_str(), started_in.c_str());
    return 1;
}

// Needs a new process, since the folder this one started in can no longer be changed.
TEST(RelativePrefix, IsTakenFromTheFolderTheProgramStartedIn) {
    TempDir folder;
    const ScopedEnv prefix("WINEPREFIX", "relative");
    const int status = run_test_child(fs::read_symlink("/proc/self/exe"),
                                      "relative_prefix_maps_against_the_start_folder", folder.path());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Started with no standard streams, the launcher has them on the null
// device before it opens anything: no file of its own stands in for one.
DORAVEL_CHILD_HELPER(standard_streams_are_on_the_null_device) {
    doravel::platform::prepare_process();
    struct stat null {};
    if (::stat("/dev/null", &null) != 0) return 2;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat st {};
        // The device number tells whether the stream is the null device, whatever path it was
        // opened by. The statuses 10, 11 and 12 name the stream that failed.
        if (::fstat(fd, &st) != 0 || st.st_rdev != null.st_rdev) return 10 + fd;
        // Output and error take what is written to them.
        const int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
        // The mask keeps only the access mode, so other open flags cannot upset the comparison.
        if (mode != (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY)) return 30 + fd;
        if (fd != STDIN_FILENO && ::write(fd, "x", 1) != 1) return 30 + fd;
    }
    // A new descriptor takes the lowest free number, so with 0, 1 and 2 in use it must be 3 or
    // more. A failed open gives -1 and is reported as 20 as well.
    const int opened = ::open("/dev/null", O_RDONLY);
    return opened <= STDERR_FILENO ? 20 : 0;
}

TEST(StandardStreams, ClosedOnesAreReopenedOnTheNullDevice) {
    // The empty path leaves the child in the current folder; the last argument starts it without
    // its standard streams.
    const int status =
        run_test_child(fs::read_symlink("/proc/self/exe"), "standard_streams_are_on_the_null_device", {}, true);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 + a stream that was not reopened, 30 + one that cannot be used as it is "
                                         "meant, or 20: a new file took one's place";
}

// A read under way is given up when another folder is asked for, and the
// other is read at once; a newer request of the same folder lets it finish.
TEST(FolderReading, AReadOfAnotherFolderAbandonsTheOneUnderWay) {
    // Atomic because the read function counts in it from the reader's thread while the test looks
    // at it from its own.
    std::atomic<int> abandoned{0};
    const FolderReader::Read read = [&](const std::string& folder, const std::string& pattern,
                                        const std::function<bool()>& given_up) {
        // "slow" takes until it is given up, or half a second.
        const auto a_moment = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
        // Counts only when given_up turned true within the half second. A "slow" read that runs
        // its full time is not counted, and "fast" skips the wait altogether.
        if (folder == "slow" && wait_until(given_up, std::chrono::milliseconds(500), a_moment)) ++abandoned;
        return Listing{folder, folder, pattern, {}, {}, {}, {}};
    };
    // Asking for "fast" abandons the first read, so one listing arrives. Asking for "slow" again
    // lets the first read finish and then reads once more, so two arrive and none is abandoned.
    const struct {
        const char* name;
        const char* next;
        int abandoned;
        std::vector<std::string> shown;
    } cases[] = {
        {"another folder", "fast", 1, {"fast"}},
        {"the same folder", "slow", 0, {"slow", "slow"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        abandoned = 0;
        RecordingScreen screen;
        std::vector<std::string> shown;
        {
            FolderReader reader(read);
            const auto done = [&](Listing listing) {
                // The work is posted and not done here, so that "shown" changes only when this
                // thread runs it in run_posted. The folder's name is copied because the listing
                // ends with this call.
                screen.post([&shown, folder = listing.folder] { shown.push_back(folder); });
            };
            reader.request("slow", "*", done);
            // Long enough for the first read to have begun, and well short of the 500 ms it may
            // take.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            reader.request(c.next, "*", done);
            while (shown.size() < c.shown.size()) ASSERT_TRUE(screen.run_posted(10)) << "no listing came";
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(abandoned, c.abandoned);
    }
}

// The listing itself asks between batches of names whether it is still
// wanted.
TEST(FolderReading, AListingThatIsNoLongerWantedEndsEarly) {
    TempDir folder;
    for (int i = 0; i < 5000; ++i) write_file(folder / ("n" + std::to_string(i) + ".txt"), "");
    int asked = 0;
    const auto all = [](std::string_view) { return true; };
    // The answer is constantly "still wanted", so this listing has to be whole; it is the measure
    // for the one below.
    const platform::FolderListing whole = platform::list_ordinary_files(folder.str(), all, [&] { return false; });
    EXPECT_EQ(whole.names.size(), 5000u);
    const platform::FolderListing given_up = platform::list_ordinary_files(folder.str(), all, [&] {
        ++asked;
        return true;
    });
    // The first "no longer wanted" ends the listing, with no second question. How many names it
    // had by then depends on the batches, so the next check asks only for fewer than all.
    EXPECT_EQ(asked, 1);
    EXPECT_LT(given_up.names.size(), 5000u);
}

// A folder that hangs in the system holds neither the next folder nor the
// program's end.
TEST_F(Reliability, AFolderThatHangsHoldsNothingElse) {
    // Declared before everything that looks at the folder, so that the mount is given up last.
    const HungFolder hung(tree.folder("dn"));
    if (!hung.mounted()) GTEST_SKIP() << "mounting a FUSE folder needs root and /dev/fuse";
    tree.add("txt", "hymn.txt");
    // Only makes the choice: waiting for the listing would fail, as the hung folder never gives
    // one.
    ASSERT_NO_FATAL_FAILURE(choose_action_only("SHOW_DN"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // well into its read
    ASSERT_NO_FATAL_FAILURE(choose_action("SHOW_TXT"));
    EXPECT_EQ(to_strings(launcher->lstFile.entries()), std::vector<std::string>{"hymn.txt"});

    // A program whose reader is stuck there ends when it is done.
    const std::string helper = fs::read_symlink("/proc/self/exe").string();
    const TempDir marks;
    const ScopedEnv folder("DORAVEL_HUNG_FOLDER", tree.folder("dn").c_str());
    // The child creates this file just before its reader is destroyed, so the 3 seconds below
    // measure the ending and not the start-up.
    const ScopedEnv marked("DORAVEL_HUNG_MARK", (marks / "closing").c_str());
    // The leak check at a sanitized program's end stops every thread, which
    // one waiting in the system for the folder never does.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // Added at the end, so the options already set stay in force.
    const std::string options = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    const ScopedEnv no_leak_check("ASAN_OPTIONS", options.c_str());
    char* argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>("--child"),
                    const_cast<char*>("reader_stuck_in_a_hung_folder"), nullptr};
    pid_t pid = 0;
    // Spawned directly and not through run_test_child, which waits for the child itself and allows
    // it two minutes.
    ASSERT_EQ(::posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    bool gone = false;
    // Remembers that the child was reaped: another waitpid for it would return -1 and look as if
    // it were still running.
    const auto ended = [&] { return gone || (gone = ::waitpid(pid, &status, WNOHANG) == pid); };
    ASSERT_TRUE(wait_until([&] { return fs::exists(marks / "closing"); }, std::chrono::seconds(30)));
    const bool in_time = wait_until(ended, std::chrono::seconds(3));
    if (!in_time) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(in_time) << "the program did not end while its reader was stuck";
    // A child killed after the deadline fails here too, since WIFEXITED is false for one ended by
    // a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The child for the test above: it starts a read that cannot finish, leaves the mark, then lets
// the reader go out of scope. Reaching the final return shows that destroying the reader did not
// wait for the folder.
DORAVEL_CHILD_HELPER(reader_stuck_in_a_hung_folder) {
    const char* hung = std::getenv("DORAVEL_HUNG_FOLDER");
    const char* mark = std::getenv("DORAVEL_HUNG_MARK");
    if (hung == nullptr || mark == nullptr) return 2;
    {
        FolderReader reader;
        // No listing may come from a hung folder. If one does, the process ends at once with
        // status 3, from whichever thread delivers it, and the test fails.
        reader.request(hung, "*", [](Listing) { std::_Exit(3); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        write_file(mark, "");
    }
    return 0;
}

}  // namespace
}  // namespace doravel
