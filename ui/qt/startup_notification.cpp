#include "ui/qt/startup_notification.hpp"

#include <unistd.h>

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace doravel::ui {
namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return found;
}

std::string host_name() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

}  // namespace

std::string startup_message_value(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

StartupNotifier::StartupNotifier() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) return;
    auto* connection = x11->connection();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (screens.rem == 0) return;
    connection_ = connection;
    root_ = screens.data->root;
    begin_atom_ = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    more_atom_ = atom(connection, "_NET_STARTUP_INFO");
    // The messages come from a window of their own that nobody sees.
    sender_ = xcb_generate_id(connection);
    const std::uint32_t override_redirect = 1;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, sender_, root_, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &override_redirect);
}

StartupNotifier::~StartupNotifier() {
    if (connection_ != nullptr) {
        xcb_destroy_window(static_cast<xcb_connection_t*>(connection_), sender_);
        xcb_flush(static_cast<xcb_connection_t*>(connection_));
    }
}

std::vector<std::string> StartupNotifier::begin(const std::string& program, const std::string& name) {
    if (connection_ == nullptr) return {};
    // Unique on this machine; the time lets the window manager weigh the
    // new window against what the user did since.
    std::string id = "doravel-" + std::to_string(::getpid()) + "-" + host_name() + "-" + std::to_string(++launches_);
    if (user_time_ != 0) id += "_TIME" + std::to_string(static_cast<std::uint32_t>(user_time_));
    const std::string bin = program.substr(program.rfind('/') + 1);
    send("new: ID=" + startup_message_value(id) + " NAME=" + startup_message_value(name) +
         " SCREEN=" + std::to_string(screen_) + " BIN=" + startup_message_value(bin) +
         " DESCRIPTION=" + startup_message_value("Starting " + name));
    return {"DESKTOP_STARTUP_ID=" + id};
}

void StartupNotifier::cancel(const std::string& id) {
    if (connection_ == nullptr || id.empty()) return;
    send("remove: ID=" + startup_message_value(id));
}

// In pieces of 20 bytes, the first marked as the beginning, the last
// holding the closing NUL.
void StartupNotifier::send(const std::string& message) {
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    const std::size_t size = message.size() + 1;
    for (std::size_t at = 0; at < size; at += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = sender_;
        event.type = at == 0 ? begin_atom_ : more_atom_;
        std::memcpy(event.data.data8, message.c_str() + at, std::min<std::size_t>(20, size - at));
        xcb_send_event(connection, 0, root_, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&event));
    }
    xcb_flush(connection);
}

}  // namespace doravel::ui
