#include "ui/qt/announcer.hpp"

#include <QAccessibleWidget>
#include <QTimer>

namespace doravel::ui {
namespace {

QAccessibleInterface* accessibleAnnouncer(const QString&, QObject* object) {
    auto* announcer = dynamic_cast<Announcer*>(object);
    return announcer != nullptr ? new QAccessibleWidget(announcer, QAccessible::Notification) : nullptr;
}

}  // namespace

Announcer::Announcer(QWidget* parent) : QWidget(parent), withdraw_(new QTimer(this)) {
    static const bool known = (QAccessible::installFactory(accessibleAnnouncer), true);
    (void)known;
    setObjectName("announcer");
    setFixedSize(0, 0);
    setFocusPolicy(Qt::NoFocus);
    hide();
    withdraw_->setSingleShot(true);
    withdraw_->setInterval(5000);
    connect(withdraw_, &QTimer::timeout, this, [this] {
        hide();
        setAccessibleName({});
    });
}

// A reader speaks a notification as it comes to be shown.
void Announcer::announce(const QString& text) {
    hide();
    setAccessibleName(text);
    show();
    withdraw_->start();
}

}  // namespace doravel::ui
