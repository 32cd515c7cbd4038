// The main window as it was drawn, for every front end: each control's name,
// kind, caption and place in twips, in tab order (a label just before the
// list it names, so that a screen reader names the list after it), the
// size of the window's inside, and how long a window waits to be painted.
#pragma once

#include <array>
#include <cstdlib>
#include <string_view>

namespace doravel {

enum class ControlKind { label, list, button };

struct ControlPlace {
    std::string_view name;
    ControlKind kind;
    std::string_view caption;
    int left, top, width, height;  // twips
};

inline constexpr int kClientWidthTwips = 5325;
inline constexpr int kClientHeightTwips = 4770;

// A window not painted this long after it is made counts as shown all the
// same: its working folder is read, and its focus set, without waiting more.
inline constexpr int kShownAfterMilliseconds = 200;

inline constexpr std::array<ControlPlace, 8> kWindowControls{{
    {"Label3", ControlKind::label, "FILE", 3120, 240, 495, 255},
    {"lstFile", ControlKind::list, "", 2400, 600, 2415, 3405},
    {"Label1", ControlKind::label, "ACTION", 960, 240, 615, 255},
    {"lstAction", ControlKind::list, "", 480, 600, 1695, 3375},
    {"cmdRun", ControlKind::button, "RUN", 840, 4200, 975, 255},
    {"Label2", ControlKind::label, "ON", 2160, 240, 375, 255},
    {"cmdDelete", ControlKind::button, "Delete Table of Contents", 2520, 4200, 2175, 255},
    {"HH_DISPLAY", ControlKind::button, "Help", 4200, 120, 615, 375},
}};

// The control named `name`, which must be one of the table's: another name
// does not compile where the lookup is a constant, and aborts where it is not.
constexpr const ControlPlace& window_control(std::string_view name) {
    for (const ControlPlace& control : kWindowControls)
        if (control.name == name) return control;
    std::abort();
}

}  // namespace doravel
