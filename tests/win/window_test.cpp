// The real Windows window under Wine, driven with window messages and
// keyboard input as a user's clicks and keys would send them.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "helpers.hpp"
#include "platform/platform.hpp"
#include "platform/win/text.hpp"
#include "support.hpp"
#include "ui/win32/frm_main.hpp"
#include "ui/win32/message_box.hpp"
#include "ui/win32/resource.h"

namespace doravel::win32 {
namespace {

using namespace doravel::test;
using platform::win::to_wide;
using Args = std::vector<std::string>;

// Drives a real frmMain inside the test process and compares what its controls show, what its
// message boxes said and which arguments reached the recording driver. The click, key and press
// helpers work out a target, send the input and end in pump, which returns once the queue is quiet
// and the document list has finished reading, so a test can check straight after them. Tests
// outside the fixture cover a window before its first read and processes started under a changed
// registry dpi or dialog font. The tests share real folders on drive C:, the working folder and
// registry values, so they cannot run side by side.
class Window : public ::testing::Test {
protected:
    void SetUp() override {
        // Recording starts before the window is made, so a message raised while it is being built
        // would land in `asked` too.
        record_messages(&asked);
        // The first listing comes from the working folder, so the folder is set and given its one
        // file before the window exists.
        ASSERT_EQ(platform::set_working_folder(start.str()), "");
        write_file(start / "started-here.txt", "x");
        window = std::make_unique<frmMain>(own.str());
        ASSERT_NE(window->hwnd(), nullptr) << "no window could be made";
        ShowWindow(window->hwnd(), SW_SHOWNORMAL);
        ASSERT_NO_FATAL_FAILURE(pump());
    }
    // The window goes first, while the folders and the message record it uses are still there. The
    // pump after it runs with a null `window`, which is why pump tests the pointer each time, and
    // it drains what the destroyed window left in the queue.
    void TearDown() override {
        window.reset();
        ASSERT_NO_FATAL_FAILURE(pump());
        record_messages(nullptr);
        // Out of the folders about to be removed: Windows keeps a working
        // folder from being removed.
        EXPECT_EQ(platform::set_working_folder(platform::program_folder()), "");
    }

    // Lets the window handle everything sent or posted to it so far, and
    // waits, as a user does, until the document list shows what was read.
    void pump(bool until_listed = true) {
        MSG message;
        // Ten seconds at most. Without a limit, a list that stayed in the reading state would hold
        // `idle` at 0 and the loop would not end; past the limit the passes run out and the
        // assertion below reports it.
        const ULONGLONG give_up = GetTickCount64() + 10000;
        // One empty pass is not enough, since another thread may post its result a moment later. A
        // pass that handled a message sets `idle` to 0 and then counts as the first of three, so
        // two more passes must find nothing, with a 5 ms pause in each.
        for (int idle = 0; idle < 3; ++idle) {
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                idle = 0;
                // The window sees each message before it is dispatched, as in a program's main
                // loop, and one that it takes goes no further. Tab and Enter posted by key() pass
                // through here.
                if (window && window->hwnd() != nullptr && window->pre_translate(message)) continue;
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            Sleep(5);
            // An empty queue does not mean the listing is complete, so a read still under way
            // starts the count of quiet passes again.
            if (until_listed && window && window->launcher().lstFile.reading() && GetTickCount64() < give_up) idle = 0;
        }
        if (until_listed && window) {
            ASSERT_FALSE(window->launcher().lstFile.reading()) << "the document list is still reading";
        }
    }
    // Whether `done` comes true within `milliseconds`, the window running.
    bool within(int milliseconds, const std::function<bool()>& done) {
        // The messages are handled on this same thread while it waits, or the window could not
        // change. pump(false) is used because the awaited state may come up during a read, which
        // pump(true) would sit through first.
        return static_cast<bool>(wait_until(done, std::chrono::milliseconds(milliseconds), [this] {
            Sleep(10);
            pump(false);
        }));
    }
    HWND control(int id) { return window->control(id); }
    HWND actions() { return control(IDC_LSTACTION); }
    HWND files() { return control(IDC_LSTFILE); }

    // LB_GETTEXT takes no buffer length, so the 64 characters must be more than the longest
    // keyword needs, its closing null included.
    std::vector<std::wstring> action_rows() {
        std::vector<std::wstring> rows;
        const auto count = static_cast<int>(SendMessageW(actions(), LB_GETCOUNT, 0, 0));
        for (int row = 0; row < count; ++row) {
            wchar_t text[64] = {};
            SendMessageW(actions(), LB_GETTEXT, row, reinterpret_cast<LPARAM>(text));
            rows.emplace_back(text);
        }
        return rows;
    }
    // Reads the names back from the control itself, so a test compares what the user would see. A
    // name of 300 characters or more would come back cut.
    std::vector<std::wstring> file_rows() {
        std::vector<std::wstring> rows;
        for (int row = 0; row < ListView_GetItemCount(files()); ++row) {
            wchar_t text[300] = {};
            ListView_GetItemText(files(), row, 0, text, 300);
            rows.emplace_back(text);
        }
        return rows;
    }
    // Packs a point as mouse messages carry it: client coordinates, x in the low word and y in the
    // high word.
    static LPARAM at(POINT p) { return MAKELPARAM(p.x, p.y); }
    // Both messages are queued before either is handled, so a control that waits for the release
    // inside its button-down handling finds it there. `keys` adds modifiers such as MK_CONTROL to
    // both; MK_LBUTTON is left out of the second because the button is up by then.
    void click(HWND target, POINT p, WPARAM keys = 0) {
        PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON | keys, at(p));
        PostMessageW(target, WM_LBUTTONUP, keys, at(p));
        ASSERT_NO_FATAL_FAILURE(pump());
    }
    // Finds the row by its text and clicks the middle of its rectangle. An unknown keyword leaves
    // `row` equal to the number of rows, which the assertion stops before a click lands somewhere
    // else.
    void click_action(const std::wstring& keyword, WPARAM keys = 0) {
        const auto rows = action_rows();
        const auto row = std::find(rows.begin(), rows.end(), keyword) - rows.begin();
        ASSERT_LT(row, static_cast<long long>(rows.size()));
        RECT r{};
        SendMessageW(actions(), LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
        ASSERT_NO_FATAL_FAILURE(click(actions(), {(r.left + r.right) / 2, (r.top + r.bottom) / 2}, keys));
    }
    // Works as click_action does, on the label's rectangle. The row has to be in view: the
    // rectangle of a row scrolled away lies outside the client area, so a test with a long list
    // scrolls to the row first.
    void click_file(const std::wstring& name, WPARAM keys = 0) {
        const auto rows = file_rows();
        const auto row = std::find(rows.begin(), rows.end(), name) - rows.begin();
        ASSERT_LT(row, static_cast<long long>(rows.size()));
        RECT r{};
        ListView_GetItemRect(files(), static_cast<int>(row), &r, LVIR_LABEL);
        ASSERT_NO_FATAL_FAILURE(click(files(), {(r.left + r.right) / 2, (r.top + r.bottom) / 2}, keys));
    }
    // BM_CLICK is sent, not posted, so the button's handler has run before the pump begins; the
    // pump then takes in whatever the handler posted.
    void press(int id) {
        SendMessageW(control(id), BM_CLICK, 0, 0);
        ASSERT_NO_FATAL_FAILURE(pump());
    }
    // The keys are posted so that they pass pre_translate in pump; a sent message would go
    // straight to the control. The 1 is a repeat count of one, and 0xC0000001 adds the two top
    // bits, which say that the key was down and is now being released.
    void key(HWND target, WPARAM vk) {
        SetFocus(target);
        PostMessageW(target, WM_KEYDOWN, vk, 1);
        PostMessageW(target, WM_KEYUP, vk, 0xC0000001);
        ASSERT_NO_FATAL_FAILURE(pump());
    }
    int chosen_action() { return static_cast<int>(SendMessageW(actions(), LB_GETCURSEL, 0, 0)); }
    // The -1 passed in starts the search before row 0, and -1 also comes back when no row is
    // selected, just as LB_ERR does for chosen_action.
    int chosen_file() { return ListView_GetNextItem(files(), -1, LVNI_SELECTED); }
    // Hands over the messages and leaves the record empty, so the next check sees just what was
    // said after this one.
    std::vector<AskedMessage> take_asked() { return std::exchange(asked, {}); }
    // A tooltip's tool is found by the pair of owner window and id, and the id here is the RUN
    // button's handle, not its control number. Both must match what the window registered, or the
    // text stays empty.
    std::wstring run_tooltip() {
        wchar_t text[512] = {};
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = window->hwnd();
        tool.uId = reinterpret_cast<UINT_PTR>(control(IDC_CMDRUN));
        tool.lpszText = text;
        SendMessageW(window->tooltip(), TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&tool));
        return text;
    }
    // Turns screen coordinates into those of the window's client area, the ones the layout tables
    // use. The rectangle is handed over as two points, its corners, hence the 2.
    RECT place_in_client(HWND c) {
        RECT r{};
        GetWindowRect(c, &r);
        MapWindowPoints(HWND_DESKTOP, window->hwnd(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    DocumentTree tree;
    // The window is told that this is the program's own folder, so tests put the recording driver
    // and doravel.chm here. `start` is the working folder it opens on.
    TempDir own;
    TempDir start;
    std::vector<AskedMessage> asked;
    // Members are destroyed from the last to the first, so a window still alive at that point goes
    // before the messages and folders declared above it.
    std::unique_ptr<frmMain> window;
};

// What RUN must say while an action or a document is still to be chosen.
const AskedMessage kRefusal{to_wide(kTitle), L"You must select an Action and a File to work on."};

TEST_F(Window, OpensWithTheActionsTheStartFolderAndTheFocusInTheDocumentList) {
    wchar_t caption[64] = {};
    GetWindowTextW(window->hwnd(), caption, 64);
    EXPECT_STREQ(caption, to_wide(kWindowCaption).c_str());
    std::vector<std::wstring> keywords;
    for (const std::string& keyword : kActionKeywords) keywords.push_back(to_wide(keyword));
    EXPECT_EQ(action_rows(), keywords);
    EXPECT_EQ(chosen_action(), LB_ERR);
    EXPECT_EQ(file_rows(), std::vector<std::wstring>{L"started-here.txt"});
    EXPECT_EQ(chosen_file(), -1);
    EXPECT_EQ(GetFocus(), files());
    const LONG style = GetWindowLongW(window->hwnd(), GWL_STYLE);
    EXPECT_FALSE(style & WS_THICKFRAME);  // not resizable
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    // The icon may be set on the window or on its class; either one will do.
    EXPECT_NE(
        SendMessageW(window->hwnd(), WM_GETICON, ICON_BIG, 0) != 0 || GetClassLongPtrW(window->hwnd(), GCLP_HICON) != 0,
        false);
}

TEST_F(Window, ControlsStandWhereTheyWereDrawnAtEveryDpi) {
    // The 144 dpi numbers are the 96 dpi ones times 1.5, with halves rounded up: the client width
    // 355 gives 532.5 and so 533, and the list's bottom edge 267 gives 400.5 and so 401.
    const struct {
        UINT dpi;
        SIZE client;
        RECT file_list;
        RECT run;
    } cases[] = {
        {96, {355, 318}, {160, 40, 321, 267}, {56, 280, 121, 297}},
        {144, {533, 477}, {240, 60, 482, 401}, {84, 420, 182, 446}},
    };
    // Every control where it was drawn, at 96 dpi.
    const struct {
        int id;
        RECT place;
    } controls[] = {
        {IDC_LABEL1, {64, 16, 105, 33}},     {IDC_LABEL2, {144, 16, 169, 33}},      {IDC_LABEL3, {208, 16, 241, 33}},
        {IDC_HH_DISPLAY, {280, 8, 321, 33}}, {IDC_LSTACTION, {32, 40, 145, 265}},   {IDC_LSTFILE, {160, 40, 321, 267}},
        {IDC_CMDRUN, {56, 280, 121, 297}},   {IDC_CMDDELETE, {168, 280, 313, 297}},
    };
    // The table of places holds for 96 dpi, so a desktop at another dpi stops the test here
    // instead of failing at each control.
    ASSERT_EQ(window->dpi(), 96u);
    for (const auto& c : controls) {
        const RECT place = place_in_client(control(c.id));
        EXPECT_TRUE(EqualRect(&place, &c.place))
            << c.id << ": " << place.left << "," << place.top << "," << place.right << "," << place.bottom;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        // The 96 dpi case is checked as the window opened. For 144 the message carries the
        // window's present rectangle as the suggested one, so the larger size has to come from the
        // window's own layout.
        if (c.dpi != window->dpi()) {
            RECT frame{};
            GetWindowRect(window->hwnd(), &frame);
            SendMessageW(window->hwnd(), WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi), reinterpret_cast<LPARAM>(&frame));
            ASSERT_NO_FATAL_FAILURE(pump());
        }
        RECT client{};
        GetClientRect(window->hwnd(), &client);
        EXPECT_EQ(client.right, c.client.cx);
        EXPECT_EQ(client.bottom, c.client.cy);
        const RECT list = place_in_client(files());
        EXPECT_TRUE(EqualRect(&list, &c.file_list))
            << list.left << "," << list.top << "," << list.right << "," << list.bottom;
        const RECT run = place_in_client(control(IDC_CMDRUN));
        EXPECT_TRUE(EqualRect(&run, &c.run)) << run.left << "," << run.top << "," << run.right << "," << run.bottom;
        // Every control in the window's 8-point font, at this dpi.
        for (const auto& each : controls) {
            const auto font = reinterpret_cast<HFONT>(SendMessageW(control(each.id), WM_GETFONT, 0, 0));
            LOGFONTW face{};
            ASSERT_EQ(GetObjectW(font, sizeof face, &face), static_cast<int>(sizeof face)) << each.id;
            // A negative height asks for the height of the characters without the internal
            // leading. MulDiv rounds to the nearest whole number: 8 points are 10.67 pixels at 96
            // dpi, giving -11, and exactly 16 at 144 dpi, giving -16.
            EXPECT_EQ(face.lfHeight, -MulDiv(8, static_cast<int>(c.dpi), 72)) << each.id;
        }
    }
}

// The system dpi as the display settings set it, for processes started
// while the object lives.
class SystemDpi {
public:
    // Keeps the old value before writing the new one. `had_` stays false when LogPixels is absent
    // or is not a DWORD, and tells the destructor whether to write back or delete.
    explicit SystemDpi(DWORD dpi) {
        DWORD size = sizeof old_;
        had_ = RegGetValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", RRF_RT_REG_DWORD, nullptr, &old_, &size) ==
               ERROR_SUCCESS;
        RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", REG_DWORD, &dpi, sizeof dpi);
    }
    ~SystemDpi() {
        // Where there was no value, it is deleted again: writing some default in its place would
        // leave a setting for programs started later.
        if (had_)
            RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", REG_DWORD, &old_, sizeof old_);
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels");
    }
    // A copy would put the old value back a second time, perhaps while another SystemDpi is in
    // force.
    SystemDpi(const SystemDpi&) = delete;
    SystemDpi& operator=(const SystemDpi&) = delete;

private:
    static constexpr const wchar_t* kKey = L"Control Panel\\Desktop";
    bool had_ = false;
    DWORD old_ = 0;
};

// Carries the process id into the EnumWindows callback and the window it finds back out, through
// the one LPARAM the callback gets.
struct ProcessWindow {
    DWORD process;
    HWND found;
};

// Runs the messages of this thread for `milliseconds`, or until `done`.
void run_messages(
    int milliseconds, const std::function<bool()>& done = [] { return false; }) {
    (void)wait_until(done, std::chrono::milliseconds(milliseconds), [] {
        // PeekMessageW returns at once on an empty queue; GetMessageW would block there and keep
        // the time limit from being looked at.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(5);
    });
}

// The window paints before it reads its working folder, and says nothing of
// a read that has not begun.
TEST(WindowAtStart, PaintsBeforeItReadsItsWorkingFolder) {
    TempDir own, start;
    write_file(start / "started-here.txt", "x");
    ASSERT_EQ(platform::set_working_folder(start.str()), "");
    {
        // The inner scope destroys the window before the working folder changes and before the two
        // temporary folders are removed.
        frmMain window(own.str());
        // The window is still hidden, so it has not painted and must not have begun to read.
        // reading() is already true in this state, while the notice has to stay out of sight.
        run_messages(50);
        EXPECT_TRUE(window.launcher().lstFile.reading());
        const HWND notice = GetDlgItem(window.control(IDC_LSTFILE), IDC_LSTFILE_NOTICE);
        EXPECT_EQ(GetWindowLongW(notice, GWL_STYLE) & WS_VISIBLE, 0);
        ShowWindow(window.hwnd(), SW_SHOWNORMAL);
        // Showing the window brings on the first paint and then the read, which must end with the
        // one file in the folder.
        run_messages(5000, [&] { return !window.launcher().lstFile.reading(); });
        EXPECT_FALSE(window.launcher().lstFile.reading());
        EXPECT_EQ(window.launcher().lstFile.count(), 1);
    }
    EXPECT_EQ(platform::set_working_folder(platform::program_folder()), "");
}

// The program opens at its true size for the dpi it starts at, not only
// after a change of dpi.
TEST(WindowAtStart, OpensAtItsSizeForTheSystemDpi) {
    // Each number is the 96 dpi one scaled and rounded to the nearest, halves up: at 120 dpi the
    // client area of 355 by 318 becomes 443.75 by 397.5, so 444 by 398.
    const struct {
        DWORD dpi;
        SIZE client;
        RECT run;
    } cases[] = {
        {120, {444, 398}, {70, 350, 151, 371}},
        {144, {533, 477}, {84, 420, 182, 446}},
        {192, {710, 636}, {112, 560, 242, 594}},
    };
    std::wstring program = to_wide(platform::program_folder()) + L"\\doravel.exe";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        // Set before the process starts, since a process takes the system dpi at its start, and
        // put back at the end of each pass, after the process has been waited for.
        const SystemDpi dpi(c.dpi);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        ASSERT_TRUE(
            CreateProcessW(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started));
        ProcessWindow window{started.dwProcessId, nullptr};
        // EnumWindows takes a plain function pointer, so the inner lambda captures nothing and
        // gets `window` through its LPARAM. It returns FALSE once it has found a match, which ends
        // the search and makes EnumWindows return FALSE too; success is therefore read from
        // `found`.
        const auto shown = [&] {
            EnumWindows(
                [](HWND hwnd, LPARAM data) -> BOOL {
                    auto& wanted = *reinterpret_cast<ProcessWindow*>(data);
                    DWORD process = 0;
                    GetWindowThreadProcessId(hwnd, &process);
                    wchar_t name[64] = {};
                    GetClassNameW(hwnd, name, 64);
                    // The process may own other top-level windows, and another process may have a
                    // window of this class, so both are compared. Visibility matters because the
                    // window is measured right after this.
                    if (process == wanted.process && lstrcmpW(name, L"Doravel.frmMain") == 0 && IsWindowVisible(hwnd))
                        wanted.found = hwnd;
                    return wanted.found == nullptr;
                },
                reinterpret_cast<LPARAM>(&window));
            return window.found != nullptr;
        };
        // The new process needs time to open its window, so the search is repeated every 50 ms for
        // up to 20 seconds.
        ASSERT_TRUE(wait_until(shown, std::chrono::seconds(20), [] { Sleep(50); }));
        RECT client{};
        GetClientRect(window.found, &client);
        EXPECT_EQ(client.right, c.client.cx);
        EXPECT_EQ(client.bottom, c.client.cy);
        RECT run{};
        GetWindowRect(GetDlgItem(window.found, IDC_CMDRUN), &run);
        MapWindowPoints(HWND_DESKTOP, window.found, reinterpret_cast<POINT*>(&run), 2);
        EXPECT_TRUE(EqualRect(&run, &c.run)) << run.left << "," << run.top << "," << run.right << "," << run.bottom;
        // The window is asked to close as a user would close it, and its process must end before
        // the next dpi is set.
        PostMessageW(window.found, WM_CLOSE, 0, 0);
        EXPECT_EQ(WaitForSingleObject(started.hProcess, 20000), WAIT_OBJECT_0);
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
}

// The family of the font selected into `dc`, as the font file names it:
// the font a face stands for.
std::wstring family_of(HDC dc) {
    // The first call just asks how many bytes are needed, for the names stored after the structure
    // vary in length. It gives 0 for a font without outlines, and the result is then an empty
    // name.
    const UINT size = GetOutlineTextMetricsW(dc, 0, nullptr);
    if (size == 0) return {};
    std::vector<char> buffer(size);
    auto* metrics = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
    if (GetOutlineTextMetricsW(dc, size, metrics) == 0) return {};
    // otmpFamilyName is declared as a pointer but holds an offset in bytes from the start of the
    // structure, so it is added to the buffer's address and not followed.
    return reinterpret_cast<const wchar_t*>(buffer.data() + reinterpret_cast<std::uintptr_t>(metrics->otmpFamilyName));
}

// At every dpi, in the font the window has there (Tahoma's
// "ACTION" at 140 dpi is wider than its place in the layout).
TEST_F(Window, EveryCaptionFitsItsControl) {
    // 55 steps from 72 to 288 dpi. Rounding makes the font and the layout grow unevenly, so a
    // caption can fit at one dpi and not at the next.
    for (UINT dpi = 72; dpi <= 288; dpi += 4) {
        SCOPED_TRACE(dpi);
        if (dpi != window->dpi()) {
            RECT frame{};
            GetWindowRect(window->hwnd(), &frame);
            SendMessageW(window->hwnd(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&frame));
            pump();
        }
        // Run by the wide font's test, the labels, which take their
        // captions' width; the buttons keep the layout's.
        const wchar_t* expected = _wgetenv(L"DORAVEL_WINDOW_FACE");
        for (const int id : {IDC_LABEL1, IDC_LABEL2, IDC_LABEL3, IDC_HH_DISPLAY, IDC_CMDRUN, IDC_CMDDELETE}) {
            SCOPED_TRACE(id);
            const bool is_button = id == IDC_HH_DISPLAY || id == IDC_CMDRUN || id == IDC_CMDDELETE;
            // With a wide font in force the buttons are left out, since their width comes from the
            // layout and not from their captions.
            if (expected != nullptr && is_button) continue;
            const HWND c = control(id);
            wchar_t text[64] = {};
            const int length = GetWindowTextW(c, text, 64);
            const HDC dc = GetDC(c);
            // A control's device context starts out with the system font, so the control's own has
            // to be selected before measuring. The former one goes back in before the context is
            // released.
            const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0)));
            SIZE extent{};
            GetTextExtentPoint32W(dc, text, length, &extent);
            TEXTMETRICW metrics{};
            GetTextMetricsW(dc, &metrics);
            const std::wstring face = family_of(dc);
            SelectObject(dc, old);
            ReleaseDC(c, dc);
            RECT r{};
            GetClientRect(c, &r);
            // A button loses 3 pixels on each side to its frame, so its caption has 6 fewer than
            // the client width. Labels have no frame.
            const int frame = is_button ? 2 * 3 : 0;
            EXPECT_LE(extent.cx + frame, r.right)
                << platform::win::to_utf8(text) << " in " << platform::win::to_utf8(face.c_str());
            EXPECT_LE(metrics.tmHeight, r.bottom);
            // And in that font.
            if (expected != nullptr) {
                // Shows that the substitute took effect. Without this check the usual dialog font
                // could be measured instead, and the wide font's test would pass having tried
                // nothing.
                EXPECT_EQ(face, expected);
            }
        }
    }
}

// Lists the fonts by name instead of creating one, because GDI answers a request for a missing
// face with some other font. The callback runs if there is at least one match, notes it and
// returns 0 to stop the listing.
bool font_installed(const wchar_t* face) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    const HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(
        dc, &wanted,
        [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) -> int {
            *reinterpret_cast<bool*>(found) = true;
            return 0;
        },
        reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

// The dialog font stands for another, as the system's font substitutes say,
// until the end of the scope.
class SubstitutedDialogFont {
public:
    explicit SubstitutedDialogFont(const wchar_t* face) {
        // The key belongs to the whole machine and may refuse to be opened for writing. `key_` is
        // then null, done() returns false and the destructor leaves the registry alone.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key_) != ERROR_SUCCESS) {
            key_ = nullptr;
            return;
        }
        DWORD size = sizeof old_;
        // `size` counts bytes, not characters. `had_` decides whether the destructor writes the
        // old face back or removes the value.
        had_ = RegQueryValueExW(key_, kName, nullptr, nullptr, reinterpret_cast<BYTE*>(old_), &size) == ERROR_SUCCESS;
        set(face);
    }
    ~SubstitutedDialogFont() {
        if (key_ == nullptr) return;
        if (had_)
            set(old_);
        else
            RegDeleteValueW(key_, kName);
        RegCloseKey(key_);
    }
    SubstitutedDialogFont(const SubstitutedDialogFont&) = delete;
    SubstitutedDialogFont& operator=(const SubstitutedDialogFont&) = delete;
    bool done() const { return key_ != nullptr; }

private:
    void set(const wchar_t* face) {
        // The size of a REG_SZ value is in bytes and includes the closing null: "DejaVu Sans" has
        // 11 characters, so 12 times 2 makes 24 bytes.
        RegSetValueExW(key_, kName, 0, REG_SZ, reinterpret_cast<const BYTE*>(face),
                       static_cast<DWORD>((lstrlenW(face) + 1) * sizeof(wchar_t)));
    }
    static constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes";
    static constexpr wchar_t kName[] = L"MS Shell Dlg 2";
    HKEY key_ = nullptr;
    bool had_ = false;
    wchar_t old_[LF_FACESIZE + 1] = {};
};

// Whatever font the system gives for the dialog font, the labels have room
// for their captions: in fonts at least as wide as Windows' own UI fonts
// (Tahoma, Segoe UI, Microsoft Sans Serif), each label's caption is measured
// as above, at every dpi, in a window started after the substitute is set,
// for fonts are looked up when a program starts.
TEST(WindowFonts, EveryLabelFitsItsCaptionInAWideFontToo) {
    // Counts the faces that were really tried, so that a machine with neither of them reports a
    // skipped test and not a pass.
    int tried = 0;
    for (const wchar_t* face : {L"DejaVu Sans", L"Liberation Sans"}) {
        SCOPED_TRACE(platform::win::to_utf8(face));
        if (!font_installed(face)) continue;
        ++tried;
        // In force before the child process starts and undone after the wait for it, since both
        // this object and the environment variable below live to the end of the pass.
        const SubstitutedDialogFont substitute(face);
        ASSERT_TRUE(substitute.done());
        // The child inherits this variable. It tells the test there which face to expect and to
        // measure the labels alone.
        const ScopedEnv expected("DORAVEL_WINDOW_FACE", platform::win::to_utf8(face).c_str());
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        // Starts this same test program again for that single test. The path is quoted because it
        // may hold spaces, and the line is kept in a string of its own because CreateProcessW may
        // write into the buffer it is given.
        std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_filter=Window.EveryCaptionFitsItsControl";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(
            CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
        CloseHandle(process.hThread);
        const bool ended = WaitForSingleObject(process.hProcess, 40000) == WAIT_OBJECT_0;
        // A child still running after 40 seconds is ended, and `ended` makes the test fail
        // whatever its exit status.
        if (!ended) TerminateProcess(process.hProcess, 1);
        DWORD status = 1;
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hProcess);
        EXPECT_TRUE(ended);
        EXPECT_EQ(status, 0u) << "some label's caption does not fit";
    }
    if (tried == 0) GTEST_SKIP() << "neither DejaVu Sans nor Liberation Sans is installed";
}

TEST_F(Window, TabOrderStartsInTheDocumentList) {
    // The list stands at both ends, so the loop also checks that the order comes round to where it
    // began.
    const int order[] = {IDC_LSTFILE, IDC_LSTACTION, IDC_CMDRUN, IDC_CMDDELETE, IDC_HH_DISPLAY, IDC_LSTFILE};
    HWND at = files();
    for (const int id : order) {
        EXPECT_EQ(GetDlgCtrlID(at), id);
        at = GetNextDlgTabItem(window->hwnd(), at, FALSE);
    }
    // The loop asks Windows for the order; this presses a real Tab and so tests that the window's
    // message handling follows it.
    ASSERT_NO_FATAL_FAILURE(key(files(), VK_TAB));
    EXPECT_EQ(GetFocus(), actions());
}

// A screen reader names a list after the label just before it.
TEST_F(Window, EachListFollowsTheLabelThatNamesIt) {
    const struct {
        int list;
        const wchar_t* name;
    } cases[] = {{IDC_LSTACTION, L"ACTION"}, {IDC_LSTFILE, L"FILE"}};
    for (const auto& c : cases) {
        // The sibling just before the list in the window order, which is also the order in which
        // the controls are tabbed through.
        const HWND label = GetWindow(control(c.list), GW_HWNDPREV);
        wchar_t text[32] = {};
        GetWindowTextW(label, text, 32);
        EXPECT_STREQ(text, c.name);
    }
}

TEST_F(Window, MouseChoicesRunTheDriverAndReset) {
    tree.add("dn", "poem.dn");
    tree.add("dn", "SONG.DN");
    RecordingDriver driver(own.path());
    ASSERT_NO_FATAL_FAILURE(click_action(L"SHOW_DN"));
    // The order ignores case: by character codes the capital S of "SONG.DN" would come before the
    // p of "poem.dn".
    EXPECT_EQ(file_rows(), (std::vector<std::wstring>{L"poem.dn", L"SONG.DN"}));
    // Once an action is chosen, a helper waits for RUN.
    EXPECT_TRUE(wait_until([] { return !helpers_of_ours().empty(); }, std::chrono::seconds(20)));
    ASSERT_NO_FATAL_FAILURE(click_file(L"poem.dn"));
    // The tooltip shows the command that RUN would start, with the document's name stripped of its
    // extension, just as the driver receives it below.
    EXPECT_EQ(run_tooltip(), L"DORSHOW.BAT SHOW_DN \"poem\"");
    ASSERT_NO_FATAL_FAILURE(press(IDC_CMDRUN));
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_DN", "poem"}));
    EXPECT_TRUE(take_asked().empty());
    // RUN clears both choices but keeps the list of actions. The second press, which must be
    // refused, shows that the launcher has forgotten them too, not just the controls.
    EXPECT_EQ(action_rows().size(), kActionKeywords.size());
    EXPECT_EQ(chosen_action(), LB_ERR);
    EXPECT_EQ(chosen_file(), -1);
    EXPECT_EQ(run_tooltip(), L"Choose an action and a document first.");
    ASSERT_NO_FATAL_FAILURE(press(IDC_CMDRUN));
    EXPECT_EQ(take_asked(), std::vector<AskedMessage>{kRefusal});
}

TEST_F(Window, AChoiceCannotBeClearedByTheUser) {
    tree.add("dn", "poem.dn");
    RecordingDriver driver(own.path());
    ASSERT_NO_FATAL_FAILURE(click_action(L"SHOW_DN"));
    ASSERT_NO_FATAL_FAILURE(click_file(L"poem.dn"));
    // In an ordinary list view, Ctrl+click on the selected row deselects it, and so does a click
    // on the empty space below. Here the choice has to outlast both.
    ASSERT_NO_FATAL_FAILURE(click_file(L"poem.dn", MK_CONTROL));
    EXPECT_EQ(chosen_file(), 0) << "after Ctrl+click";
    ASSERT_NO_FATAL_FAILURE(click_action(L"SHOW_DN", MK_CONTROL));
    EXPECT_EQ(chosen_action(), 0) << "after Ctrl+click";
    // The list is 227 pixels high at 96 dpi and has one entry, so y = 200 lies inside the control
    // and well below that row.
    ASSERT_NO_FATAL_FAILURE(click(files(), {5, 200}));  // below the entries
    EXPECT_EQ(chosen_file(), 0) << "after a click below the entries";
    ASSERT_NO_FATAL_FAILURE(key(files(), VK_SPACE));
    EXPECT_EQ(chosen_file(), 0) << "after space";
    EXPECT_EQ(window->launcher().lstFile.Tag, "poem");
    ASSERT_NO_FATAL_FAILURE(press(IDC_CMDRUN));
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_DN", "poem"}));
}

TEST_F(Window, TheKeyboardChoosesAndEnterPressesTheFocusedButton) {
    tree.add("dn", "poem.dn");
    tree.add("dn", "SONG.DN");
    RecordingDriver driver(own.path());
    ASSERT_NO_FATAL_FAILURE(key(actions(), VK_DOWN));  // the first Down chooses the first entry
    EXPECT_EQ(window->launcher().lstAction.Tag, "SHOW_DN");
    ASSERT_NO_FATAL_FAILURE(key(files(), VK_DOWN));
    EXPECT_EQ(window->launcher().lstFile.Tag, "poem");
    // End goes to the last row, which is SONG.DN, as the order ignores case.
    ASSERT_NO_FATAL_FAILURE(key(files(), VK_END));
    EXPECT_EQ(window->launcher().lstFile.Tag, "SONG");
    ASSERT_NO_FATAL_FAILURE(key(control(IDC_CMDRUN), VK_RETURN));
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_DN", "SONG"}));
    ASSERT_NO_FATAL_FAILURE(key(control(IDC_CMDDELETE), VK_RETURN));
    // The tree starts without an out.toc, and the message is the same as for a file that was
    // there.
    EXPECT_EQ(take_asked(), (std::vector<AskedMessage>{{to_wide(kTitle), L"Table of Contents Deleted."}}));
    ASSERT_NO_FATAL_FAILURE(key(files(), VK_RETURN));  // no default button: Enter elsewhere presses nothing
    EXPECT_TRUE(take_asked().empty());
}

TEST_F(Window, AMissingFolderShowsANoticeInsteadOfEntries) {
    // The tree makes this folder empty, so a plain remove is enough. The action then points at a
    // folder that does not exist.
    fs::remove(tree.folder("ips"));
    ASSERT_NO_FATAL_FAILURE(click_action(L"SHOW_IPS"));
    // The notice is a child window of the list, so it is looked up there and not in the main
    // window.
    const HWND notice = GetDlgItem(files(), IDC_LSTFILE_NOTICE);
    EXPECT_TRUE(IsWindowVisible(notice));
    wchar_t text[256] = {};
    GetWindowTextW(notice, text, 256);
    EXPECT_STREQ(text, L"The folder c:\\LocalMiKTeX 2.6\\doc\\ips does not exist.");
    EXPECT_EQ(ListView_GetItemCount(files()), 0);
    // An action whose folder exists must take the notice away again and show the entries in its
    // place.
    tree.add("txt", "hymn.txt");
    ASSERT_NO_FATAL_FAILURE(click_action(L"SHOW_TXT"));
    EXPECT_FALSE(IsWindowVisible(notice));
    EXPECT_EQ(file_rows(), std::vector<std::wstring>{L"hymn.txt"});
}

// The notice stands on the list, which is asked for its colours.
TEST_F(Window, TheNoticeIsGreyOnTheListsBackground) {
    fs::remove(tree.folder("ips"));
    ASSERT_NO_FATAL_FAILURE(click_action(L"SHOW_IPS"));
    const HWND notice = GetDlgItem(files(), IDC_LSTFILE_NOTICE);
    const HDC dc = GetDC(notice);
    // Sends the list the message that a static control sends its parent before it paints. The list
    // sets the two colours in `dc` and returns the brush for the background, so they can be read
    // back without looking at pixels.
    const auto brush =
        SendMessageW(files(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(notice));
    EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_GRAYTEXT));
    EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), GetSysColorBrush(COLOR_WINDOW));
    ReleaseDC(notice, dc);
}

// What the list was like each time it took its number of rows, read before
// the window, or Wine, fits its column again.
struct ListAtCount {
    // Whether the list had a horizontal scrollbar at that moment; `column` and `inside` are the
    // widths in pixels of its one column and of its client area, which a vertical scrollbar makes
    // narrower.
    bool scrolls_across;
    int column;
    int inside;
};
// Passes each message on first, so that the list already has its new count when it is measured,
// and the measuring is done before the sender of the count goes on. `seen` is the vector given to
// SetWindowSubclass.
LRESULT CALLBACK record_count(HWND list, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR seen) {
    const LRESULT result = DefSubclassProc(list, message, wparam, lparam);
    if (message == LVM_SETITEMCOUNT) {
        RECT inside{};
        GetClientRect(list, &inside);
        reinterpret_cast<std::vector<ListAtCount>*>(seen)->push_back(
            {(GetWindowLongW(list, GWL_STYLE) & WS_HSCROLL) != 0, ListView_GetColumnWidth(list, 0), inside.right});
    }
    return result;
}

// However many entries, the one column fits inside the list: no horizontal
// scrollbar covers the last row, not even for a moment while the list takes
// its new length.
TEST_F(Window, TheColumnFitsTheListAtEveryLength) {
    std::vector<ListAtCount> seen;
    constexpr UINT_PTR kRecorder = 0x7e57;
    ASSERT_TRUE(SetWindowSubclass(files(), record_count, kRecorder, reinterpret_cast<DWORD_PTR>(&seen)));
    // 3 entries fit without scrolling, while 30 need a vertical scrollbar, which takes width away
    // from the column. The second round writes the first three files again and adds 27.
    for (const int count : {3, 30}) {
        SCOPED_TRACE(count);
        seen.clear();
        for (int i = 0; i < count; ++i) tree.add("txt", "entry" + std::to_string(i) + ".txt");
        ASSERT_NO_FATAL_FAILURE(click_action(L"SHOW_TXT"));
        // This action lists the same folder, so the list takes its count once more while it
        // already has rows.
        ASSERT_NO_FATAL_FAILURE(click_action(L"TXT2HTML"));
        ASSERT_NO_FATAL_FAILURE(pump());
        const LONG style = GetWindowLongW(files(), GWL_STYLE);
        EXPECT_FALSE(style & WS_HSCROLL);
        EXPECT_EQ((style & WS_VSCROLL) != 0, count == 30);
        RECT inside{};
        GetClientRect(files(), &inside);
        EXPECT_EQ(ListView_GetColumnWidth(files(), 0), inside.right);
        // The loop below would pass on an empty record, so at least one count must have been seen.
        EXPECT_FALSE(seen.empty());
        for (const ListAtCount& list : seen) {
            EXPECT_FALSE(list.scrolls_across);
            EXPECT_LE(list.column, list.inside);
        }
    }
    // The callback writes to `seen`, which ends with this test, while the window lives on into
    // TearDown.
    RemoveWindowSubclass(files(), record_count, kRecorder);
}

// After RUN the listing shows from its first row, and a click chooses the
// row it lands on.
TEST_F(Window, AfterRunTheListShowsFromItsFirstRow) {
    RecordingDriver driver(own.path());
    // Numbers of two digits sort the same as text and as numbers, so entry10 is row 0 and entry49
    // is row 39.
    for (int i = 10; i < 50; ++i) tree.add("txt", "entry" + std::to_string(i) + ".txt");
    ASSERT_NO_FATAL_FAILURE(click_action(L"SHOW_TXT"));
    ListView_EnsureVisible(files(), 39, FALSE);
    ASSERT_NO_FATAL_FAILURE(pump());
    // If the list had not scrolled, being at the top after RUN would prove nothing.
    ASSERT_GT(ListView_GetTopIndex(files()), 0);
    ASSERT_NO_FATAL_FAILURE(click_file(L"entry49.txt"));
    ASSERT_NO_FATAL_FAILURE(press(IDC_CMDRUN));
    EXPECT_EQ(driver.take_args(), (Args{"SHOW_TXT", "entry49"}));
    EXPECT_EQ(ListView_GetTopIndex(files()), 0);
    RECT first{};
    ListView_GetItemRect(files(), 0, &first, LVIR_LABEL);
    // A list that still counted from its old scroll position would choose a later row than the one
    // under the pointer.
    ASSERT_NO_FATAL_FAILURE(click(files(), {(first.left + first.right) / 2, (first.top + first.bottom) / 2}));
    EXPECT_EQ(window->launcher().lstFile.Tag, "entry10");
}

// A name too long for the column keeps both its ends, so that names that
// differ only at the end still look different.
TEST_F(Window, LongNamesAreShortenedInTheMiddle) {
    const HDC dc = GetDC(files());
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(files(), WM_GETFONT, 0, 0)));
    const int width = ListView_GetColumnWidth(files(), 0) - 8;
    const auto width_of = [&](const std::wstring& text) {
        SIZE extent{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        return extent.cx;
    };
    // A name that fits comes back as it is, with no ellipsis.
    EXPECT_EQ(shortened_in_the_middle(dc, L"hymn.txt", width), L"hymn.txt");
    const std::wstring draft =
        shortened_in_the_middle(dc, L"Annual report of the parish council, first draft.txt", width);
    const std::wstring final = shortened_in_the_middle(dc, L"Annual report of the parish council, final.txt", width);
    for (const std::wstring& shown : {draft, final}) {
        SCOPED_TRACE(platform::win::to_utf8(shown));
        EXPECT_LE(width_of(shown), width);
        EXPECT_EQ(shown.rfind(L"Annual", 0), 0u);
        EXPECT_NE(shown.find(L"\u2026"), std::wstring::npos);
    }
    // "draft.txt" and "final.txt" are 9 characters each, so the part in which the two names differ
    // must be whole at the end.
    EXPECT_EQ(draft.substr(draft.size() - 9), L"draft.txt");
    EXPECT_EQ(final.substr(final.size() - 9), L"final.txt");
    // Letters beyond the first plane stay whole.
    std::wstring faces;
    // Each of these takes two UTF-16 units, so 40 of them make 80, and a cut at the wrong unit
    // would leave half a pair.
    for (int i = 0; i < 40; ++i) faces += L"\U0001F600";
    const std::wstring shown = shortened_in_the_middle(dc, faces + L".txt", width);
    EXPECT_LE(width_of(shown), width);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // A high half must have its low half right after it, and the pair is then stepped over as
        // one. A low half met on its own has lost its partner.
        if (IS_HIGH_SURROGATE(shown[i])) {
            EXPECT_TRUE(i + 1 < shown.size() && IS_LOW_SURROGATE(shown[i + 1])) << i;
            ++i;
        } else {
            EXPECT_FALSE(IS_LOW_SURROGATE(shown[i])) << i;
        }
    }
    SelectObject(dc, old);
    ReleaseDC(files(), dc);
}

// A character no font has is drawn as the font's default glyph, a box; the
// dialog font reaches the Indic scripts through the system's font links.
TEST_F(Window, BengaliGujaratiAndTamilNamesAreDrawnWithoutBoxes) {
    const std::vector<std::wstring> names{
        L"\u09AC\u09BE\u0982\u09B2\u09BE \u0997\u09BE\u09A8.txt",
        L"\u0A97\u0AC1\u0A9C\u0AB0\u0ABE\u0AA4\u0AC0 \u0A95\u0AB5\u0ABF\u0AA4\u0ABE.txt",
        L"\u0BA4\u0BAE\u0BBF\u0BB4\u0BCD \u0BAA\u0BBE\u0B9F\u0BB2\u0BCD.txt"};
    for (const std::wstring& name : names) tree.add("txt", platform::win::to_utf8(name));
    ASSERT_NO_FATAL_FAILURE(click_action(L"TXT2TAMIL"));
    ASSERT_EQ(file_rows().size(), names.size());

    const HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 48;
    // A negative height stores the rows from the top down. At 32 bits a pixel the rows need no
    // padding, so the picture is exactly 48 times 32 DWORDs.
    info.bmiHeader.biHeight = -32;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    const HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    const HGDIOBJ old_font = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(files(), WM_GETFONT, 0, 0)));
    // The picture of one character as the list draws text.
    const auto picture = [&](wchar_t c) {
        const RECT all{0, 0, 48, 32};
        // Painted white each time, or the character before would still show and two pictures of
        // the same glyph would differ.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ExtTextOutW(dc, 8, 8, 0, nullptr, &c, 1, nullptr);
        // GDI may hold back drawing calls for a while, and the pixels are read straight from
        // memory, so the drawing has to be finished first.
        GdiFlush();
        const auto* first = static_cast<const DWORD*>(bits);
        return std::vector<DWORD>(first, first + 48 * 32);
    };
    const std::vector<DWORD> box = picture(L'\u0378');  // assigned to nothing
    // If the default glyph were blank, a missing character would not look like a box, and the
    // comparison below could not tell one from the other.
    ASSERT_TRUE(box != picture(L' ')) << "the default glyph draws nothing";
    for (const std::wstring& name : file_rows()) {
        for (const wchar_t c : name) {
            if (c == L' ') continue;
            EXPECT_TRUE(picture(c) != box)
                << platform::win::to_utf8(name) << ": a box for U+" << std::hex << static_cast<int>(c);
        }
    }
    // A bitmap cannot be deleted while it is selected, so the old objects go back in first. The
    // font is the list's own and is not deleted here.
    SelectObject(dc, old_font);
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(Window, TheListFollowsItsFolderWithoutHoldingItOpen) {
    tree.add("txt", "a.txt");
    tree.add("txt", "c.txt");
    ASSERT_NO_FATAL_FAILURE(click_action(L"SHOW_TXT"));
    ASSERT_NO_FATAL_FAILURE(click_file(L"c.txt"));
    for (int i = 0; i < 10; ++i) tree.add("txt", "b" + std::to_string(i) + ".txt");
    // a.txt and c.txt with the ten new files make 12. Nothing is clicked, so the rows have to come
    // from the window watching the folder.
    ASSERT_TRUE(within(5000, [&] { return file_rows().size() == 12; }));
    // The ten files sort between a.txt and c.txt, so the chosen entry moves from row 1 to row 11.
    // The choice must follow the name and not the row number.
    EXPECT_EQ(file_rows()[chosen_file()], L"c.txt");  // the same entry, still chosen
    EXPECT_EQ(window->launcher().lstFile.Tag, "c");
    EXPECT_EQ(window->launcher().lstAction.Tag, "SHOW_TXT");

    fs::remove(tree.folder("txt") / "c.txt");
    ASSERT_TRUE(within(5000, [&] { return file_rows().size() == 11; }));
    EXPECT_EQ(chosen_file(), -1);
    EXPECT_EQ(window->launcher().lstFile.Tag, "");  // gone with it: RUN passes nothing the list does not show

    // Watched, the folder can still be renamed, and a folder made later lists.
    const fs::path elsewhere = tree.folder("txt-renamed");
    std::error_code error;
    // Windows refuses to rename a folder that is held open without leave to delete it. The
    // error_code form turns a refusal into a failed check instead of an exception.
    fs::rename(tree.folder("txt"), elsewhere, error);
    EXPECT_FALSE(error) << error.message();
    const HWND notice = GetDlgItem(files(), IDC_LSTFILE_NOTICE);
    ASSERT_TRUE(within(5000, [&] { return IsWindowVisible(notice) != FALSE; }));
    // The window was left with no folder to watch, and has to notice by itself that one of that
    // name is there again.
    fs::create_directory(tree.folder("txt"));
    tree.add("txt", "new.txt");
    ASSERT_TRUE(within(5000, [&] { return file_rows() == std::vector<std::wstring>{L"new.txt"}; }));
    EXPECT_FALSE(IsWindowVisible(notice));
}

TEST_F(Window, NoChangeToTheFolderIsMissed) {
    // A document made while a large folder is read.
    for (int i = 0; i < 1500; ++i) tree.add("txt", "page" + std::to_string(i) + ".txt");
    // The click is put together by hand because click_action would wait until the list had been
    // read. pump(false) can return while the 1500 names are still being read, so that the next
    // file is made during the read.
    const auto rows = action_rows();
    RECT r{};
    SendMessageW(actions(), LB_GETITEMRECT, std::find(rows.begin(), rows.end(), L"SHOW_TXT") - rows.begin(),
                 reinterpret_cast<LPARAM>(&r));
    PostMessageW(actions(), WM_LBUTTONDOWN, MK_LBUTTON, at({(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
    PostMessageW(actions(), WM_LBUTTONUP, 0, at({(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
    ASSERT_NO_FATAL_FAILURE(pump(false));
    tree.add("txt", "made-while-reading.txt");
    // 1500 pages and the late one. A listing that missed the change would stay at 1500.
    EXPECT_TRUE(within(3000, [&] { return ListView_GetItemCount(files()) == 1501; }));

    // A folder that keeps changing, a file every 100 ms, shows its files
    // while it changes.
    ASSERT_NO_FATAL_FAILURE(click_action(L"TXT2HTML"));
    fs::remove_all(tree.folder("txt"));
    fs::create_directory(tree.folder("txt"));
    ASSERT_NO_FATAL_FAILURE(pump());
    // Both are shared between this thread, which runs the window, and the one that makes the
    // files, hence atomic.
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::thread maker([&] {
        while (!stop) {
            tree.add("txt", "step" + std::to_string(made++) + ".txt");
            Sleep(100);
        }
    });
    // step2.txt is made about 200 ms in and more files follow every 100 ms. A window that waited
    // for the folder to fall quiet before listing it would show nothing within these 1.5 seconds.
    const bool shown = within(1500, [&] {
        const auto names = file_rows();
        return std::find(names.begin(), names.end(), L"step2.txt") != names.end();
    });
    // The thread is stopped and joined before the checks: it uses `tree` and the two variables
    // above, and destroying a thread that has not been joined ends the program.
    stop = true;
    maker.join();
    EXPECT_TRUE(shown) << made << " files made";
    EXPECT_EQ(window->launcher().lstAction.Tag, "TXT2HTML");
}

TEST_F(Window, DeleteTableOfContentsSaysWhatHappened) {
    const fs::path tmp = tree.drive_c() / "tmp";
    for (const auto& c : table_of_contents_cases()) {
        SCOPED_TRACE(c.name);
        // Each case starts with no tmp folder at all and builds what it needs, so nothing carries
        // over from the case before.
        fs::remove_all(tmp);
        c.make(tmp);
        ASSERT_NO_FATAL_FAILURE(press(IDC_CMDDELETE));
        EXPECT_EQ(take_asked(), (std::vector<AskedMessage>{{to_wide(kTitle), to_wide(c.message)}}));
        EXPECT_FALSE(fs::is_regular_file(tmp / "out.toc"));
    }
    fs::remove_all(tmp);
}

TEST_F(Window, HelpShowsTheHelpFileOrSaysWhyNot) {
    ASSERT_NO_FATAL_FAILURE(press(IDC_HH_DISPLAY));
    const auto missing = take_asked();
    ASSERT_EQ(missing.size(), 1u);
    // rfind with position 0 tests the beginning of the text alone. What follows is the reason for
    // the failure, which the test leaves open.
    EXPECT_EQ(
        missing[0].text.rfind(L"The help file " + to_wide(utf8(own / "doravel.chm")) + L" could not be opened: ", 0),
        0u)
        << platform::win::to_utf8(missing[0].text);
    EXPECT_EQ(window->help_viewer(), nullptr);

    // Put in place while the window is open, so the same window that just failed must find it at
    // the next press.
    fs::copy_file(path_of(platform::program_folder()) / "doravel.chm", own / "doravel.chm");
    tree.add("dn", "poem.dn");
    ASSERT_NO_FATAL_FAILURE(click_action(L"SHOW_DN"));
    ASSERT_NO_FATAL_FAILURE(press(IDC_HH_DISPLAY));
    EXPECT_TRUE(take_asked().empty());
    ASSERT_NE(window->help_viewer(), nullptr);
    EXPECT_TRUE(IsWindow(window->help_viewer()));
    // Opening the help leaves the chosen action as it was.
    EXPECT_EQ(window->launcher().lstAction.Tag, "SHOW_DN");
    // The viewer is a window of its own, so the test closes it before the main window is taken
    // down.
    DestroyWindow(window->help_viewer());
}

}  // namespace
}  // namespace doravel::win32
