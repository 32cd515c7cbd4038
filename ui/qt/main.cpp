#include <QApplication>

#include "platform/platform.hpp"
#include "ui/qt/application.hpp"
#include "ui/qt/frm_main.hpp"

int main(int argc, char** argv) {
    doravel::platform::prepare_process();
    QApplication app(argc, argv);
    doravel::ui::nameApplication();
    doravel::ui::frmMain window;
    window.show();
    return QApplication::exec();
}
