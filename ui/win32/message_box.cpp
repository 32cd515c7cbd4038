/*
 * Routes each message to a modal box or a process-wide recording list.
 */
#include "ui/win32/message_box.hpp"

namespace doravel::win32 {
namespace {
// Borrowed, not owned: the vector must outlive the recording, which null ends.
std::vector<AskedMessage>* g_recorded = nullptr;
}

void show_message(HWND owner, const std::wstring& caption, const std::wstring& text) {
    if (g_recorded != nullptr) {
        g_recorded->push_back({caption, text});
        return;
    }
    MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_APPLMODAL);
}

void record_messages(std::vector<AskedMessage>* into) { g_recorded = into; }

}  // namespace doravel::win32
