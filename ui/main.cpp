#include <QApplication>

#include "ui/frm_main.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Doravel"));
    QApplication::setApplicationVersion(QStringLiteral("1.1"));
    doravel::ui::frmMain window;
    window.show();
    return QApplication::exec();
}
