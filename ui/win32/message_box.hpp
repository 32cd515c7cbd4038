// The launcher's standard message box: one OK button, no icon, a caption,
// application-modal. Tests ask for the messages to be recorded instead, and
// then no box is shown.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace doravel::win32 {

struct AskedMessage {
    std::wstring caption;
    std::wstring text;
    bool operator==(const AskedMessage&) const = default;
};

void show_message(HWND owner, const std::wstring& caption, const std::wstring& text);

// While `into` is set, messages go there and no box is shown.
void record_messages(std::vector<AskedMessage>* into);

}  // namespace doravel::win32
