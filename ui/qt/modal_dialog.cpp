#include "ui/qt/modal_dialog.hpp"

#include <qpa/qplatformnativeinterface.h>
#include <QGuiApplication>
#include <QVariant>
#include <QWindow>

#include <cstring>

#include <wayland-client.h>

#include "gtk-shell-dialog-client-protocol.h"

namespace doravel::ui {
namespace {

// The compositor's gtk_shell1, if it has one, looked for once on a queue of
// Doravel's own, so that the look dispatches nothing of Qt's.
gtk_shell1* gtkShell(wl_display* display) {
    static gtk_shell1* const shell = [display] {
        gtk_shell1* found = nullptr;
        wl_event_queue* queue = wl_display_create_queue(display);
        auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
        wl_registry* registry = wl_display_get_registry(wrapped);
        static const wl_registry_listener listener{
            [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
                auto* shell = static_cast<gtk_shell1**>(data);
                if (std::strcmp(interface, gtk_shell1_interface.name) == 0 && *shell == nullptr)
                    *shell = static_cast<gtk_shell1*>(wl_registry_bind(registry, name, &gtk_shell1_interface, 1));
            },
            [](void*, wl_registry*, std::uint32_t) {}};
        wl_registry_add_listener(registry, &listener, &found);
        const bool answered = wl_display_roundtrip_queue(display, queue) >= 0;
        wl_registry_destroy(registry);
        wl_proxy_wrapper_destroy(wrapped);
        // Later events of the shell, which this program does not read, go
        // to Qt's queue, where no one listens for them.
        if (found != nullptr) wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(found), nullptr);
        wl_event_queue_destroy(queue);
        return answered ? found : nullptr;
    }();
    return shell;
}

}  // namespace

void markAsModalDialog(QWindow* dialog) {
    if (dialog == nullptr || QGuiApplication::platformName() != QLatin1String("wayland")) return;
    // A surface has one gtk_surface1 at most.
    if (dialog->property("doravel-modal-dialog").toBool()) return;
    auto* native = QGuiApplication::platformNativeInterface();
    if (native == nullptr) return;
    auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", dialog));
    if (display == nullptr || surface == nullptr) return;
    gtk_shell1* shell = gtkShell(display);
    if (shell == nullptr) return;
    gtk_surface1* marked = gtk_shell1_get_gtk_surface(shell, surface);
    gtk_surface1_set_modal(marked);
    // The compositor keeps the mark with the surface; what it says of the
    // surface later is not read here.
    gtk_surface1_destroy(marked);
    wl_display_flush(display);
    dialog->setProperty("doravel-modal-dialog", true);
}

}  // namespace doravel::ui
