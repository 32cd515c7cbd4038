// Launch feedback on an X11 desktop: a startup ID for each terminal window
// Doravel opens, announced to the desktop with the "new:" message, so that
// the terminal's window may take the focus and the desktop can show that it
// is starting. Elsewhere it does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace doravel::ui {

class StartupNotifier {
public:
    StartupNotifier();
    ~StartupNotifier();
    StartupNotifier(const StartupNotifier&) = delete;
    StartupNotifier& operator=(const StartupNotifier&) = delete;

    // The X server time of the user's last key press or click.
    void set_user_time(std::uint64_t time) { user_time_ = time; }
    // Announces a launch of `program` for `name`: the variables to give it.
    std::vector<std::string> begin(const std::string& program, const std::string& name);
    // The launch given startup ID `id` did not start after all: the desktop
    // is told.
    void cancel(const std::string& id);

private:
    void send(const std::string& message);

    void* connection_ = nullptr;  // the application's own, on X11
    std::uint32_t root_ = 0;
    int screen_ = 0;
    std::uint32_t sender_ = 0;
    std::uint32_t begin_atom_ = 0;
    std::uint32_t more_atom_ = 0;
    std::uint64_t user_time_ = 0;
    unsigned launches_ = 0;
};

// `text` as a value of a startup-notification message: quoted, with
// backslashes and quotes escaped.
std::string startup_message_value(const std::string& text);

}  // namespace doravel::ui
