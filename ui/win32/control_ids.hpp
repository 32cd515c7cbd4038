// The identifiers of the window's controls, taken from the window's table:
// each control has the one of its place there, so that no list of them has
// to agree with the table by hand.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string_view>

#include "ui/window_layout.hpp"

namespace doravel::win32 {

inline constexpr int kFirstControlId = 101;

// The identifier of the table's control named `name`; another name does not
// compile where the identifier is a constant, and aborts where it is not.
constexpr int control_id(std::string_view name) {
    for (std::size_t i = 0; i < kWindowControls.size(); ++i)
        if (kWindowControls[i].name == name) return kFirstControlId + static_cast<int>(i);
    std::abort();
}

}  // namespace doravel::win32

inline constexpr int IDC_LABEL1 = doravel::win32::control_id("Label1");
inline constexpr int IDC_LABEL2 = doravel::win32::control_id("Label2");
inline constexpr int IDC_LABEL3 = doravel::win32::control_id("Label3");
inline constexpr int IDC_HH_DISPLAY = doravel::win32::control_id("HH_DISPLAY");
inline constexpr int IDC_LSTACTION = doravel::win32::control_id("lstAction");
inline constexpr int IDC_LSTFILE = doravel::win32::control_id("lstFile");
inline constexpr int IDC_CMDRUN = doravel::win32::control_id("cmdRun");
inline constexpr int IDC_CMDDELETE = doravel::win32::control_id("cmdDelete");
// Not in the table: the notice that stands on the document list.
inline constexpr int IDC_LSTFILE_NOTICE =
    doravel::win32::kFirstControlId + static_cast<int>(doravel::kWindowControls.size());
