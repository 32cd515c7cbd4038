#include "ui/win32/file_list.hpp"

#include <utility>

#include "launcher/names.hpp"
#include "platform/win/text.hpp"

namespace doravel::win32 {
namespace {

std::wstring display_name(std::string_view name) { return platform::win::to_wide(visible_name(name)); }

}  // namespace

std::wstring shortened_in_the_middle(HDC dc, const std::wstring& text, int width) {
    const auto fits = [&](const std::wstring& candidate) {
        SIZE extent{};
        GetTextExtentPoint32W(dc, candidate.c_str(), static_cast<int>(candidate.size()), &extent);
        return extent.cx <= width;
    };
    if (fits(text)) return text;
    // Never between the halves of a surrogate pair.
    const auto head = [&](std::size_t n) {
        if (n > 0 && n < text.size() && IS_HIGH_SURROGATE(text[n - 1])) --n;
        return text.substr(0, n);
    };
    const auto tail = [&](std::size_t n) {
        std::size_t from = text.size() - n;
        if (from > 0 && from < text.size() && IS_LOW_SURROGATE(text[from])) ++from;
        return text.substr(from);
    };
    const auto shortened = [&](std::size_t kept) { return head((kept + 1) / 2) + L"\u2026" + tail(kept / 2); };
    std::size_t low = 0, high = text.size();  // `low` characters kept always fit
    while (low < high) {
        const std::size_t middle = (low + high + 1) / 2;
        if (fits(shortened(middle)))
            low = middle;
        else
            high = middle - 1;
    }
    return shortened(low);
}

FileList::FileList(const FileListBox& entries, Events events) : entries_(entries), events_(std::move(events)) {}

void FileList::attach(HWND list, int notice_id) {
    list_ = list;
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP | LVS_EX_DOUBLEBUFFER);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    ListView_InsertColumn(list_, 0, &column);
    // Why the list is empty, shown where its entries would be.
    notice_ =
        CreateWindowExW(0, WC_STATICW, L"", WS_CHILD | SS_CENTER | SS_NOPREFIX, 0, 0, 0, 0, list_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(notice_id)), GetModuleHandleW(nullptr), nullptr);
    SetWindowSubclass(list_, subclass_proc, 0, reinterpret_cast<DWORD_PTR>(this));
}

void FileList::lay_out(HFONT font, UINT dpi, BOOL redraw) {
    dpi_ = dpi;
    RECT inside{};
    GetClientRect(list_, &inside);
    fit_column();
    const int margin = MulDiv(4, static_cast<int>(dpi), 96);
    SetWindowPos(notice_, nullptr, margin, margin, inside.right - 2 * margin, inside.bottom - 2 * margin,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(notice_, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
}

// The one column is as wide as the list inside its frame and the vertical
// scrollbar its rows need, shown yet or not: no horizontal scrollbar.
void FileList::fit_column() {
    const HWND files = list_;
    RECT inside{};
    GetClientRect(files, &inside);
    int width = inside.right;
    const bool needs_scrollbar = entries_.count() > ListView_GetCountPerPage(files);
    if (needs_scrollbar && !(GetWindowLongW(files, GWL_STYLE) & WS_VSCROLL))
        width -= GetSystemMetricsForDpi(SM_CXVSCROLL, dpi_);
    if (width == column_width_) return;
    column_width_ = width;
    ListView_SetColumnWidth(files, 0, width);
}

// A name the column cuts is drawn again over the list view's own drawing,
// shortened in the middle; the list view's label tip still shows it whole.
LRESULT FileList::on_custom_draw(NMLVCUSTOMDRAW& draw) {
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) return CDRF_NOTIFYPOSTPAINT;
    if (draw.nmcd.dwDrawStage != CDDS_ITEMPOSTPAINT) return CDRF_DODEFAULT;
    const HWND files = draw.nmcd.hdr.hwndFrom;
    const int row = static_cast<int>(draw.nmcd.dwItemSpec);
    RECT label{};
    ListView_GetItemRect(files, row, &label, LVIR_LABEL);
    const HDC dc = draw.nmcd.hdc;
    const HGDIOBJ old_font = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(files, WM_GETFONT, 0, 0)));
    const int margin = GetSystemMetricsForDpi(SM_CXEDGE, dpi_) * 2;  // as the list view leaves
    const std::wstring text = entry_text(row);
    const std::wstring shown = shortened_in_the_middle(dc, text, label.right - label.left - 2 * margin);
    if (shown != text) {
        // The row's own background, as the list view has just painted it.
        const COLORREF background = GetPixel(dc, label.left + 1, (label.top + label.bottom) / 2);
        const bool selected = ListView_GetItemState(files, row, LVIS_SELECTED) != 0;
        RECT inside = label;
        InflateRect(&inside, -1, -1);
        const HBRUSH brush = CreateSolidBrush(background);
        FillRect(dc, &inside, brush);
        DeleteObject(brush);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(selected && GetFocus() == files ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT where = label;
        where.left += margin;
        DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &where,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
    }
    SelectObject(dc, old_font);
    return CDRF_DODEFAULT;
}

// The list view's notices, each to its handler.
LRESULT FileList::on_notify(const NMHDR& header) {
    auto& notice = const_cast<NMHDR&>(header);  // some are answered in place
    switch (header.code) {
        case NM_CUSTOMDRAW:
            return on_custom_draw(reinterpret_cast<NMLVCUSTOMDRAW&>(notice));
        case LVN_GETDISPINFOW:
            on_entry_asked(reinterpret_cast<NMLVDISPINFOW&>(notice));
            return 0;
        case LVN_ITEMCHANGED:
            on_entry_changed(reinterpret_cast<const NMLISTVIEW&>(header));
            return 0;
        case LVN_ODSTATECHANGED:
            if (!showing_) events_.keep_choice();
            return 0;
        case LVN_ODFINDITEMW:
            return find_typed(reinterpret_cast<const NMLVFINDITEMW&>(header));
        default:
            return 0;
    }
}

// The text of the row the list view is about to draw or measure.
void FileList::on_entry_asked(NMLVDISPINFOW& info) const {
    if (!(info.item.mask & LVIF_TEXT)) return;
    shown_text_ = entry_text(info.item.iItem);
    lstrcpynW(info.item.pszText, shown_text_.c_str(), info.item.cchTextMax);
}

void FileList::on_entry_changed(const NMLISTVIEW& change) {
    if (change.iItem >= 0 && (change.uNewState & LVIS_SELECTED) && !(change.uOldState & LVIS_SELECTED))
        if (!showing_) events_.chosen(change.iItem);
    // Nothing the user does clears a choice: what was chosen is chosen
    // again.
    if (!showing_ && !(change.uNewState & LVIS_SELECTED)) events_.keep_choice();
}

// Type-ahead: the next entry, from the one given on, that starts with what
// was typed, letter case aside; -1 for none.
LRESULT FileList::find_typed(const NMLVFINDITEMW& find) const {
    if (!(find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || find.lvfi.psz == nullptr) return -1;
    const std::wstring typed = find.lvfi.psz;
    const int count = entries_.count();
    for (int k = 0; k < count; ++k) {
        const int row = (find.iStart + k) % count;
        const std::wstring text = entry_text(row);
        if (text.size() >= typed.size() &&
            CompareStringOrdinal(text.c_str(), static_cast<int>(typed.size()), typed.c_str(),
                                 static_cast<int>(typed.size()), TRUE) == CSTR_EQUAL)
            return row;
    }
    return -1;
}

// The row chosen until now loses `marks` before the list view chooses
// another (`row`, or one a key moves to: -1): the list view's own clearing
// goes through every row.
void FileList::unmark_before_choice(int row, UINT marks) {
    const HWND files = list_;
    if (marked_row_ < 0 || marked_row_ == row || marked_row_ >= ListView_GetItemCount(files)) return;
    showing_ = true;
    ListView_SetItemState(files, marked_row_, 0, marks);
    showing_ = false;
    if (marks & LVIS_FOCUSED) marked_row_ = -1;
}

// Keeps a choice from being cleared: a click beside the entries, Ctrl+click
// and Ctrl+space do nothing to it. With nothing chosen, the first Down, Up
// or Home chooses the first entry.
LRESULT CALLBACK FileList::subclass_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                         DWORD_PTR data) {
    auto* self = reinterpret_cast<FileList*>(data);
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            return self->on_mouse(message, wparam & ~static_cast<WPARAM>(MK_CONTROL | MK_SHIFT), lparam);
        case WM_KEYDOWN:
            return self->on_key(wparam, lparam);
        case WM_CTLCOLORSTATIC:
            // The notice stands on the list, which asks for its colours: it
            // reads as a placeholder, grey on the list's white.
            if (reinterpret_cast<HWND>(lparam) == self->notice_) {
                SetTextColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_GRAYTEXT));
                SetBkColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_WINDOW));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
            }
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(hwnd, subclass_proc, id);
            break;
        default:
            break;
    }
    return DefSubclassProc(hwnd, message, wparam, lparam);
}

LRESULT FileList::on_mouse(UINT message, WPARAM wparam, LPARAM lparam) {
    LVHITTESTINFO hit{};
    hit.pt = {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
    const bool press = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN;
    if (ListView_HitTest(list_, &hit) < 0) {
        if (press) SetFocus(list_);
        return 0;
    }
    if (press) unmark_before_choice(hit.iItem, LVIS_SELECTED | LVIS_FOCUSED);
    return DefSubclassProc(list_, message, wparam, lparam);
}

// Ctrl+space does nothing; with nothing chosen, the first Down, Up or Home
// chooses the first entry.
LRESULT FileList::on_key(WPARAM wparam, LPARAM lparam) {
    if (wparam == VK_SPACE && (GetKeyState(VK_CONTROL) & 0x8000)) return 0;
    const bool step = wparam == VK_DOWN || wparam == VK_UP || wparam == VK_HOME;
    if (step && entries_.count() > 0 && ListView_GetSelectedCount(list_) == 0) {
        ListView_SetItemState(list_, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_EnsureVisible(list_, 0, FALSE);
        return 0;
    }
    const bool moves = step || wparam == VK_END || wparam == VK_PRIOR || wparam == VK_NEXT;
    if (!moves) return DefSubclassProc(list_, WM_KEYDOWN, wparam, lparam);
    // The focus stays, for the list view moves from it; a key that moves
    // nowhere leaves the choice to be shown again.
    unmark_before_choice(-1, LVIS_SELECTED);
    const LRESULT result = DefSubclassProc(list_, WM_KEYDOWN, wparam, lparam);
    events_.keep_choice();
    return result;
}

void FileList::keep_choice_shown() {
    const int chosen = entries_.current_index();
    if (chosen < 0 || ListView_GetSelectedCount(list_) != 0) return;
    showing_ = true;
    ListView_SetItemState(list_, chosen, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    showing_ = false;
}

void FileList::show_from_the_top() {
    if (entries_.current_index() < 0 && entries_.count() > 0) ListView_EnsureVisible(list_, 0, FALSE);
}

std::wstring FileList::entry_text(int row) const { return display_name(entries_.text(row)); }

// A virtual list: setting the count costs the same for ten entries as for a
// hundred thousand. The part in view stays where it was. The column first
// takes the width the new count leaves it, so that the list never makes,
// and then takes away, a horizontal scrollbar. Meanwhile the list counts as
// hidden: the list view would draw its scrollbar at each step of taking the
// count, several times over, and is drawn once when done instead. Its
// notice changes while it is hidden too, which draws nothing. Showing it
// again, which lays out and draws its scrollbar, waits for a message of its
// own: each of these steps costs the window's thread a few hundred calls
// into the system under Wine, and the window answers in between.
void FileList::set_count(bool shown) {
    // A window not shown yet draws nothing.
    if (IsWindowVisible(list_)) {
        SetWindowLongPtrW(list_, GWL_STYLE, GetWindowLongPtrW(list_, GWL_STYLE) & ~WS_VISIBLE);
        hidden_for_count_ = true;
        events_.reveal_soon();
    }
    fit_column();
    ListView_SetItemCountEx(list_, entries_.count(), LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
    fit_column();
    show_notice(shown);
    if (!hidden_for_count_) RedrawWindow(list_, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE);
}

void FileList::reveal() {
    if (!hidden_for_count_) return;
    hidden_for_count_ = false;
    // The scrollbars as the list view left them.
    SetWindowLongPtrW(list_, GWL_STYLE, GetWindowLongPtrW(list_, GWL_STYLE) | WS_VISIBLE);
    RedrawWindow(list_, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE);
}

void FileList::show_notice(bool shown) {
    const std::wstring notice = platform::win::to_wide(entries_.notice());
    SetWindowTextW(notice_, notice.c_str());
    // Nothing is said of a read that has not begun.
    const bool waiting = !shown && entries_.reading();
    ShowWindow(notice_, notice.empty() || waiting ? SW_HIDE : SW_SHOWNA);
}

void FileList::show(bool shown) {
    showing_ = true;
    if (entries_.generation() != shown_generation_) {
        shown_generation_ = entries_.generation();
        set_count(shown);
    } else {
        show_notice(shown);
    }
    // Only the rows that may be chosen or focused are cleared: the one last
    // chosen here and the one the user last chose in the list. Clearing
    // "every row", or asking the list which row is chosen, goes through the
    // rows one at a time, which for a million rows holds the window.
    const int chosen = entries_.current_index();
    constexpr UINT kMarks = LVIS_SELECTED | LVIS_FOCUSED;
    for (const int row : {marked_row_, ListView_GetSelectionMark(list_)}) {
        if (row >= 0 && row != chosen && row < ListView_GetItemCount(list_) &&
            ListView_GetItemState(list_, row, kMarks) != 0)
            ListView_SetItemState(list_, row, 0, kMarks);
    }
    if (chosen >= 0 && ListView_GetItemState(list_, chosen, kMarks) != kMarks)
        ListView_SetItemState(list_, chosen, kMarks, kMarks);
    marked_row_ = chosen;
    showing_ = false;
}

}  // namespace doravel::win32
