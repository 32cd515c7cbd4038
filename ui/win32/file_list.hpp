// The document list on Windows: a virtual list view of the launcher's
// document list, its rows asked for as they are drawn, long names shortened
// in the middle, type-ahead, a choice that only another choice clears, one
// column as wide as the list, and the notice that says why it is empty.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>

#include "launcher/lists.hpp"

namespace doravel::win32 {

// `text` as it fits `width` pixels in the font selected into `dc`: whole, or
// with its middle left out for "…", so that both ends stay readable.
std::wstring shortened_in_the_middle(HDC dc, const std::wstring& text, int width);

class FileList {
public:
    // The list view's own style, beside WS_CHILD, WS_VISIBLE and WS_TABSTOP.
    static constexpr DWORD kStyle = LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS;

    struct Events {
        std::function<void(int row)> chosen;  // the user chose `row`
        std::function<void()> keep_choice;    // a choice may be lost: show it again soon
        std::function<void()> reveal_soon;    // reveal() is wanted, from a message of its own
    };
    FileList(const FileListBox& entries, Events events);
    FileList(const FileList&) = delete;
    FileList& operator=(const FileList&) = delete;

    // Takes over `list`, a list view made with kStyle, and gives it its
    // column and its notice, `notice_id`.
    void attach(HWND list, int notice_id);
    // The font and the column's width for `dpi`.
    void lay_out(HFONT font, UINT dpi, BOOL redraw);
    LRESULT on_notify(const NMHDR& header);
    // Brings the list view up to date with the entries. `shown`: the window
    // has been painted, so that a read under way may be told.
    void show(bool shown);
    // Shows the list again once it has taken a new count.
    void reveal();
    // Chooses again in the list view what the entries hold as chosen.
    void keep_choice_shown();
    // A fresh listing is shown from its first entry, so that the rows on
    // screen and the rows a click finds are the listing's own.
    void show_from_the_top();

private:
    static LRESULT CALLBACK subclass_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                          DWORD_PTR self);
    LRESULT on_mouse(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_key(WPARAM wparam, LPARAM lparam);
    LRESULT on_custom_draw(NMLVCUSTOMDRAW& draw);
    void on_entry_asked(NMLVDISPINFOW& info) const;
    void on_entry_changed(const NMLISTVIEW& change);
    LRESULT find_typed(const NMLVFINDITEMW& find) const;
    void unmark_before_choice(int row, UINT marks);
    void set_count(bool shown);
    void show_notice(bool shown);
    void fit_column();
    std::wstring entry_text(int row) const;

    const FileListBox& entries_;
    Events events_;
    HWND list_ = nullptr;
    HWND notice_ = nullptr;
    UINT dpi_ = 96;
    bool showing_ = false;             // the list view changes for show(), not for the user
    mutable std::wstring shown_text_;  // the row the list view asked for last
    std::uint64_t shown_generation_ = ~std::uint64_t{0};
    int marked_row_ = -1;            // the row show() last chose
    int column_width_ = -1;          // the column, as last set
    bool hidden_for_count_ = false;  // hidden by set_count() until reveal()
};

}  // namespace doravel::win32
