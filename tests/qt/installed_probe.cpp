// Loaded into the installed program with LD_PRELOAD, so that a test can drive
// the real thing, unchanged: once the window is up it presses Help, reports
// the window's caption and the help topic's title, and ends the program.
#include <cstdio>

#include <QApplication>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

namespace {

void report() {
    QWidget* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("frmMain") && widget->isVisible()) window = widget;
    if (window == nullptr) {
        std::printf("window: none\n");
        QCoreApplication::exit(3);
        return;
    }
    std::printf("window: %s\n", qPrintable(window->windowTitle()));
    if (auto* help = window->findChild<QPushButton*>(QStringLiteral("HH_DISPLAY"))) help->click();
    const auto* browser = window->findChild<QTextBrowser*>(QStringLiteral("helpBrowser"));
    std::printf("help: %s\n", browser != nullptr ? qPrintable(browser->documentTitle()) : "none");
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

void schedule() { QTimer::singleShot(0, report); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(schedule)
