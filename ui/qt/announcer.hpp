// Says something to a screen reader that no control's focus would: a
// notification, shown for a moment without taking any room on screen.
#pragma once

#include <QWidget>

class QTimer;

namespace doravel::ui {

class Announcer : public QWidget {
public:
    explicit Announcer(QWidget* parent);

    void announce(const QString& text);
    // What was said last, while it is shown.
    QString said() const { return accessibleName(); }

private:
    QTimer* withdraw_;
};

}  // namespace doravel::ui
