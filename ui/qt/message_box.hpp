#pragma once

#include <optional>
#include <vector>

#include <QMessageBox>
#include <QString>

namespace doravel::ui {

// The launcher's standard message box: one OK button, no icon, a caption,
// application-modal. Tests preset an answer, and then no box is shown; the
// caption and text asked for are recorded instead.
class MessageBox {
public:
    static void show(QWidget* parent, const QString& caption, const QString& text);

    struct Asked {
        QString caption;
        QString text;
    };
    static void setPresetAnswer(std::optional<QMessageBox::StandardButton> answer);
    static std::vector<Asked> takeAsked();

private:
    static std::optional<QMessageBox::StandardButton> preset_;
    static std::vector<Asked> asked_;
};

}  // namespace doravel::ui
