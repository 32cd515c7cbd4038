#include "ui/qt/message_box.hpp"

#include <QShowEvent>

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
    box.exec();
}

void MessageBox::recordInsteadOfShowing(bool on) { recording_ = on; }

std::vector<MessageBox::Asked> MessageBox::takeAsked() { return std::exchange(asked_, {}); }

}  // namespace doravel::ui
