#include "ui/qt/application.hpp"

#include <QApplication>

namespace doravel::ui {

void nameApplication() {
    QApplication::setApplicationName(QStringLiteral("Doravel"));
    QApplication::setApplicationVersion(QStringLiteral("1.1"));
    QGuiApplication::setDesktopFileName(QStringLiteral(DORAVEL_APP_ID));
}

}  // namespace doravel::ui
