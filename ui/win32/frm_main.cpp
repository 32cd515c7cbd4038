#include "ui/win32/frm_main.hpp"

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "launcher/names.hpp"
#include "launcher/version.hpp"
#include "platform/win/text.hpp"
#include "ui/win32/html_help.hpp"
#include "ui/win32/message_box.hpp"
#include "ui/win32/resource.h"
#include "ui/window_layout.hpp"

namespace doravel::win32 {
namespace {

using platform::win::to_utf8;
using platform::win::to_wide;

constexpr wchar_t kClassName[] = L"Doravel.frmMain";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;
constexpr UINT kKeepChoice = WM_APP + 1;                   // chooses again what a list lost
constexpr UINT kRunTask = WM_APP + 2;                      // runs a posted task: LPARAM owns it
constexpr UINT kShown = WM_APP + 3;                        // the window has been painted once
constexpr UINT kRevealFiles = WM_APP + 4;                  // the document list is shown again
constexpr UINT_PTR kShownTimer = FolderWatch::kTimer + 1;  // for a window that is not painted soon
constexpr UINT_PTR kTipTimer = FolderWatch::kTimer + 2;    // RUN's tip, made behind the first paints

int scaled(int twips, UINT dpi) { return MulDiv(twips, static_cast<int>(dpi), 1440); }

UINT window_dpi(HWND hwnd) {
    const UINT dpi = hwnd != nullptr ? GetDpiForWindow(hwnd) : 0;
    return dpi != 0 ? dpi : 96;
}

std::wstring display_name(std::string_view name) { return to_wide(visible_name(name)); }

bool is_button(HWND hwnd) {
    wchar_t name[16] = {};
    GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
    return lstrcmpiW(name, WC_BUTTONW) == 0;
}

}  // namespace

HFONT create_window_font(UINT dpi) {
    return CreateFontW(-MulDiv(8, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       L"MS Shell Dlg 2");
}

RECT control_place(const ControlPlace& p, UINT dpi) {
    return {scaled(p.left, dpi), scaled(p.top, dpi), scaled(p.left + p.width, dpi), scaled(p.top + p.height, dpi)};
}

frmMain::frmMain(std::string own_folder)
    : launcher_(*this, std::move(own_folder)),
      files_(launcher_.lstFile,
             {[this](int row) { on_file_chosen(row); }, [this] { PostMessageW(hwnd_, kKeepChoice, 0, 0); },
              [this] { PostMessageW(hwnd_, kRevealFiles, 0, 0); }}) {
    static const bool registered = [] {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
        InitCommonControlsEx(&controls);
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = window_proc;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(IDI_DORAVEL));
        window_class.hIconSm = static_cast<HICON>(
            LoadImageW(window_class.hInstance, MAKEINTRESOURCEW(IDI_DORAVEL), IMAGE_ICON, 16, 16, 0));
        window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        window_class.lpszClassName = kClassName;
        return RegisterClassExW(&window_class) != 0;
    }();
    (void)registered;
    // Sized for 96 dpi first, then for the dpi of the monitor it opened on:
    // Windows sends no WM_DPICHANGED for that one.
    RECT frame{0, 0, scaled(kClientWidthTwips, 96), scaled(kClientHeightTwips, 96)};
    AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
    const std::wstring caption = to_wide(kWindowCaption);
    CreateWindowExW(kExStyle, kClassName, caption.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                    frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW(nullptr),
                    this);
    // The controls are made for the dpi of the monitor it opened on.
    dpi_ = window_dpi(hwnd_);
    create_controls();
    lay_out(dpi_);
    fit_client();
    // The window paints first; what its working folder holds waits until
    // then, or a moment for a window not shown yet.
    launcher_.read_once_shown();
    launcher_.Form_Load();
    show_lists();
    // The focus goes to the document list when the window is first activated.
    SetTimer(hwnd_, kShownTimer, kShownAfterMilliseconds, nullptr);
    // The list follows its folder.
    watch_.start(hwnd_);
}

frmMain::~frmMain() {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    if (font_ != nullptr) DeleteObject(font_);
}

void frmMain::create_controls() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Each in its place at the window's dpi.
    auto make = [&](const ControlPlace& c, DWORD ex_style, const wchar_t* window_class, const wchar_t* caption,
                    DWORD style) {
        const RECT r = control_place(c, dpi_);
        return CreateWindowExW(ex_style, window_class, caption, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, hwnd_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id(c.name))), instance, nullptr);
    };
    // Made in the table's order, which is the tab order.
    for (const ControlPlace& c : kWindowControls) {
        const std::wstring caption = to_wide(c.caption);
        switch (c.kind) {
            case ControlKind::label:
                make(c, 0, WC_STATICW, caption.c_str(), SS_LEFT | SS_NOPREFIX);
                break;
            case ControlKind::button:
                make(c, 0, WC_BUTTONW, caption.c_str(), WS_TABSTOP | BS_PUSHBUTTON);
                break;
            case ControlKind::list:
                if (control_id(c.name) == IDC_LSTFILE) {
                    files_.attach(make(c, WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", WS_TABSTOP | FileList::kStyle),
                                  IDC_LSTFILE_NOTICE);
                } else {
                    make(c, WS_EX_CLIENTEDGE, WC_LISTBOXW, L"",
                         WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT);
                }
                break;
        }
    }
    SetWindowSubclass(control(IDC_LSTACTION), action_list_proc, 0, reinterpret_cast<DWORD_PTR>(this));
}

// RUN's tip, which tells what RUN would start. Nothing can point at RUN
// before the window is painted; the tip is made a moment later, behind the
// messages and paints then waiting, or once the mouse is over the window.
void frmMain::create_run_tip() {
    KillTimer(hwnd_, kTipTimer);
    if (tooltip_ != nullptr || !shown_) return;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    tooltip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance, nullptr);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(control(IDC_CMDRUN));
    tool.lpszText = run_tip_.data();
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 600);
    SendMessageW(tooltip_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
}

// Gives the controls the font for `dpi`, and moves them when it is not the
// dpi they are placed for.
void frmMain::lay_out(UINT dpi) {
    dpi_ = dpi;
    const HFONT font = create_window_font(dpi);
    const BOOL redraw = IsWindowVisible(hwnd_);
    const HDC dc = GetDC(hwnd_);
    const HGDIOBJ old = SelectObject(dc, font);
    for (const ControlPlace& p : kWindowControls) {
        RECT r = control_place(p, dpi);
        const HWND c = control(control_id(p.name));
        // A label is at least as wide as its caption in this font, which
        // need not be the one the layout was drawn with.
        if (p.kind == ControlKind::label) {
            const std::wstring caption = to_wide(p.caption);
            SIZE extent{};
            GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
            r.right = std::max(r.right, r.left + extent.cx);
        }
        RECT now{};
        GetWindowRect(c, &now);
        MapWindowPoints(HWND_DESKTOP, hwnd_, reinterpret_cast<POINT*>(&now), 2);
        if (!EqualRect(&now, &r))
            SetWindowPos(c, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
    }
    files_.lay_out(font, dpi, redraw);
    if (tooltip_ != nullptr) SendMessageW(tooltip_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // Rows a little taller than the font, so that underscores stand clear.
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    SendMessageW(control(IDC_LSTACTION), LB_SETITEMHEIGHT, 0, metrics.tmHeight + metrics.tmExternalLeading + 2);
    if (font_ != nullptr) DeleteObject(font_);
    font_ = font;
}

LRESULT CALLBACK frmMain::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<frmMain*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<frmMain*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
    if (message == WM_NCDESTROY) {
        self->hwnd_ = nullptr;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    return self->handle(message, wparam, lparam);
}

LRESULT frmMain::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND:
            on_command(LOWORD(wparam), HIWORD(wparam));
            return 0;
        case WM_NOTIFY:
            return on_notify(*reinterpret_cast<const NMHDR*>(lparam));
        case WM_DPICHANGED:
            on_dpi_changed(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
            return 0;
        case kRunTask:
            on_task(std::unique_ptr<std::function<void()>>(reinterpret_cast<std::function<void()>*>(lparam)));
            return 0;
        case kKeepChoice:
            keep_choices_shown();
            return 0;
        case kRevealFiles:
            files_.reveal();
            return 0;
        case WM_PAINT:
            if (!shown_) PostMessageW(hwnd_, kShown, 0, 0);
            break;
        case kShown:
            on_shown();
            return 0;
        case WM_ACTIVATE:
            on_activate(LOWORD(wparam) != WA_INACTIVE);
            return 0;
        case WM_SETCURSOR:
            create_run_tip();
            break;
        case WM_TIMER:
            if (wparam == kShownTimer)
                on_shown();
            else if (wparam == kTipTimer)
                create_run_tip();
            else if (!watch_.on_timer(wparam))
                break;
            return 0;
        case WM_CLOSE:
            DestroyWindow(hwnd_);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, message, wparam, lparam);
}

void frmMain::on_shown() {
    KillTimer(hwnd_, kShownTimer);
    if (shown_) return;
    shown_ = true;
    // A timer comes after the messages and paints waiting.
    SetTimer(hwnd_, kTipTimer, USER_TIMER_MINIMUM, nullptr);
    launcher_.shown();
    show_lists();
}

void frmMain::on_command(int id, int code) {
    if (id == IDC_LSTACTION && code == LBN_SELCHANGE) on_action_chosen();
    if (code != BN_CLICKED) return;
    if (id == IDC_CMDRUN) {
        launcher_.cmdRun_Click();
        show_lists();
        files_.show_from_the_top();
    } else if (id == IDC_CMDDELETE) {
        launcher_.cmdDelete_Click();
    } else if (id == IDC_HH_DISPLAY) {
        launcher_.HH_DISPLAY_Click();
    }
}

// A task posted from another thread, and the lists as it left them.
void frmMain::on_task(std::unique_ptr<std::function<void()>> task) {
    (*task)();
    show_lists();
    PostMessageW(hwnd_, kKeepChoice, 0, 0);
}

// The choices the core lists hold, shown as chosen where a list lost them.
void frmMain::keep_choices_shown() {
    files_.keep_choice_shown();
    const HWND actions = control(IDC_LSTACTION);
    if (launcher_.lstAction.current_index() >= 0 && SendMessageW(actions, LB_GETCURSEL, 0, 0) == LB_ERR)
        SendMessageW(actions, LB_SETCURSEL, static_cast<WPARAM>(launcher_.lstAction.current_index()), 0);
}

// As a dialog does: the focus goes back where it was.
void frmMain::on_activate(bool active) {
    if (!active) {
        const HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd_, focus)) last_focus_ = focus;
    } else {
        SetFocus(last_focus_ != nullptr ? last_focus_ : control(IDC_LSTFILE));
    }
}

void frmMain::on_dpi_changed(UINT dpi, const RECT& suggested) {
    SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    lay_out(dpi);
    fit_client();
}

// The client area is 5325 by 4770 twips at the window's dpi, with the frame
// as the system draws it.
void frmMain::fit_client() {
    RECT window{}, client{};
    GetWindowRect(hwnd_, &window);
    GetClientRect(hwnd_, &client);
    const int frame_width = (window.right - window.left) - client.right;
    const int frame_height = (window.bottom - window.top) - client.bottom;
    const int width = scaled(kClientWidthTwips, dpi_) + frame_width;
    const int height = scaled(kClientHeightTwips, dpi_) + frame_height;
    if (width == window.right - window.left && height == window.bottom - window.top) return;
    SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
}

// The document list's notices go to it.
LRESULT frmMain::on_notify(const NMHDR& header) {
    return header.idFrom == static_cast<UINT_PTR>(IDC_LSTFILE) ? files_.on_notify(header) : 0;
}

// Keeps the action list's choice: Ctrl+click, Shift+click and Ctrl+space do
// nothing to it. With nothing chosen, the first Down, Up or Home chooses the
// first entry.
LRESULT CALLBACK frmMain::action_list_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                           DWORD_PTR data) {
    auto* self = reinterpret_cast<frmMain*>(data);
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            wparam &= ~static_cast<WPARAM>(MK_CONTROL | MK_SHIFT);
            break;
        case WM_KEYDOWN:
            if (wparam == VK_SPACE && (GetKeyState(VK_CONTROL) & 0x8000)) return 0;
            if ((wparam == VK_DOWN || wparam == VK_UP || wparam == VK_HOME) && self->launcher_.lstAction.count() > 0 &&
                SendMessageW(hwnd, LB_GETCURSEL, 0, 0) == LB_ERR) {
                SendMessageW(hwnd, LB_SETCURSEL, 0, 0);
                self->on_action_chosen();
                return 0;
            }
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(hwnd, action_list_proc, id);
            break;
        default:
            break;
    }
    return DefSubclassProc(hwnd, message, wparam, lparam);
}

void frmMain::on_action_chosen() {
    if (showing_) return;
    const auto row = static_cast<int>(SendMessageW(control(IDC_LSTACTION), LB_GETCURSEL, 0, 0));
    if (row == LB_ERR) {
        PostMessageW(hwnd_, kKeepChoice, 0, 0);
        return;
    }
    if (row == launcher_.lstAction.current_index()) return;  // the same entry again is no new choice
    launcher_.lstAction.set_current_index(row);
    launcher_.lstAction_Click();
    show_lists();
    files_.show_from_the_top();
}

void frmMain::on_file_chosen(int row) {
    launcher_.lstFile.set_current_index(row);
    launcher_.lstFile_Click();
    show_lists();
}

void frmMain::show_lists() {
    showing_ = true;
    const HWND actions = control(IDC_LSTACTION);
    const ListBox& action_list = launcher_.lstAction;
    if (SendMessageW(actions, LB_GETCOUNT, 0, 0) != action_list.count()) {
        SendMessageW(actions, LB_RESETCONTENT, 0, 0);
        for (int row = 0; row < action_list.count(); ++row)
            SendMessageW(actions, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(to_wide(action_list.text(row)).c_str()));
    }
    SendMessageW(actions, LB_SETCURSEL, static_cast<WPARAM>(action_list.current_index()), 0);

    files_.show(shown_);

    run_tip_ = display_name(launcher_.run_description());
    if (tooltip_ != nullptr) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = hwnd_;
        tool.uId = reinterpret_cast<UINT_PTR>(control(IDC_CMDRUN));
        tool.lpszText = run_tip_.data();
        SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    showing_ = false;
}

void frmMain::post(std::function<void()> task) {
    auto owned = std::make_unique<std::function<void()>>(std::move(task));
    // Once posted, the message owns the task.
    if (PostMessageW(hwnd_, kRunTask, 0, reinterpret_cast<LPARAM>(owned.get()))) (void)owned.release();
}

void frmMain::show_message(const std::string& caption, const std::string& text) {
    win32::show_message(hwnd_, to_wide(caption), to_wide(text));
}

void frmMain::show_help(const std::string& help_file) {
    const std::wstring file = to_wide(help_file);
    const std::wstring why = show_html_help(hwnd_, file, &help_viewer_);
    if (why.empty()) return;
    // However deep the program's folder is.
    std::wstring full(GetFullPathNameW(file.c_str(), 0, nullptr, nullptr), L'\0');
    full.resize(GetFullPathNameW(file.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
    win32::show_message(hwnd_, to_wide(kApplicationTitle),
                        L"The help file " + (full.empty() ? file : full) + L" could not be opened: " + why + L".");
}

bool frmMain::pre_translate(MSG& message) {
    // Enter presses the focused button, as space does, though no button is
    // the default one.
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && IsChild(hwnd_, message.hwnd) &&
        is_button(message.hwnd)) {
        SendMessageW(message.hwnd, BM_CLICK, 0, 0);
        return true;
    }
    return IsDialogMessageW(hwnd_, &message) != FALSE;
}

int frmMain::run(frmMain& window) {
    ShowWindow(window.hwnd(), SW_SHOWNORMAL);
    UpdateWindow(window.hwnd());
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (window.hwnd() != nullptr && window.pre_translate(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

}  // namespace doravel::win32
