#include <QApplication>

#include "ui/frm_main.hpp"

#ifdef DORAVEL_QUIT_WHEN_PAINTED
#include "quit_when_painted.hpp"  // the start-up benchmark's build only
#endif

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Doravel"));
    QApplication::setApplicationVersion(QStringLiteral("1.1"));
#ifdef DORAVEL_APP_ID
    QGuiApplication::setDesktopFileName(QStringLiteral(DORAVEL_APP_ID));
#endif
    doravel::ui::frmMain window;
#ifdef DORAVEL_QUIT_WHEN_PAINTED
    QuitWhenPainted quit(&window);
#endif
    window.show();
    return QApplication::exec();
}
