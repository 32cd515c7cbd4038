// Ends the program once the window has been painted for the first time.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QWidget>

class QuitWhenPainted : public QObject {
public:
    explicit QuitWhenPainted(QWidget* window) : QObject(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !quitting_) {
            quitting_ = true;
            QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool quitting_ = false;
};
