// The window's figures on a real X server: choosing an action until its
// document list is painted, in turn with sorted `ls` of the folder; filling
// the list once its layout has run; how long the window's thread is ever
// blocked; memory over many listings; and RUN from the key press to the
// driver's first instruction beside a bare Qt button that starts the same
// driver.
//
// usage: ui_bench lists | memory | run DRIVER_FOLDER
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "launcher/window_layout.hpp"
#include "platform/platform.hpp"
#include "samples.hpp"
#include "ui/qt/application.hpp"
#include "ui/qt/controls.hpp"
#include "ui/qt/entry_model.hpp"
#include "ui/qt/frm_main.hpp"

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

struct Window {
    explicit Window(long size, std::string own_folder = {}) {
        ::setenv("WINEPREFIX", prefix(size).c_str(), 1);
        form = own_folder.empty() ? new ui::frmMain : new ui::frmMain(std::move(own_folder), nullptr);
        form->show();
        if (!QTest::qWaitForWindowExposed(form)) std::exit(3);
        actions = form->findChild<QListView*>("lstAction");
        files = form->findChild<QListView*>("lstFile");
        paints = new Paints(files->viewport());
        run_until([&] { return !form->launcher().lstFile.reading(); });
    }
    ~Window() { delete form; }

    // Clicks an action and runs until its list is read and painted with
    // `rows` names, or with any once read when `rows` is negative.
    bool choose(int row, int rows) {
        paints->ready = [this, rows] {
            const int shown = files->model()->rowCount();
            return !form->launcher().lstFile.reading() && (rows < 0 ? shown > 0 : shown == rows);
        };
        const int before = paints->ready_count;
        QTest::mouseClick(actions->viewport(), Qt::LeftButton, {},
                          actions->visualRect(actions->model()->index(row, 0)).center());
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

long documents(long size) {
    return static_cast<long>(read_listing(txt_folder(size), txt_folder(size), "*.txt").entries.size());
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

    // A folder of a million names that changes every 0.4 s, against the
    // same window with nothing to do.
    const long size = 1000000;
    const long rows = documents(size);
    Window window(size);
    if (!window.choose(kShowTxt, static_cast<int>(rows))) return 4;
    const auto for_a_while = [](double seconds) {
        const auto start = Clock::now();
        run_until([&] { return seconds_since(start) >= seconds; });
    };
    std::vector<double> idle, changing;
    for (int i = 0; i < 3; ++i) {
        Lateness lateness;
        for_a_while(4);
        idle.push_back(lateness.stop());
    }
    const fs::path folder = txt_folder(size);
    for (int i = 0; i < 3; ++i) {
        Lateness lateness;
        std::atomic<bool> stop{false};
        std::thread changer([&] {
            for (int n = 0; !stop; ++n) {
                std::ofstream(folder / ("changing " + std::to_string(i) + "-" + std::to_string(n) + ".txt"));
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
            }
        });
        for_a_while(4);
        stop = true;
        changer.join();
        changing.push_back(lateness.stop());
    }
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("changing ")) fs::remove(entry.path());
    report("blocked_idle", idle);
    report("blocked_while_changing", changing);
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
    if (mode == "memory") return doravel::bench::memory();
    if (mode == "run" && argc > 2) return doravel::bench::run(argv[2]);
    std::fprintf(stderr, "usage: ui_bench lists | memory | run DRIVER_FOLDER\n");
    return 2;
}
