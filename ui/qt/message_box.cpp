#include "ui/qt/message_box.hpp"

namespace doravel::ui {

std::optional<QMessageBox::StandardButton> MessageBox::preset_;
std::vector<MessageBox::Asked> MessageBox::asked_;

void MessageBox::show(QWidget* parent, const QString& caption, const QString& text) {
    if (preset_) {
        asked_.push_back({caption, text});
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void MessageBox::setPresetAnswer(std::optional<QMessageBox::StandardButton> answer) { preset_ = answer; }

std::vector<MessageBox::Asked> MessageBox::takeAsked() { return std::exchange(asked_, {}); }

}  // namespace doravel::ui
