#include "ui/qt/message_box.hpp"

#include <QShowEvent>

#include "ui/qt/modal_dialog.hpp"

namespace doravel::ui {
namespace {

// Over the middle of its window, whatever the desktop would do with it,
// and moved with the window's middle while it is open: a box opened as the
// window appears may be placed before the desktop has said where it put
// the window.
class CentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        QWidget* window = owner();
        if (window == nullptr) return;
        QRect frame = frameGeometry();
        frame.moveCenter(window->frameGeometry().center());
        move(frame.topLeft());
        ownerMiddle_ = window->frameGeometry().center();
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool changed = event->type() == QEvent::Move || event->type() == QEvent::Resize;
        if (changed && watched == owner() && isVisible()) {
            const QPoint middle = owner()->frameGeometry().center();
            if (middle != ownerMiddle_) move(pos() + middle - ownerMiddle_);
            ownerMiddle_ = middle;
        }
        return QMessageBox::eventFilter(watched, event);
    }

private:
    QWidget* owner() const {
        QWidget* window = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
        return window != nullptr && window->isVisible() ? window : nullptr;
    }

    QPoint ownerMiddle_;
};

}  // namespace

bool MessageBox::recording_ = false;
std::vector<MessageBox::Asked> MessageBox::asked_;

void MessageBox::show(QWidget* parent, const QString& caption, const QString& text) {
    if (recording_) {
        asked_.push_back({caption, text});
        return;
    }
    CentredBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    // On Wayland the desktop places it: GNOME's over its window, once told
    // that it is a modal dialog, before its first frame.
    box.show();
    markAsModalDialog(box.windowHandle());
    box.exec();
}

void MessageBox::recordInsteadOfShowing(bool on) { recording_ = on; }

std::vector<MessageBox::Asked> MessageBox::takeAsked() { return std::exchange(asked_, {}); }

}  // namespace doravel::ui
