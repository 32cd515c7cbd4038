// The Windows start-up references: a window with Doravel's inside size and
// the same controls (two sunken lists, the documents' one in report view,
// three labels, three buttons, at the same places in the dialog font) and no
// logic; with "empty", the same window with nothing in it. Each is shown and
// left to its message loop, with Doravel's icon and manifest.
#include <windows.h>

#include <commctrl.h>

#include <cwchar>
#include <string>

#include "launcher/actions.hpp"
#include "ui/win32/resource.h"
#include "ui/window_layout.hpp"

namespace {

// Each byte becomes one wide character with no decoding, so the text must be plain ASCII.
std::wstring widen(std::string_view text) { return std::wstring(text.begin(), text.end()); }

void add_controls(HWND window, HINSTANCE instance) {
    // The list view's window class has to be registered before a control of that class can be
    // created.
    INITCOMMONCONTROLSEX common{sizeof common, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&common);
    NONCLIENTMETRICSW metrics{};
    // The system reads the structure's size from this field, so it is set before the call.
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    // One font serves every control. WM_SETFONT does not copy it, so it must stay alive as long as
    // they do.
    const HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    for (const doravel::ControlPlace& c : doravel::kWindowControls) {
        const bool is_list = c.kind == doravel::ControlKind::list;
        const bool is_files = c.name == "lstFile";
        const wchar_t* type = c.kind == doravel::ControlKind::label    ? L"STATIC"
                              : c.kind == doravel::ControlKind::button ? L"BUTTON"
                              : is_files                               ? WC_LISTVIEWW
                                                                       : L"LISTBOX";
        // The documents' list is also of kind list, so it has to be tested before is_list.
        // LBS_NOINTEGRALHEIGHT keeps the list box at the height asked for, where it would
        // otherwise shrink to whole rows.
        const DWORD style = c.kind == doravel::ControlKind::button ? WS_TABSTOP | BS_PUSHBUTTON
                            : is_files                             ? WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER
                            : is_list                              ? WS_TABSTOP | WS_VSCROLL | LBS_NOINTEGRALHEIGHT
                                                                   : 0;
        // Places are in twips, 1/1440 inch. At 96 dots an inch a pixel is 15 twips, so a left of
        // 300 becomes 20; a remainder is dropped.
        const HWND control = CreateWindowExW(is_list ? WS_EX_CLIENTEDGE : 0, type, widen(c.caption).c_str(),
                                             WS_CHILD | WS_VISIBLE | style, c.left / 15, c.top / 15, c.width / 15,
                                             c.height / 15, window, nullptr, instance, nullptr);
        // A control made this way starts with the system font. FALSE asks for no redraw, as the
        // parent is not shown yet.
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (is_files) {
            // Report view needs a column to show its rows. Its width is taken from the client
            // area, which leaves out the sunken edge.
            RECT inside{};
            GetClientRect(control, &inside);
            LVCOLUMNW column{};
            column.mask = LVCF_WIDTH;
            column.cx = inside.right;
            ListView_InsertColumn(control, 0, &column);
        }
        // The list box keeps its own copy of each string, so the widened temporary need only last
        // until SendMessageW returns.
        if (c.name == "lstAction")
            for (const auto& action : doravel::kActions)
                SendMessageW(control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(action.keyword).c_str()));
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR arguments, int show) {
    WNDCLASSW type{};
    type.lpfnWndProc = DefWindowProcW;
    type.hInstance = instance;
    type.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_DORAVEL));
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A class brush may be given as a system colour's index plus one, which keeps zero free to
    // mean no brush.
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    type.lpszClassName = L"ReferenceWindow";
    RegisterClassW(&type);
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    // The rectangle starts as the client area and grows by the frame and caption. Its left and top
    // become negative, so the outer size is the difference of the edges.
    RECT size{0, 0, doravel::kClientWidthTwips / 15, doravel::kClientHeightTwips / 15};
    AdjustWindowRect(&size, style, FALSE);
    const HWND window =
        CreateWindowW(L"ReferenceWindow", L"Doravel", style, CW_USEDEFAULT, CW_USEDEFAULT, size.right - size.left,
                      size.bottom - size.top, nullptr, nullptr, instance, nullptr);
    // The arguments come without the program's name and must be exactly "empty" to match. Controls
    // are added before the window is shown, so that it appears with them in place.
    if (std::wcscmp(arguments, L"empty") != 0) add_controls(window, instance);
    ShowWindow(window, show);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}
