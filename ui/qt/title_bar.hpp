// The window's own title bar, for Wayland desktops that draw none (GNOME,
// weston): its title, minimize and close, and moving by a drag. Qt's own
// bar there offers maximizing whatever the window's size, so the window
// goes without it.
#pragma once

#include <QAbstractButton>
#include <QWidget>

class QLabel;

namespace doravel::ui {

// Whether the desktop draws the window's title bar: everywhere but on a
// Wayland compositor without xdg-decoration's manager.
bool desktopDrawsTitleBars();

class TitleBar : public QWidget {
public:
    // Laid over the top of `window`, as wide as it.
    explicit TitleBar(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();
    QLabel* title_;
    QAbstractButton* minimize_;
    QAbstractButton* close_;
};

}  // namespace doravel::ui
