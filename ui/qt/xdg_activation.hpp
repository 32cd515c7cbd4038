// Activation tokens on a Wayland desktop: one for each terminal Doravel
// opens, asked of the compositor for the user's last click or key press in
// the window, so that the terminal may take the focus. Elsewhere, or where
// the compositor offers no activation, it does nothing.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

class QWindow;

namespace doravel::ui {

class XdgActivation {
public:
    // For the windows of this application; on another platform, inert.
    XdgActivation();
    ~XdgActivation();
    XdgActivation(const XdgActivation&) = delete;
    XdgActivation& operator=(const XdgActivation&) = delete;

    // Whether Doravel runs on Wayland, and so asks for tokens.
    bool active() const { return state_ != nullptr; }
    // A token for a program started from `window`, or nothing when the
    // compositor gave none within `limit`.
    std::optional<std::string> request_token(QWindow* window, std::chrono::milliseconds limit);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace doravel::ui
