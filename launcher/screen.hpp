#pragma once

#include <functional>
#include <string>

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
};

}  // namespace doravel
