// The program as it starts, ending once its window has been painted.
#include <QApplication>

#include "platform/platform.hpp"
#include "quit_when_painted.hpp"
#include "ui/qt/application.hpp"
#include "ui/qt/frm_main.hpp"

int main(int argc, char** argv) {
    doravel::platform::prepare_process();
    QApplication app(argc, argv);
    doravel::ui::nameApplication();
    doravel::ui::frmMain window;
    QuitWhenPainted quit(&window);
    window.show();
    return QApplication::exec();
}
