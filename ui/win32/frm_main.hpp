// The launcher's one window on Windows: plain Win32 controls, each event
// bound to its handler.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "launcher/launcher.hpp"
#include "ui/window_layout.hpp"

namespace doravel::win32 {

// The font the window was laid out for: the dialog font at 8 points.
HFONT create_window_font(UINT dpi);

// Where a control of the window's table stands at `dpi`: its place in
// twips, scaled.
RECT control_place(const ControlPlace& place, UINT dpi);

// `text` as it fits `width` pixels in the font selected into `dc`: whole, or
// with its middle left out for "…", so that both ends stay readable.
std::wstring shortened_in_the_middle(HDC dc, const std::wstring& text, int width);

class frmMain : public Screen {
public:
    // `own_folder`: the folder that holds the driver and the help file.
    explicit frmMain(std::string own_folder);
    ~frmMain() override;
    frmMain(const frmMain&) = delete;
    frmMain& operator=(const frmMain&) = delete;

    // Handles what a dialog would for `message`: Tab, arrows, Enter on the
    // focused button. True when the message needs nothing more.
    bool pre_translate(MSG& message);
    // Runs until the window is closed; returns the exit code.
    static int run(frmMain& window);

    void show_message(const std::string& caption, const std::string& text) override;
    void show_help(const std::string& help_file) override;
    void post(std::function<void()> task) override;

    HWND hwnd() const { return hwnd_; }
    HWND control(int id) const { return GetDlgItem(hwnd_, id); }
    HWND tooltip() const { return tooltip_; }
    HWND help_viewer() const { return help_viewer_; }
    UINT dpi() const { return dpi_; }
    const Launcher& launcher() const { return launcher_; }

private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    static LRESULT CALLBACK list_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                      DWORD_PTR self);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_notify(const NMHDR& header);
    LRESULT on_custom_draw(NMLVCUSTOMDRAW& draw);
    void on_entry_asked(NMLVDISPINFOW& info) const;
    void on_entry_changed(const NMLISTVIEW& change);
    LRESULT find_typed(const NMLVFINDITEMW& find) const;
    void create_controls();
    void create_run_tip();
    void lay_out(UINT dpi);
    void fit_client();
    void fit_column();
    void on_command(int id, int code);
    void on_task(std::unique_ptr<std::function<void()>> task);
    void keep_choices_shown();
    void on_activate(bool active);
    void on_shown();
    void on_watch_timer();
    void on_dpi_changed(UINT dpi, const RECT& suggested);
    LRESULT on_list_key(HWND hwnd, bool is_files, WPARAM wparam, LPARAM lparam);
    void unmark_before_choice(int row, UINT marks);
    void on_action_chosen();
    void on_file_chosen(int row);
    // Brings the lists on screen up to date with what the handlers left.
    void show_lists();
    void show_from_the_top();
    std::wstring entry_text(int row) const;

    Launcher launcher_;
    HWND hwnd_ = nullptr;
    HWND tooltip_ = nullptr;
    HWND help_viewer_ = nullptr;
    HWND last_focus_ = nullptr;
    HFONT font_ = nullptr;
    UINT dpi_ = 96;
    bool showing_ = false;
    bool shown_ = false;               // painted once, so the reader may start
    mutable std::wstring shown_text_;  // the row the list view asked for last
    std::uint64_t shown_generation_ = ~std::uint64_t{0};
    int marked_row_ = -1;    // the row show_lists() last chose in the document list
    int column_width_ = -1;  // the document list's column, as last set
    std::wstring run_tip_;   // what RUN would start, as its tip says
};

}  // namespace doravel::win32
