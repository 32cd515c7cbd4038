#include "ui/qt/message_box.hpp"

#include <QShowEvent>

#include "ui/qt/modal_dialog.hpp"

namespace doravel::ui {
namespace {

// Over the middle of its window, whatever the desktop would do with it.
class CentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
        if (owner == nullptr || !owner->isVisible()) return;
        QRect frame = frameGeometry();
        frame.moveCenter(owner->frameGeometry().center());
        move(frame.topLeft());
    }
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
