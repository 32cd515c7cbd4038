// The window's figures on a real X server: choosing an action until its
// document list is painted, in turn with sorted `ls` of the folder; filling
// the list once its layout has run; how long the window's thread is ever
// blocked; memory over many listings; and RUN from the key press to the
// driver's first instruction beside a bare Qt button that starts the same
// driver.
//
// usage: ui_bench lists | storm | sets [SET [SIZE]] | idle [RUNS] | memory | run DRIVER_FOLDER
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/platform.hpp"
#include "samples.hpp"
#include "ui/qt/application.hpp"
#include "ui/qt/controls.hpp"
#include "ui/qt/entry_model.hpp"
#include "ui/qt/frm_main.hpp"
#include "ui/window_layout.hpp"

extern char** environ;

namespace doravel::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kShowTxt = 6, kTxt2Html = 7;  // both list the txt folder

// Counts the paints of a widget, and those made once `ready` holds.
class Paints : public QObject {
public:
    explicit Paints(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
            if (ready && ready()) ++ready_count;
        }
        return false;
    }
    int count = 0;
    int ready_count = 0;
    std::function<bool()> ready;
};

// Runs the event loop until `done`, which is asked after each batch of events.
template <typename Done>
bool run_until(Done done, double limit_seconds = 120) {
    const auto start = Clock::now();
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (seconds_since(start) > limit_seconds) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// How late events reach the window's thread: a task posted every
// millisecond from another thread, and the longest any waited.
class Lateness {
public:
    Lateness()
        : poster_([this] {
              while (!stop_) {
                  const auto posted = Clock::now();
                  QMetaObject::invokeMethod(
                      qApp, [this, posted] { worst_ = std::max(worst_, seconds_since(posted)); }, Qt::QueuedConnection);
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~Lateness() { stop(); }
    double stop() {
        if (!stop_.exchange(true)) {
            poster_.join();
            QCoreApplication::processEvents();
        }
        return worst_;
    }

private:
    std::atomic<bool> stop_{false};
    double worst_ = 0;
    std::thread poster_;
};

// The same seen from outside the process: wait_probe, beside this program,
// pings the window as a window manager does until it is stopped.
class OutsideWaits {
public:
    explicit OutsideWaits(QWidget* window) {
        const std::string probe = fs::read_symlink("/proc/self/exe").parent_path() / "wait_probe";
        const std::string id = std::to_string(window->winId());
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::exit(5);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
        char* argv[] = {const_cast<char*>(probe.c_str()), const_cast<char*>(id.c_str()), nullptr};
        if (::posix_spawn(&pid_, probe.c_str(), &files, nullptr, argv, environ) != 0) std::exit(5);
        posix_spawn_file_actions_destroy(&files);
        ::close(in[0]);
        ::close(out[1]);
        to_probe_ = in[1];
        from_probe_ = out[0];
        // Its first answer, so that the probe's own start is not counted.
        QCoreApplication::processEvents();
    }
    ~OutsideWaits() { stop(); }
    double stop() {
        if (pid_ == 0) return worst_;
        ::close(to_probe_);
        // The window keeps answering until the probe has ended.
        std::string text;
        char buffer[64];
        QTimer wake;
        wake.start(1);
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            pollfd fd{from_probe_, POLLIN, 0};
            if (::poll(&fd, 1, 0) <= 0) continue;
            const ssize_t n = ::read(from_probe_, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(from_probe_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
        worst_ = text.empty() ? -1 : std::stod(text);
        return worst_;
    }

private:
    pid_t pid_ = 0;
    int to_probe_ = -1, from_probe_ = -1;
    double worst_ = -1;
};

struct Window {
    explicit Window(long size, std::string own_folder = {}, const std::string& set = {}) {
        ::setenv("WINEPREFIX", prefix(size, set).c_str(), 1);
        form = own_folder.empty() ? new ui::frmMain : new ui::frmMain(std::move(own_folder), nullptr);
        form->show();
        if (!QTest::qWaitForWindowExposed(form)) std::exit(3);
        actions = form->findChild<QListView*>("lstAction");
        files = form->findChild<QListView*>("lstFile");
        paints = new Paints(files->viewport());
        run_until([&] { return !form->launcher().lstFile.reading(); });
    }
    ~Window() { delete form; }

    void click(int row) {
        QTest::mouseClick(actions->viewport(), Qt::LeftButton, {},
                          actions->visualRect(actions->model()->index(row, 0)).center());
    }
    // Clicks an action and runs until its list is read and painted with
    // `rows` names, or with any once read when `rows` is negative.
    bool choose(int row, int rows) {
        paints->ready = [this, rows] {
            const int shown = files->model()->rowCount();
            return !form->launcher().lstFile.reading() && (rows < 0 ? shown > 0 : shown == rows);
        };
        const int before = paints->ready_count;
        click(row);
        return run_until([&] { return paints->ready_count > before; });
    }

    ui::frmMain* form;
    QListView* actions;
    QListView* files;
    Paints* paints;
};

// Sorted `ls` of `folder`, its names read through a pipe as a shell's
// pipeline would read them.
void sorted_ls(const std::string& folder) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) std::exit(5);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
    std::string path = folder;
    char ls[] = "ls", one[] = "-1", plain[] = "--color=never";
    char* argv[] = {ls, one, plain, path.data(), nullptr};
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, "ls", &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    ::close(out[1]);
    if (failed != 0) std::exit(5);
    char names[1 << 16];
    while (::read(out[0], names, sizeof names) > 0) {}
    ::close(out[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || status != 0) std::exit(5);
}

// CPU time of every thread of this process, and of the calling thread.
double process_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double thread_cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

long documents(long size, const std::string& set = {}) {
    return static_cast<long>(read_listing(txt_folder(size, set), txt_folder(size, set), "*.txt").entries.size());
}

// Each name set: choosing an action until its list is painted, in turn with
// sorted `ls` of the same folder, whose every file the list shows.
void name_sets(const std::string& only, long only_size) {
    for (const std::string& set : kNameSets) {
        if (!only.empty() && set != only) continue;
        for (const long size : kSetSizes) {
            if (only_size != 0 && size != only_size) continue;
            const long rows = documents(size, set);
            if (rows != size) std::exit(6);
            Window window(size, {}, set);
            int row = kShowTxt;
            std::vector<double> worst, outside;
            const auto [seconds, ls_seconds] = in_turns(
                size >= 1000000 ? 5 : 10,
                [&] {
                    Lateness lateness;
                    OutsideWaits probe(window.form);
                    if (!window.choose(row, static_cast<int>(rows))) std::exit(4);
                    worst.push_back(lateness.stop());
                    outside.push_back(probe.stop());
                    row = row == kShowTxt ? kTxt2Html : kShowTxt;
                },
                [] {}, [&] { sorted_ls(txt_folder(size, set)); }, [] {});
            worst.erase(worst.begin());
            outside.erase(outside.begin());
            const std::string name = set + "/" + std::to_string(size);
            report("click_to_painted/" + name, seconds);
            report("ls/" + name, ls_seconds);
            report("blocked_while_read/" + name, worst);
            report("blocked_outside_while_read/" + name, outside);
        }
    }
}

// The event loop alone for `seconds`, nothing polled.
void run_for(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(std::lround(seconds * 1000)), &loop, &QEventLoop::quit);
    loop.exec();
}

// 1,000 documents made in `folder` at 100 a second, then removed at the
// same pace, while the window's event loop runs; then 0.5 s for the last
// changes to be shown. Returns the CPU time of the thread that made them.
double storm_of_changes(const fs::path& folder, const std::string& stem) {
    QEventLoop loop;
    double changer_cpu = 0;
    std::thread changer([&] {
        const auto name = [&](int n) { return folder / (stem + "-" + std::to_string(n) + ".txt"); };
        auto next = Clock::now();
        for (int n = 0; n < 2000; ++n) {
            if (n < 1000)
                std::ofstream{name(n)};
            else
                fs::remove(name(n - 1000));
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
        changer_cpu = thread_cpu_seconds();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    changer.join();
    run_for(0.5);
    return changer_cpu;
}

// The window's longest waits, seen from inside and outside its process, in
// `runs` spells of 4 s with nothing to do.
struct Idle {
    std::vector<double> inside, outside;
};

Idle idle_waits(const Window& window, int runs) {
    Idle idle;
    for (int i = 0; i < runs; ++i) {
        Lateness lateness;
        OutsideWaits probe(window.form);
        run_for(4);
        idle.inside.push_back(lateness.stop());
        idle.outside.push_back(probe.stop());
    }
    return idle;
}

// The idle window's waits alone, the list of a folder of 1,000,000 files
// shown, beside the name sets' rows.
int idle(int runs) {
    const long size = 1000000;
    Window window(size);
    if (!window.choose(kShowTxt, static_cast<int>(documents(size)))) return 4;
    const Idle idle = idle_waits(window, runs);
    report("blocked_idle", idle.inside);
    report("blocked_outside_idle", idle.outside);
    return 0;
}

int lists() {
    for (const long size : {1000L, 10000L, 100000L, 1000000L}) {
        const long rows = documents(size);
        Window window(size);
        int row = kShowTxt;
        const int runs = size >= 1000000 ? 5 : size >= 100000 ? 10 : 20;
        std::vector<double> worst;
        // Sorted `ls` of the same folder in turn, so that a slow spell of
        // the machine falls on both alike.
        const auto [seconds, ls_seconds] = in_turns(
            runs,
            [&] {
                Lateness lateness;
                if (!window.choose(row, static_cast<int>(rows))) std::exit(4);
                worst.push_back(lateness.stop());
                row = row == kShowTxt ? kTxt2Html : kShowTxt;
            },
            [] {}, [&] { sorted_ls(txt_folder(size)); }, [] {});
        worst.erase(worst.begin());  // the run that warmed up
        report("click_to_painted/" + std::to_string(size), seconds);
        report("ls/" + std::to_string(size), ls_seconds);
        report("blocked_while_read/" + std::to_string(size), worst);

        // Filling the real list from names already read.
        const Listing listing = read_listing(txt_folder(size), txt_folder(size), "*.txt");
        ui::ChoiceList view(nullptr);
        view.setFont(ui::windowFont());
        ui::EntryModel model(listing.entries, &view);
        view.setModel(&model);
        view.resize(window.files->size());
        view.show();
        if (!QTest::qWaitForWindowExposed(&view)) return 3;
        Paints paints(view.viewport());
        report("fill/" + std::to_string(size), repeat(runs, [&] {
                   const int before = paints.count;
                   model.reload();
                   run_until([&] { return paints.count > before; });
               }));
    }
    return 0;
}

// A storm in a folder of a million names: 1,000 documents made at 100 a
// second, then removed at the same pace, against the same window with
// nothing to do. The waits with both probes running; the window's process's
// CPU time, the changer's own aside, as a share of one core, in runs of
// their own without them, under the event loop alone as the program runs:
// the probes wake the window's thread over a thousand times a second. Then
// the same storm with the other action of that folder chosen 2 s into it,
// so that the folder is read while it changes: the CPU, and the reads.
int storm() {
    const long size = 1000000;
    const long rows = documents(size);
    Window window(size);
    if (!window.choose(kShowTxt, static_cast<int>(rows))) return 4;
    const Idle idle = idle_waits(window, 3);
    std::vector<double> storm, storm_outside, idle_cpu, storm_cpu, chosen_cpu, chosen_reads;
    const fs::path folder = txt_folder(size);
    for (int i = 0; i < 3; ++i) {
        Lateness lateness;
        OutsideWaits probe(window.form);
        storm_of_changes(folder, "storm " + std::to_string(i));
        storm.push_back(lateness.stop());
        storm_outside.push_back(probe.stop());
        if (window.form->launcher().lstFile.count() != rows) return 7;
    }
    for (int i = 0; i < 3; ++i) {
        double cpu = process_cpu_seconds();
        auto start = Clock::now();
        run_for(4);
        idle_cpu.push_back((process_cpu_seconds() - cpu) / seconds_since(start));
        cpu = process_cpu_seconds();
        start = Clock::now();
        const double changer_cpu = storm_of_changes(folder, "quiet storm " + std::to_string(i));
        storm_cpu.push_back((process_cpu_seconds() - cpu - changer_cpu) / seconds_since(start));
        if (window.form->launcher().lstFile.count() != rows) return 7;
    }
    const FileListBox& files = window.form->launcher().lstFile;
    int row = kTxt2Html;
    for (int i = 0; i < 3; ++i) {
        const std::uint64_t generation = files.generation();
        const double cpu = process_cpu_seconds();
        const auto start = Clock::now();
        QTimer::singleShot(2000, [&window, row] { window.click(row); });
        const double changer_cpu = storm_of_changes(folder, "chosen storm " + std::to_string(i));
        // And until the list has caught up with the folder.
        if (!run_until([&] { return !files.reading() && files.count() == rows; }, 30)) return 7;
        chosen_cpu.push_back((process_cpu_seconds() - cpu - changer_cpu) / seconds_since(start));
        // Choosing empties the list, then lists the folder: each listing after that is a read again.
        chosen_reads.push_back(static_cast<double>(files.generation() - generation) - 2);
        row = row == kShowTxt ? kTxt2Html : kShowTxt;
    }
    report("blocked_idle", idle.inside);
    report("blocked_in_storm", storm);
    report("blocked_outside_idle", idle.outside);
    report("blocked_outside_in_storm", storm_outside);
    report("cpu_idle", idle_cpu);
    report("cpu_in_storm", storm_cpu);
    report("cpu_in_storm_chosen", chosen_cpu);
    report("reads_again_in_storm_chosen", chosen_reads);
    return 0;
}

long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field)) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// Thirty listings of a million names: the window's memory above what it
// holds before the first, at its peak and once it has settled.
int memory() {
    Window window(1000000);
    const long before = status_kib("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    int row = kShowTxt;
    for (int i = 0; i < 30; ++i) {
        if (!window.choose(row, -1)) return 4;
        row = row == kShowTxt ? kTxt2Html : kShowTxt;
    }
    const auto start = Clock::now();
    run_until([&] { return seconds_since(start) >= 1; });
    std::size_t name_bytes = 0;
    for (int i = 0; i < window.form->launcher().lstFile.count(); ++i)
        name_bytes += window.form->launcher().lstFile.text(i).size();
    report("rss_before_kib", static_cast<double>(before));
    report("rss_peak_kib", static_cast<double>(status_kib("VmHWM:")));
    report("rss_settled_kib", static_cast<double>(status_kib("VmRSS:")));
    report("name_bytes", static_cast<double>(name_bytes));
    return 0;
}

// The moment the driver wrote in the stamp file, on this clock.
double stamp_seconds(const fs::path& stamp) {
    std::ifstream in(stamp);
    long long nanoseconds = 0;
    return in >> nanoseconds ? static_cast<double>(nanoseconds) * 1e-9 : -1;
}

double now_seconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// A pause before each press, as a user makes one, in which the window is
// painted as the user sees it.
void settle() {
    const auto start = Clock::now();
    run_until([&] { return seconds_since(start) >= 0.05; });
}

// From the key press to the moment the driver wrote its stamp.
template <typename Press>
double key_to_driver(const fs::path& stamp, Press press) {
    fs::remove(stamp);
    const double pressed = now_seconds();
    press();
    const auto start = Clock::now();
    double started = -1;
    while ((started = stamp_seconds(stamp)) < 0 && seconds_since(start) < 10)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    return started - pressed;
}

int run(const std::string& drivers) {
    const fs::path stamp = fs::path(drivers) / "stamp";
    ::setenv("DORAVEL_BENCH_STAMP", stamp.c_str(), 1);
    const long size = 1000;
    const long rows = documents(size);
    std::vector<double> doravel, reference;
    {
        Window window(size, drivers);
        auto* run_button = window.form->findChild<QPushButton*>("cmdRun");
        for (int i = 0; i <= 30; ++i) {
            if (!window.choose(kShowTxt, static_cast<int>(rows))) return 4;
            QTest::mouseClick(window.files->viewport(), Qt::LeftButton, {},
                              window.files->visualRect(window.files->model()->index(0, 0)).center());
            settle();
            const double took = key_to_driver(stamp, [&] { QTest::keyClick(run_button, Qt::Key_Space); });
            if (took < 0) return 5;
            if (i > 0) doravel.push_back(took);
            run_until([&] { return !window.form->launcher().lstFile.reading(); });
        }
    }
    {
        // The reference: a Qt button whose click starts the driver, where
        // RUN is in a window of Doravel's size.
        const std::string driver = drivers + "/DORSHOW.BAT";
        QWidget form;
        form.setFixedSize(kClientWidthTwips / 15, kClientHeightTwips / 15);
        QPushButton button(QStringLiteral("RUN"), &form);
        const ControlPlace& place = window_control("cmdRun");
        button.setGeometry(place.left / 15, place.top / 15, place.width / 15, place.height / 15);
        pid_t pid = 0;
        QObject::connect(&button, &QPushButton::clicked, [&] {
            char* argv[] = {const_cast<char*>("DORSHOW.BAT"), const_cast<char*>("SHOW_TXT"),
                            const_cast<char*>("document"), nullptr};
            if (::posix_spawn(&pid, driver.c_str(), nullptr, nullptr, argv, environ) != 0) pid = 0;
        });
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) return 3;
        for (int i = 0; i <= 30; ++i) {
            settle();
            const double took = key_to_driver(stamp, [&] { QTest::keyClick(&button, Qt::Key_Space); });
            if (took < 0 || pid == 0) return 5;
            ::waitpid(pid, nullptr, 0);
            if (i > 0) reference.push_back(took);
        }
    }
    fs::remove(stamp);
    report("run_key_to_driver", doravel);
    report("button_key_to_driver", reference);
    return 0;
}

}  // namespace
}  // namespace doravel::bench

int main(int argc, char** argv) {
    doravel::platform::prepare_process();
    QApplication app(argc, argv);
    doravel::ui::nameApplication();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "lists") return doravel::bench::lists();
    if (mode == "storm") return doravel::bench::storm();
    if (mode == "sets") return doravel::bench::name_sets(argc > 2 ? argv[2] : "", argc > 3 ? std::atol(argv[3]) : 0), 0;
    if (mode == "idle") return doravel::bench::idle(argc > 2 ? std::atoi(argv[2]) : 3);
    if (mode == "memory") return doravel::bench::memory();
    if (mode == "run" && argc > 2) return doravel::bench::run(argv[2]);
    std::fprintf(stderr,
                 "usage: ui_bench lists | storm | sets [SET [SIZE]] | idle [RUNS] | memory | run DRIVER_FOLDER\n");
    return 2;
}
