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
#include "ui/win32/file_list.hpp"
#include "ui/win32/folder_watch.hpp"
#include "ui/window_layout.hpp"

namespace doravel::win32 {

// The font the window was laid out for: the dialog font at 8 points.
HFONT create_window_font(UINT dpi);

// Where a control of the window's table stands at `dpi`: its place in
// twips, scaled.
RECT control_place(const ControlPlace& place, UINT dpi);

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
    static LRESULT CALLBACK action_list_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                             DWORD_PTR self);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_notify(const NMHDR& header);
    void create_controls();
    void create_run_tip();
    void lay_out(UINT dpi);
    void fit_client();
    void on_command(int id, int code);
    void on_task(std::unique_ptr<std::function<void()>> task);
    void keep_choices_shown();
    void on_activate(bool active);
    void on_shown();
    void on_dpi_changed(UINT dpi, const RECT& suggested);
    void on_action_chosen();
    void on_file_chosen(int row);
    // Brings the lists on screen up to date with what the handlers left.
    void show_lists();

    Launcher launcher_;
    FileList files_;  // the document list, after the launcher whose list it shows
    FolderWatch watch_{launcher_};
    HWND hwnd_ = nullptr;
    HWND tooltip_ = nullptr;
    HWND help_viewer_ = nullptr;
    HWND last_focus_ = nullptr;
    HFONT font_ = nullptr;
    UINT dpi_ = 96;
    bool showing_ = false;  // the action list changes for show_lists(), not for the user
    bool shown_ = false;    // painted once, so the reader may start
    std::wstring run_tip_;  // what RUN would start, as its tip says
};

}  // namespace doravel::win32
