#include <QApplication>

#include "platform/platform.hpp"
#include "ui/qt/application.hpp"
#include "ui/qt/frm_main.hpp"

int main(int argc, char** argv) {
    doravel::platform::prepare_process();
    doravel::platform::sweep_leftovers();
    QApplication app(argc, argv);
    doravel::ui::nameApplication();
    doravel::ui::frmMain window;
    window.show();
    const int status = QApplication::exec();
    doravel::platform::sweep_leftovers();
    return status;
}
