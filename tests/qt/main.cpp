// The window tests run on the offscreen platform, no display needed, but for
// those that on_xvfb.sh and on_sway.sh run on a display of their own.
//
// Started as "ui_tests --activation-probe FILE" the binary is instead a
// window that another program started: it shows itself as app
// "doravel-probe", asks once the compositor shows it to be activated, as Qt
// does with the XDG_ACTIVATION_TOKEN it was given, and writes FILE a moment
// later.
//
// Started under the name doravel-help-reader, it is a reader that hangs: it
// ignores its alarm, writes its pid into reader.pid beside the help file it
// was given, and sleeps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QRasterWindow>
#include <QTimer>

#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

#include "posix_support.hpp"
#include "sway_tree.hpp"

namespace {

int activation_probe_main(int argc, char** argv) {
    QGuiApplication::setDesktopFileName("doravel-probe");
    QGuiApplication app(argc, argv);
    QRasterWindow window;
    window.resize(120, 80);
    window.show();
    const QString shown = QString::fromLocal8Bit(argv[2]);
    QTimer look;
    look.setInterval(50);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!doravel::test::sway_window_of(QCoreApplication::applicationPid())) return;
        look.stop();
        window.requestActivate();
        QTimer::singleShot(500, [&] {
            QFile file(shown);
            if (!file.open(QIODevice::WriteOnly)) QGuiApplication::exit(1);
        });
    });
    look.start();
    QTimer::singleShot(60'000, [] { QGuiApplication::exit(0); });  // never left behind
    return app.exec();
}

int hanging_reader_main(const char* help_file) {
    std::signal(SIGALRM, SIG_IGN);
    const std::string file = help_file;
    std::ofstream(file.substr(0, file.rfind('/') + 1) + "reader.pid") << ::getpid();
    ::sleep(60);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* slash = std::strrchr(argv[0], '/');
    if (argc == 2 && std::strcmp(slash != nullptr ? slash + 1 : argv[0], "doravel-help-reader") == 0)
        return hanging_reader_main(argv[1]);
    if (argc == 3 && std::strcmp(argv[1], "--activation-probe") == 0) return activation_probe_main(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "C");                        // the document order's root collation, whatever the machine's
    qputenv("DORAVEL_TERMINAL", "none");           // no terminal window for the tests' drivers
    doravel::test::keep_mounts_to_this_process();  // while this is the only thread
    const doravel::test::TemporaryHome home;       // before Qt reads it
    QApplication app(argc, argv);
    if (const std::optional<int> status = doravel::test::run_child_helper(argc, argv)) return *status;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
