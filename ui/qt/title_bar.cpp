#include "ui/qt/title_bar.hpp"

#include <qpa/qplatformnativeinterface.h>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include <cmath>
#include <cstring>

#include <wayland-client.h>

namespace doravel::ui {
namespace {

// Whether the compositor has a global of this name, asked on a queue of
// Doravel's own, so that the question dispatches nothing of Qt's.
bool compositorOffers(wl_display* display, const char* interface) {
    struct Look {
        const char* interface;
        bool found;
    } look{interface, false};
    wl_event_queue* queue = wl_display_create_queue(display);
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
    wl_registry* registry = wl_display_get_registry(wrapped);
    static const wl_registry_listener listener{
        [](void* data, wl_registry*, std::uint32_t, const char* name, std::uint32_t) {
            auto* look = static_cast<Look*>(data);
            if (std::strcmp(name, look->interface) == 0) look->found = true;
        },
        [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(registry, &listener, &look);
    const bool answered = wl_display_roundtrip_queue(display, queue) >= 0;
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapped);
    wl_event_queue_destroy(queue);
    // Unanswered, the desktop is left to decorate as Qt would have it.
    return !answered || look.found;
}

// Minimize's bar or close's cross, drawn in the bar's text colour, so that
// they follow the palette and the text size.
class TitleButton : public QAbstractButton {
public:
    enum class Kind { minimize, close };
    TitleButton(Kind kind, const QString& name, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
        setObjectName(kind == Kind::minimize ? "titleMinimize" : "titleClose");
        setAccessibleName(name);
        setToolTip(name);
        // As a desktop's own title bar: clicked, never a stop in the tab order.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& colours = palette();
        QColor ink = colours.color(QPalette::WindowText);
        if (isDown() || underMouse()) {
            painter.fillRect(rect(), colours.color(QPalette::Highlight));
            ink = colours.color(QPalette::HighlightedText);
        }
        const qreal side = std::round(height() * 0.34);
        const QRectF glyph(QPointF((width() - side) / 2.0, (height() - side) / 2.0), QSizeF(side, side));
        QPen pen(ink, std::max(1.0, std::round(height() / 14.0)));
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        if (kind_ == Kind::minimize) {
            painter.drawLine(glyph.bottomLeft(), glyph.bottomRight());
        } else {
            painter.drawLine(glyph.topLeft(), glyph.bottomRight());
            painter.drawLine(glyph.topRight(), glyph.bottomLeft());
        }
    }

private:
    Kind kind_;
};

}  // namespace

bool desktopDrawsTitleBars() {
    if (QGuiApplication::platformName() != QLatin1String("wayland")) return true;
    auto* native = QGuiApplication::platformNativeInterface();
    if (native == nullptr) return true;
    auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    if (display == nullptr) return true;
    static const bool offered = compositorOffers(display, "zxdg_decoration_manager_v1");
    return offered;
}

TitleBar::TitleBar(QWidget* window) : QWidget(window) {
    setObjectName("titleBar");
    setAttribute(Qt::WA_OpaquePaintEvent);
    title_ = new QLabel(this);
    title_->setObjectName("titleText");
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    minimize_ = new TitleButton(TitleButton::Kind::minimize, QApplication::translate("TitleBar", "Minimize"), this);
    close_ = new TitleButton(TitleButton::Kind::close, QApplication::translate("TitleBar", "Close"), this);
    connect(minimize_, &QAbstractButton::clicked, window, &QWidget::showMinimized);
    connect(close_, &QAbstractButton::clicked, window, &QWidget::close);
    window->installEventFilter(this);
    fit();
}

// The desktop's own font, so that the bar grows with the desktop's text.
void TitleBar::fit() {
    QFont font = QApplication::font();
    font.setBold(true);
    title_->setFont(font);
    title_->setText(parentWidget()->windowTitle());
    const int height = QFontMetrics(font).height() * 7 / 4;
    const int width = parentWidget()->width();
    setGeometry(0, 0, width, height);
    close_->setGeometry(width - height, 0, height, height);
    minimize_->setGeometry(width - 2 * height, 0, height, height);
    // Centred on the whole bar, as wide as the buttons leave on both sides.
    title_->setGeometry(2 * height, 0, std::max(0, width - 4 * height), height);
}

bool TitleBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::Resize))
        fit();
    return QWidget::eventFilter(watched, event);
}

void TitleBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ApplicationFontChange) fit();
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

// A press on the bar, away from its buttons, moves the window with the
// pointer as the compositor has it.
void TitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && window()->windowHandle() != nullptr) {
        window()->windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// The window's background, a shade towards its text, and a line below.
void TitleBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    const QColor back = colours.color(QPalette::Window), ink = colours.color(QPalette::WindowText);
    const auto mix = [&](double towards_ink) {
        return QColor::fromRgbF(static_cast<float>(back.redF() + (ink.redF() - back.redF()) * towards_ink),
                                static_cast<float>(back.greenF() + (ink.greenF() - back.greenF()) * towards_ink),
                                static_cast<float>(back.blueF() + (ink.blueF() - back.blueF()) * towards_ink));
    };
    painter.fillRect(rect(), mix(0.08));
    painter.fillRect(QRect(0, height() - 1, width(), 1), mix(0.35));
}

}  // namespace doravel::ui
