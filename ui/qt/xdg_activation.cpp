#include "ui/qt/xdg_activation.hpp"

#include <poll.h>

#include <qpa/qplatformnativeinterface.h>
#include <QGuiApplication>
#include <QWindow>

#include <cerrno>
#include <cstring>

#include <wayland-client.h>

#include "xdg-activation-v1-client-protocol.h"

namespace doravel::ui {

// The compositor is spoken to on a queue of Doravel's own, beside Qt's, so
// that waiting for a token dispatches nothing of Qt's.
struct XdgActivation::State {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    wl_display* wrapped = nullptr;  // the display, its events on `queue`
    wl_registry* registry = nullptr;
    xdg_activation_v1* activation = nullptr;
    bool looked = false;  // the compositor's globals have been listed

    ~State() {
        if (activation != nullptr) xdg_activation_v1_destroy(activation);
        if (registry != nullptr) wl_registry_destroy(registry);
        if (wrapped != nullptr) wl_proxy_wrapper_destroy(wrapped);
        if (queue != nullptr) wl_event_queue_destroy(queue);
    }

    using Clock = std::chrono::steady_clock;

    // Dispatches this queue's events until `done` holds or the deadline
    // passes; false when it passed, or the connection failed.
    template <typename Done>
    bool dispatch_until(Done done, Clock::time_point deadline) {
        while (!done()) {
            while (wl_display_prepare_read_queue(display, queue) != 0)
                if (wl_display_dispatch_queue_pending(display, queue) < 0) return false;
            if (done()) {
                wl_display_cancel_read(display);
                break;
            }
            wl_display_flush(display);
            pollfd fd{wl_display_get_fd(display), POLLIN, 0};
            int ready = 0;
            do {  // a signal, such as an ended terminal's, is no reason to stop
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
                ready = left > 0 ? ::poll(&fd, 1, static_cast<int>(left)) : 0;
            } while (ready < 0 && errno == EINTR);
            if (ready <= 0) {
                wl_display_cancel_read(display);
                return false;
            }
            if (wl_display_read_events(display) < 0 || wl_display_dispatch_queue_pending(display, queue) < 0)
                return false;
        }
        return true;
    }

    // Lists the compositor's globals, once, binding its activation.
    void look(Clock::time_point deadline) {
        if (looked) return;
        bool listed = false;
        static const wl_callback_listener synced{[](void* data, wl_callback* callback, std::uint32_t) {
            *static_cast<bool*>(data) = true;
            wl_callback_destroy(callback);
        }};
        wl_callback* sync = wl_display_sync(wrapped);
        wl_callback_add_listener(sync, &synced, &listed);
        looked = dispatch_until([&] { return listed; }, deadline);
        // A compositor that never answered cannot write to `listed` later.
        if (!looked) wl_callback_destroy(sync);
    }
};

namespace {

const wl_registry_listener kRegistryListener{
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
        auto* activation = static_cast<xdg_activation_v1**>(data);
        if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0 && *activation == nullptr)
            *activation =
                static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    },
    [](void*, wl_registry*, std::uint32_t) {}};

}  // namespace

XdgActivation::XdgActivation() {
    if (QGuiApplication::platformName() != QLatin1String("wayland")) return;
    auto* native = QGuiApplication::platformNativeInterface();
    auto* display =
        native != nullptr ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
    if (display == nullptr) return;
    state_ = std::make_unique<State>();
    state_->display = display;
    state_->queue = wl_display_create_queue(display);
    state_->wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(state_->wrapped), state_->queue);
    state_->registry = wl_display_get_registry(state_->wrapped);
    wl_registry_add_listener(state_->registry, &kRegistryListener, &state_->activation);
    wl_display_flush(display);
}

XdgActivation::~XdgActivation() = default;

std::optional<std::string> XdgActivation::request_token(QWindow* window, std::chrono::milliseconds limit) {
    if (state_ == nullptr || window == nullptr) return std::nullopt;
    const auto deadline = State::Clock::now() + limit;
    state_->look(deadline);
    auto* native = QGuiApplication::platformNativeInterface();
    auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window));
    if (state_->activation == nullptr || surface == nullptr) return std::nullopt;

    xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(state_->activation);
    std::optional<std::string> token;
    static const xdg_activation_token_v1_listener listener{[](void* data, xdg_activation_token_v1*, const char* given) {
        *static_cast<std::optional<std::string>*>(data) = given;
    }};
    xdg_activation_token_v1_add_listener(request, &listener, &token);
    // The press that asked for the start, as Qt last saw one.
    auto* seat = static_cast<wl_seat*>(native->nativeResourceForIntegration("wl_seat"));
    const auto serial =
        static_cast<std::uint32_t>(reinterpret_cast<quintptr>(native->nativeResourceForIntegration("serial")));
    if (seat != nullptr && serial != 0) xdg_activation_token_v1_set_serial(request, serial, seat);
    xdg_activation_token_v1_set_surface(request, surface);
    xdg_activation_token_v1_commit(request);
    state_->dispatch_until([&] { return token.has_value(); }, deadline);
    // Destroyed unanswered, the request's late answer is never dispatched.
    xdg_activation_token_v1_destroy(request);
    return token;
}

}  // namespace doravel::ui
