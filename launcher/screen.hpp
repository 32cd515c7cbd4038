#pragma once

#include <functional>
#include <string>
#include <vector>

namespace doravel {

// What the launcher shows on screen; the window implements it.
class Screen {
public:
    virtual ~Screen() = default;
    // A message box with one OK button and no icon, that blocks until closed.
    virtual void show_message(const std::string& caption, const std::string& text) = 0;
    // Shows the default topic of a help file, named as the working folder
    // sees it; does not wait for the viewer to close.
    virtual void show_help(const std::string& help_file) = 0;
    // Runs `task` on the window's thread once the event at hand is done,
    // then shows the lists as `task` left them. Callable from any thread
    // while the screen exists; a task still waiting when it goes is dropped.
    virtual void post(std::function<void()> task) = 0;
    // A window is about to be opened by `program` to run `command_line`:
    // the variables ("NAME=value") for its environment that let it take the
    // focus and the desktop show that it is starting. None by default.
    virtual std::vector<std::string> begin_launch(const std::string& /*program*/, const std::string& /*command_line*/) {
        return {};
    }
    // The launch that `begin_launch` gave `launch_ids` did not start after
    // all; other launches stay as they are.
    virtual void launch_failed(const std::vector<std::string>& /*launch_ids*/) {}
};

}  // namespace doravel
