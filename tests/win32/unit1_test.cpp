/*
 * Drives the main form end to end on a real window of the test thread, with its clock, sound
 * player and autostart store replaced by fakes that record what they are asked. Each test makes a
 * temporary program folder with a Chinese name and, through Create, optionally writes a settings
 * file before building, creating and showing the form. It then acts through window messages and
 * checks the controls, the settings file, the fakes' calls and any message boxes. The real timer
 * is kept out of the way: Pump drains every message but the tick, and TickAt sets the fake time
 * and runs one tick itself, so each step sees one exact instant.
 */
#include "shell/win32/Unit1.h"

#include "core/autostart_store.h"
#include "core/settings_store.h"
#include "core/sound_output.h"
#include "core/sounds.h"
#include "core/system.h"
#include "settings_file.h"
#include "shell/win32/message_window.h"
#include "shell/win32/single_instance.h"

#include <oleacc.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace form = vlm::form;
using vlm::sys::Narrow;
using vlm::sys::Widen;

namespace {

// Clock whose reading is whatever the test last stored in `now`, so every read within one step
// gives the same instant.
class FakeTime final : public vlm::TimeSource {
public:
    std::chrono::system_clock::time_point now {};
    std::chrono::system_clock::time_point Now() const override { return now; }
};

// Records each Play as "play <path>" and each Stop as "stop", in call order, so tests can compare
// the whole sequence the form produced.
class FakePlayer final : public vlm::SoundOutput {
public:
    std::vector<std::string> calls;
    // A test may set this directly to make the form believe a sound is still running.
    bool playing = false;
    std::string failure;
    std::string Play(const std::string& path) override
    {
        calls.push_back("play " + path);
        // A non-empty `failure` is returned as the open's error text and leaves nothing playing.
        playing = failure.empty();
        return failure;
    }
    bool IsPlaying() const override { return playing; }
    void Stop() override
    {
        calls.push_back("stop");
        playing = false;
    }
};

// Records "register <dir>" and "unregister <dir>" in call order; RegisterAutostart returns
// `failure`, and IsRegistered answers false for any folder.
class FakeAutostart final : public vlm::AutostartStore {
public:
    std::vector<std::string> calls;
    std::string failure;
    std::string RegisterAutostart(const std::string& programDir) override
    {
        calls.push_back("register " + programDir);
        return failure;
    }
    void UnregisterAutostart(const std::string& programDir) override { calls.push_back("unregister " + programDir); }
    bool IsRegistered(const std::string&) const override { return false; }
};

// UTC second at which the reference clock (UTC+8) shows 2015-02-12 (a Thursday) at h:m:s.
std::int64_t Thu(int h, int m, int s)
{
    using namespace std::chrono;
    // Midnight UTC of the date plus h:m:s, less the reference offset, so the reference clock reads
    // h:m:s on that day; Thu(10, 0, 1) is exactly one second after Thu(10, 0, 0).
    const sys_days date = year_month_day { year { 2015 }, month { 2 }, day { 12 } };
    return duration_cast<seconds>(date.time_since_epoch()).count() + h * 3600 + m * 60 + s
        - vlm::kReferenceOffsetSeconds;
}

// Runs what is queued for this thread's windows, leaving the real tick out: the tests give the ticks themselves.
void Pump()
{
    MSG message {};
    // Two ranges skip exactly kTickMessage, so a real timer tick stays queued; the second range is
    // only peeked when the first has nothing, and the loop ends when both are empty.
    while (PeekMessageW(&message, nullptr, 0, TForm1::kTickMessage - 1, PM_REMOVE)
        || PeekMessageW(&message, nullptr, TForm1::kTickMessage + 1, 0xFFFFFFFF, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::wstring WindowText(HWND window)
{
    // One extra element for the terminator; the returned string stops at the first null, so a
    // shorter actual text is not padded.
    std::vector<wchar_t> text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    return text.data();
}

std::wstring ClassName(HWND window)
{
    // GetClassNameW cuts a longer name to fit the 64 characters and still ends it with a null.
    wchar_t name[64] {};
    GetClassNameW(window, name, 64);
    return name;
}

// Where a control sits in its top-level window's client area.
RECT ClientRect(HWND control)
{
    RECT rect {};
    GetWindowRect(control, &rect);
    // Treats the RECT as two POINTs and maps them from screen coordinates into the root window's
    // client area.
    MapWindowPoints(nullptr, GetAncestor(control, GA_ROOT), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

LOGFONTW FontOf(HWND control)
{
    LOGFONTW font {};
    // WM_GETFONT gives a null handle for a control left on the system font; GetObjectW then fills
    // nothing and the zeroed font fails the tests' height check.
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof(font), &font);
    return font;
}

// EnumThreadWindows callback: keeps visible windows of the message-box class and returns TRUE so
// enumeration goes on.
BOOL CALLBACK AddMessageWindow(HWND window, LPARAM list)
{
    if (ClassName(window) == vlm::win32::MessageWindow::kWindowClass && IsWindowVisible(window))
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// Every box of this thread that is open.
std::vector<HWND> OpenMessages()
{
    std::vector<HWND> boxes;
    // Only top-level windows of this thread are enumerated, so boxes owned by the form are found
    // but child controls are not.
    EnumThreadWindows(GetCurrentThreadId(), &AddMessageWindow, reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

// Hours whose cell is exactly 1, in order; a row with cells 7 and 14 set gives {7, 14}.
std::vector<int> TickedHours(const std::array<std::int32_t, vlm::kHourCount>& row)
{
    std::vector<int> hours;
    for (int h = 0; h < vlm::kHourCount; ++h)
        if (row[h] == 1)
            hours.push_back(h);
    return hours;
}

} // namespace

// Fixture that owns the fakes the form points at, so they must outlive m_form; TearDown resets the
// form before anything else goes.
class Unit1Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder named in Chinese: paths go through the wide APIs whole.
        m_dir = fs::temp_directory_path() / (L"vlm-測試-" + std::to_wstring(GetCurrentProcessId()));
        std::error_code ignored;
        // Clears a folder left by an earlier run with the same process id, so no old settings file
        // is read.
        fs::remove_all(m_dir, ignored);
        fs::create_directories(m_dir);
        // Every test starts at 10:00:00 on the Thursday, plus the five milliseconds At adds by
        // default.
        At(Thu(10, 0, 0));
    }
    void TearDown() override
    {
        // The form goes first: its window owns the boxes, and the folder can only be removed once
        // nothing of the form uses it.
        m_form.reset();
        // The form made the program folder the current one.
        SetCurrentDirectoryW(fs::temp_directory_path().c_str());
        for (HWND box : OpenMessages())
            DestroyWindow(box);
        Pump();
        // Clears the read-only mark MakeSettingsReadOnly may have set, before the folder is
        // removed.
        SetFileAttributesW(ConfigPath().c_str(), FILE_ATTRIBUTE_NORMAL);
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    // A program folder with a settings file (Thursday 14:00 ticked, autostart off) unless told otherwise.
    void Create(bool writeSettings = true)
    {
        if (writeSettings) {
            vlm::Settings settings;
            // Index 4 is the day the form selects for the Thursday Thu() returns; the other rows
            // stay empty.
            settings.Schedule[4][14] = 1;
            settings.AutostartFlag = false;
            ASSERT_TRUE(vlm::test::SaveSettingsFile(Narrow(ConfigPath().wstring()), settings));
        }
        TForm1Services services;
        services.Form.Time = &m_time;
        services.Form.Player = &m_player;
        services.Form.Autostart = &m_autostart;
        // Counts calls so tests can check the cleanup runs on the first tick only; it reports no
        // files.
        services.Form.DeleteLegacyFiles = [this] {
            ++m_cleanups;
            return std::vector<std::string> {};
        };
        // The lambdas read the fixture's fields at each call, so a test may change m_tray between
        // ticks and the form sees it.
        services.TrayAvailable = [this] { return m_tray; };
        services.ExitRequested = [this] { ++m_exits; };
        // The program folder is m_dir: Dir() is what autostart is registered with and where sound
        // paths are built from.
        services.ExecutablePath = (m_dir / L"VLM.exe").wstring();
        // No folder of the user's own: the settings stay beside the program, whatever this machine's user has.
        services.Form.UserFolder = std::string();
        // The services are moved in; FormCreate loads settings before ShowForm shows the window,
        // and Pump runs what either posted.
        m_form = std::make_unique<TForm1>(std::move(services));
        m_form->FormCreate();
        m_form->Form().ShowForm();
        Pump();
    }

    // Sets the fake clock to `utcSecond` plus `ms` milliseconds; At(Thu(10, 0, 1), 400) reads
    // 10:00:01.400 on the reference clock.
    void At(std::int64_t utcSecond, int ms = 5)
    {
        m_time.now = std::chrono::system_clock::time_point { std::chrono::seconds { utcSecond }
            + std::chrono::milliseconds { ms } };
    }
    // One tick at exactly that second, then whatever the tick posted is dispatched before the test
    // looks.
    void TickAt(std::int64_t utcSecond)
    {
        At(utcSecond);
        m_form->Form().Timer1Timer();
        Pump();
    }

    HWND Control(TForm1::Id id) const { return m_form->Control(id); }
    fs::path ConfigPath() const { return m_dir / L"vlm1.cfg"; }
    std::string Dir() const { return Narrow(m_dir.wstring()); }
    vlm::Settings Saved() const
    {
        vlm::Settings saved;
        EXPECT_TRUE(vlm::test::LoadSettingsFile(Narrow(ConfigPath().wstring()), saved));
        return saved;
    }
    // Any save after this fails, which the form reports in a box; tests use it to prove no save
    // happens, or to force a failed one.
    void MakeSettingsReadOnly() const { SetFileAttributesW(ConfigPath().c_str(), FILE_ATTRIBUTE_READONLY); }
    void Touch(const fs::path& file) const
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }

    void Click(TForm1::Id id)
    {
        // BM_CLICK presses the button as a mouse click would, so the form gets the same
        // notification a user's click sends.
        SendMessageW(Control(id), BM_CLICK, 0, 0);
        Pump();
    }
    // A mouse click on hour item `hour`, on its check box or on its text.
    void ClickHour(int hour, bool onBox)
    {
        HWND list = Control(TForm1::kCheckListBox1);
        RECT item {};
        SendMessageW(list, LB_GETITEMRECT, hour, reinterpret_cast<LPARAM>(&item));
        // Six pixels in lands on the item's check box, forty on its text; vertically the item's
        // middle, in the list's client coordinates as LB_GETITEMRECT gives them.
        const LPARAM at = MAKELPARAM(item.left + (onBox ? 6 : 40), (item.top + item.bottom) / 2);
        SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(list, WM_LBUTTONUP, 0, at);
        Pump();
    }
    void PressSpaceOnHour(int hour)
    {
        HWND list = Control(TForm1::kCheckListBox1);
        // Moves the caret to the hour without selecting it, so the key sequence acts on that item.
        SendMessageW(list, LB_SETCARETINDEX, hour, FALSE);
        SendMessageW(list, WM_KEYDOWN, VK_SPACE, 0);
        SendMessageW(list, WM_CHAR, L' ', 0);
        SendMessageW(list, WM_KEYUP, VK_SPACE, 0);
        Pump();
    }
    // The user picks item `day` from the selector's list.
    void PickDay(int day)
    {
        HWND combo = Control(TForm1::kComboBox2);
        SendMessageW(combo, CB_SETCURSEL, day, 0);
        // CB_SETCURSEL sends no notification by itself, so the test sends the CBN_SELCHANGE a
        // user's pick would.
        SendMessageW(m_form->Handle(), WM_COMMAND, MAKEWPARAM(TForm1::kComboBox2, CBN_SELCHANGE),
            reinterpret_cast<LPARAM>(combo));
        Pump();
    }
    // The user replaces the selector's text by typing.
    void TypeDay(const std::wstring& text)
    {
        // The edit child exists only for an editable combo box; the ASSERT ends this helper early
        // if it is missing.
        HWND edit = FindWindowExW(Control(TForm1::kComboBox2), nullptr, L"Edit", nullptr);
        ASSERT_NE(edit, nullptr);
        // Selects the whole text so the first typed character replaces it, then each character
        // goes in as typed.
        SendMessageW(edit, EM_SETSEL, 0, -1);
        for (const wchar_t c : text)
            SendMessageW(edit, WM_CHAR, c, 0);
        Pump();
    }
    // The marks as the list holds them in each item's data, nonzero meaning ticked, not as they
    // are drawn.
    vlm::HourChecks ShownChecks() const
    {
        vlm::HourChecks checks {};
        for (int h = 0; h < vlm::kHourCount; ++h)
            checks[h] = SendMessageW(Control(TForm1::kCheckListBox1), LB_GETITEMDATA, h, 0) != 0;
        return checks;
    }
    std::vector<int> ShownHours() const
    {
        std::vector<int> hours;
        const vlm::HourChecks checks = ShownChecks();
        for (int h = 0; h < vlm::kHourCount; ++h)
            if (checks[h])
                hours.push_back(h);
        return hours;
    }
    bool Visible() const { return IsWindowVisible(m_form->Handle()) != FALSE; }

    fs::path m_dir;
    FakeTime m_time;
    FakePlayer m_player;
    FakeAutostart m_autostart;
    bool m_tray = true;
    int m_cleanups = 0;
    int m_exits = 0;
    std::unique_ptr<TForm1> m_form;
};

TEST_F(Unit1Test, WindowAsDefined)
{
    Create();
    HWND window = m_form->Handle();
    EXPECT_EQ(WindowText(window), Widen(form::kCaption));
    RECT client {};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, form::kClientWidth);
    EXPECT_EQ(client.bottom, form::kClientHeight);
    // A single fixed border with the system menu and its close box only.
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), DWORD(WS_CAPTION | WS_SYSMENU));
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
    EXPECT_TRUE(Visible());

    // The green form; group boxes and what they hold in the button face.
    HDC dc = GetDC(window);
    // Asks the form for the brush it gives each control through WM_CTLCOLORSTATIC and reads that
    // brush's colour.
    const auto brushColour = [&](TForm1::Id id) {
        LOGBRUSH brush {};
        const auto handle = reinterpret_cast<HBRUSH>(SendMessageW(
            window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(Control(id))));
        GetObjectW(handle, sizeof(brush), &brush);
        return brush.lbColor;
    };
    EXPECT_EQ(brushColour(TForm1::kCheckBox1), RGB(192, 220, 192));
    EXPECT_EQ(brushColour(TForm1::kRadioGroup1Item0), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(brushColour(TForm1::kPanel1), GetSysColor(COLOR_BTNFACE));
    ReleaseDC(window, dc);
    EXPECT_NE(WindowText(Control(TForm1::kPanel1)), L"");
}

// Centred on the whole screen, not on the part a taskbar leaves free.
TEST_F(Unit1Test, CentredOnTheWholeScreen)
{
    MONITORINFO monitor {};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT { 0, 0 }, MONITOR_DEFAULTTOPRIMARY), &monitor));
    RECT workArea {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    RECT taskbarKept = monitor.rcMonitor;
    taskbarKept.bottom -= 120;
    // Shrinks the work area by 120 pixels at the bottom, as a taskbar would, so centring on it
    // would put the window off the screen's centre.
    ASSERT_TRUE(SystemParametersInfoW(SPI_SETWORKAREA, 0, &taskbarKept, 0));
    Create();
    // Restored before any expectation, so a failing check cannot leave the system's work area
    // changed.
    SystemParametersInfoW(SPI_SETWORKAREA, 0, &workArea, 0);

    RECT frame {};
    GetWindowRect(m_form->Handle(), &frame);
    const RECT& screen = monitor.rcMonitor;
    // One pixel of tolerance because both centres are halved in integers.
    EXPECT_NEAR((frame.left + frame.right) / 2, (screen.left + screen.right) / 2, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, (screen.top + screen.bottom) / 2, 1);
}

// One control's expected class, text, client-area rectangle and font; a null text means the text
// is not checked.
struct ControlRow {
    const char* name;
    TForm1::Id id;
    const wchar_t* className;
    const char* text;
    form::Rect rect; // in the client area
    form::Font font;
    // The height must lie between rect.Height and rect.Height plus this slack; left, top and width
    // must match exactly.
    int heightSlack = 0; // the closed combo box is never lower than its font allows, which differs by system
};

class ControlGeometry : public Unit1Test, public ::testing::WithParamInterface<ControlRow> { };

TEST_P(ControlGeometry, AsDefined)
{
    Create();
    const ControlRow& row = GetParam();
    HWND control = Control(row.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ClassName(control), row.className);
    if (row.text) {
        EXPECT_EQ(WindowText(control), Widen(row.text));
    }
    const RECT rect = ClientRect(control);
    EXPECT_EQ(rect.left, row.rect.Left);
    EXPECT_EQ(rect.top, row.rect.Top);
    EXPECT_EQ(rect.right - rect.left, row.rect.Width);
    EXPECT_GE(rect.bottom - rect.top, row.rect.Height);
    EXPECT_LE(rect.bottom - rect.top, row.rect.Height + row.heightSlack);
    const LOGFONTW font = FontOf(control);
    // A negative lfHeight gives the character height in pixels, so PixelHeight must come back
    // negated.
    EXPECT_EQ(font.lfHeight, -row.font.PixelHeight);
    EXPECT_EQ(std::wstring(font.lfFaceName), Widen(row.font.Family));
}

// The panel's rectangle is defined inside group box 3, so the box's origin is added to place it in
// the client area.
const form::Rect kPanelInClient { form::kGroupBox3.Left + form::kPanel1.Left, form::kGroupBox3.Top + form::kPanel1.Top,
    form::kPanel1.Width, form::kPanel1.Height };

INSTANTIATE_TEST_SUITE_P(Controls, ControlGeometry,
    ::testing::Values(ControlRow { "ComboBox2", TForm1::kComboBox2, L"ComboBox", "星期四", form::kComboBox2,
                          form::kComboBox2Font, 2 },
        ControlRow { "CheckListBox1", TForm1::kCheckListBox1, L"ListBox", nullptr, form::kCheckListBox1,
            form::kCheckListBox1Font },
        ControlRow {
            "GroupBox3", TForm1::kGroupBox3, L"Button", form::kGroupBox3Caption, form::kGroupBox3, form::kFormFont },
        ControlRow { "Panel1", TForm1::kPanel1, L"Static", nullptr, kPanelInClient, form::kPanel1Font },
        ControlRow { "RadioGroup1", TForm1::kRadioGroup1, L"Button", form::kRadioGroup1Caption, form::kRadioGroup1,
            form::kFormFont },
        ControlRow { "RadioGroup1Item0", TForm1::kRadioGroup1Item0, L"Button", form::kBellItems[0],
            { 185, 120, 78, 24 }, form::kFormFont },
        ControlRow { "RadioGroup1Item1", TForm1::kRadioGroup1Item1, L"Button", form::kBellItems[1],
            { 265, 120, 78, 24 }, form::kFormFont },
        ControlRow {
            "CheckBox1", TForm1::kCheckBox1, L"Button", form::kCheckBox1Caption, form::kCheckBox1, form::kFormFont },
        ControlRow {
            "BitBtn1", TForm1::kBitBtn1, L"Button", form::kBitBtn1Caption, form::kBitBtn1, form::kBitBtn1Font }),
    [](const ::testing::TestParamInfo<ControlRow>& info) { return std::string(info.param.name); });

TEST_F(Unit1Test, TabOrderAndHourList)
{
    Create();
    HWND window = m_form->Handle();
    std::vector<HWND> order { Control(TForm1::kRadioGroup1Item0) };
    // Five steps from the first bell item must pass each tab stop once and wrap back to it, so the
    // cycle has exactly these five stops.
    for (int i = 0; i < 5; ++i)
        order.push_back(GetNextDlgTabItem(window, order.back(), FALSE));
    EXPECT_EQ(order,
        (std::vector<HWND> { Control(TForm1::kRadioGroup1Item0), Control(TForm1::kBitBtn1), Control(TForm1::kComboBox2),
            Control(TForm1::kCheckListBox1), Control(TForm1::kCheckBox1), Control(TForm1::kRadioGroup1Item0) }));

    // Two columns of twelve, all in view: 00:55 to 11:55, then 12:55 to 23:55.
    HWND list = Control(TForm1::kCheckListBox1);
    ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), vlm::kHourCount);
    RECT client {};
    GetClientRect(list, &client);
    for (int h = 0; h < vlm::kHourCount; ++h) {
        wchar_t text[16] {};
        SendMessageW(list, LB_GETTEXT, h, reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(Narrow(text), form::HourItemText(h));
        RECT item {};
        SendMessageW(list, LB_GETITEMRECT, h, reinterpret_cast<LPARAM>(&item));
        // Items 12 to 23 start right of the list's middle, less two pixels; items 0 to 11 start
        // left of it.
        EXPECT_EQ(item.left > client.right / 2 - 2, h >= 12) << h;
        // No item ends below the client area, so all 24 are visible without scrolling.
        EXPECT_LE(item.bottom, client.bottom) << h;
    }
}

TEST_F(Unit1Test, StartLoadsSettingsIntoControlsWithoutSaving)
{
    vlm::Settings settings;
    settings.Schedule[4] = {};
    settings.Schedule[4][7] = 1;
    settings.Schedule[4][14] = 1;
    settings.Schedule[2][3] = 1;
    settings.BellChoice = 1;
    settings.AutostartFlag = true;
    ASSERT_TRUE(vlm::test::SaveSettingsFile(Narrow(ConfigPath().wstring()), settings));
    // Any save from here on would fail and say so.
    MakeSettingsReadOnly();
    // Only the prepared file is there; with it read-only, a save during start would show a box.
    Create(false);

    EXPECT_EQ(WindowText(Control(TForm1::kComboBox2)), L"星期四");
    EXPECT_EQ(ShownHours(), (std::vector<int> { 7, 14 }));
    EXPECT_EQ(SendMessageW(Control(TForm1::kRadioGroup1Item1), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(Control(TForm1::kRadioGroup1Item0), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(Control(TForm1::kCheckBox1), BM_GETCHECK, 0, 0), BST_CHECKED);
    // The loaded flag is on, so start registers autostart for the program folder.
    EXPECT_EQ(m_autostart.calls, std::vector<std::string> { "register " + Dir() });

    // Controls set from code run no handler.
    m_form->Form().ShowDaySchedule(2);
    m_form->Form().SelectToday();
    Pump();
    // Showing Tuesday's row and then selecting today from code leaves Thursday's row, and no box
    // means no save was tried.
    EXPECT_EQ(ShownHours(), (std::vector<int> { 7, 14 }));
    EXPECT_TRUE(OpenMessages().empty());
}

TEST_F(Unit1Test, StartWithoutSettingsFileSaysSoAndTicks)
{
    Create(false);
    const std::vector<HWND> boxes = OpenMessages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(vlm::win32::MessageWindow::Text(boxes[0]), Widen(vlm::kLoadErrorText));
    EXPECT_EQ(GetWindow(boxes[0], GW_OWNER), m_form->Handle());
    EXPECT_EQ(WindowText(boxes[0]), Widen(form::kCaption));
    // The default settings: autostart on.
    EXPECT_EQ(m_autostart.calls, std::vector<std::string> { "register " + Dir() });
    // The tick still runs while the load box is open: it hides the window and runs the cleanup
    // once.
    TickAt(Thu(10, 0, 1));
    EXPECT_EQ(OpenMessages().size(), 1u);
    EXPECT_FALSE(Visible());
    EXPECT_EQ(m_cleanups, 1);

    // Once the user has closed the box the window is there, and the ticks leave it up.
    SendMessageW(boxes[0], WM_COMMAND, IDOK, 0);
    // OK closes the box, and the window hidden by the first tick is shown again.
    Pump();
    EXPECT_TRUE(OpenMessages().empty());
    EXPECT_TRUE(Visible());
    TickAt(Thu(10, 0, 2));
    TickAt(Thu(10, 0, 3));
    EXPECT_TRUE(Visible());
    EXPECT_EQ(m_cleanups, 1);
}

// The three ways a user changes an hour: a click on its box, a click on its text, or the space bar
// on it.
enum class HourAction { BoxClick, TextClick, SpaceBar };

// One edit: the hour acted on and Thursday's ticked hours expected both on screen and in the file.
struct HourRow {
    const char* name;
    HourAction action;
    int hour;
    std::vector<int> thursday; // the row saved
};

class HourListEdits : public Unit1Test, public ::testing::WithParamInterface<HourRow> { };

// Every edit in the list saves the row as shown; the file is removed first, so it is there only if it was saved.
TEST_P(HourListEdits, SaveTheSelectedDay)
{
    Create();
    // Removing the file makes its existence afterwards the proof that the edit saved.
    fs::remove(ConfigPath());
    const HourRow& row = GetParam();
    switch (row.action) {
    case HourAction::BoxClick:
        ClickHour(row.hour, true);
        break;
    case HourAction::TextClick:
        ClickHour(row.hour, false);
        break;
    case HourAction::SpaceBar:
        PressSpaceOnHour(row.hour);
        break;
    }
    EXPECT_EQ(ShownHours(), row.thursday);
    ASSERT_TRUE(fs::exists(ConfigPath()));
    const vlm::Settings saved = Saved();
    EXPECT_EQ(TickedHours(saved.Schedule[4]), row.thursday);
    // Wednesday's row stays empty: only the day shown is written.
    EXPECT_TRUE(TickedHours(saved.Schedule[3]).empty());
    EXPECT_TRUE(OpenMessages().empty());
}

// Thursday starts with {14}; a box click toggles hour 5 on or 14 off, a text click on 5 changes no
// mark yet still saves, and the space bar toggles like a box click.
INSTANTIATE_TEST_SUITE_P(Actions, HourListEdits,
    ::testing::Values(HourRow { "BoxTicks", HourAction::BoxClick, 5, { 5, 14 } },
        HourRow { "BoxClears", HourAction::BoxClick, 14, {} },
        HourRow { "SecondColumnBox", HourAction::BoxClick, 20, { 14, 20 } },
        HourRow { "TextKeepsTheMark", HourAction::TextClick, 5, { 14 } },
        HourRow { "SpaceBarTicks", HourAction::SpaceBar, 7, { 7, 14 } },
        HourRow { "SpaceBarClears", HourAction::SpaceBar, 14, {} }),
    [](const ::testing::TestParamInfo<HourRow>& info) { return std::string(info.param.name); });

// What a screen reader asks the hour list: each item's text, that it is a check box, and its mark as shown; once
// the window is gone the object it still holds answers that it is disconnected.
TEST_F(Unit1Test, ScreenReaderReadsEachHourAndItsMark)
{
    // AccessibleObjectFromWindow needs COM on this thread, in a single-threaded apartment.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    Create();
    IAccessible* list = nullptr;
    ASSERT_EQ(AccessibleObjectFromWindow(Control(TForm1::kCheckListBox1), static_cast<DWORD>(OBJID_CLIENT),
                  IID_IAccessible, reinterpret_cast<void**>(&list)),
        S_OK);
    ASSERT_NE(list, nullptr);
    long count = 0;
    EXPECT_EQ(list->get_accChildCount(&count), S_OK);
    EXPECT_EQ(count, vlm::kHourCount);
    const auto child = [](int hour) {
        VARIANT id {};
        id.vt = VT_I4;
        // Child ids start at 1 for the first item, so hour h is child h + 1 and hour 14 is child
        // 15.
        id.lVal = hour + 1;
        return id;
    };
    const auto state = [&](int hour) {
        VARIANT value {};
        EXPECT_EQ(list->get_accState(child(hour), &value), S_OK);
        return value.lVal;
    };
    for (int h = 0; h < vlm::kHourCount; ++h) {
        BSTR name = nullptr;
        ASSERT_EQ(list->get_accName(child(h), &name), S_OK) << h;
        EXPECT_EQ(Narrow(name), form::HourItemText(h));
        SysFreeString(name);
        VARIANT role {};
        EXPECT_EQ(list->get_accRole(child(h), &role), S_OK);
        EXPECT_EQ(role.lVal, ROLE_SYSTEM_CHECKBUTTON) << h;
        EXPECT_EQ((state(h) & STATE_SYSTEM_CHECKED) != 0, h == 14) << h;
    }
    ClickHour(5, true);
    EXPECT_NE(state(5) & STATE_SYSTEM_CHECKED, 0);
    // Wednesday's row has no mark, so hour 14 reads unchecked once it is shown.
    PickDay(3);
    EXPECT_EQ(state(14) & STATE_SYSTEM_CHECKED, 0);
    // Child 25 is one past the 24 items and must be refused as an invalid argument.
    VARIANT beyond = child(vlm::kHourCount);
    BSTR name = nullptr;
    EXPECT_EQ(list->get_accName(beyond, &name), E_INVALIDARG);

    // The accessible object still held outlives the list; after the window goes it must answer
    // disconnected instead of crashing.
    m_form.reset();
    EXPECT_EQ(list->get_accName(child(0), &name), RPC_E_DISCONNECTED);
    list->Release();
    CoUninitialize();
}

TEST_F(Unit1Test, EveryDayWritesAllRowsAndOtherDaysShowTheirRow)
{
    Create();
    // Choosing every day keeps the Thursday row on screen, and the next edit writes that row to
    // all days.
    PickDay(form::kEveryDay);
    // "Every day" keeps showing what the list showed.
    EXPECT_EQ(ShownHours(), std::vector<int> { 14 });
    ClickHour(5, true);
    const vlm::Settings saved = Saved();
    for (int day = 0; day < vlm::kDayCount; ++day)
        EXPECT_EQ(TickedHours(saved.Schedule[day]), (std::vector<int> { 5, 14 })) << day;
    PickDay(3);
    EXPECT_EQ(ShownHours(), (std::vector<int> { 5, 14 }));
    // The store's Wednesday row matches the file, so the all-days edit reached the store as well
    // as the disk.
    EXPECT_EQ(m_form->Form().Store().Values().Schedule[3], saved.Schedule[3]);
}

TEST_F(Unit1Test, TypedDayText)
{
    Create();
    // Text that names no day selects no row: the list edits nothing and nothing is saved.
    TypeDay(L"星期");
    // Removed after the typing, so a save by the click below would make the file exist again.
    fs::remove(ConfigPath());
    ClickHour(5, true);
    EXPECT_FALSE(fs::exists(ConfigPath()));
    // The store's Thursday row is still only 14: the unmatched text left no day for the click to
    // change.
    EXPECT_TRUE(TickedHours(m_form->Form().Store().Values().Schedule[4]) == std::vector<int> { 14 });

    // A typed day's name selects it like a pick from the list.
    TypeDay(L"星期二");
    // Tuesday's row is empty in the starting settings, so nothing is shown until hour 9 is ticked.
    EXPECT_TRUE(ShownHours().empty());
    ClickHour(9, true);
    EXPECT_EQ(TickedHours(Saved().Schedule[2]), std::vector<int> { 9 });
}

TEST_F(Unit1Test, BellAndAutostartChoicesSave)
{
    Create();
    // The second item first, so each click changes the saved choice and neither reading can pass
    // on the default.
    Click(TForm1::kRadioGroup1Item1);
    EXPECT_EQ(Saved().BellChoice, 1);
    Click(TForm1::kRadioGroup1Item0);
    EXPECT_EQ(Saved().BellChoice, 0);

    // Start already registered nothing or something of its own; clearing leaves only the two
    // clicks' calls.
    m_autostart.calls.clear();
    Click(TForm1::kCheckBox1); // off -> on
    EXPECT_TRUE(Saved().AutostartFlag);
    Click(TForm1::kCheckBox1); // on -> off
    EXPECT_FALSE(Saved().AutostartFlag);
    EXPECT_EQ(m_autostart.calls, (std::vector<std::string> { "register " + Dir(), "unregister " + Dir() }));
}

TEST_F(Unit1Test, AutostartFailureIsShownWithoutStoppingTheTick)
{
    // The fake returns this text from every register; start registers because the default settings
    // have autostart on.
    m_autostart.failure = vlm::kAutostartFailedText;
    vlm::Settings settings;
    ASSERT_TRUE(vlm::test::SaveSettingsFile(Narrow(ConfigPath().wstring()), settings));
    Create(false);
    ASSERT_EQ(OpenMessages().size(), 1u);
    EXPECT_EQ(vlm::win32::MessageWindow::Text(OpenMessages()[0]), L"Failed to set data for 'VLM'");
    TickAt(Thu(10, 0, 1));
    // The tick runs with the box open and shows the reference clock's time, date included, in the
    // panel.
    EXPECT_EQ(WindowText(Control(TForm1::kPanel1)), L"2015-02-12 10:00:01");
    EXPECT_FALSE(Visible());
    // Closed with its close box: the window the first tick hid behind it comes back.
    SendMessageW(OpenMessages()[0], WM_CLOSE, 0, 0);
    // The close box ends the message as OK does: the hidden window is shown again.
    Pump();
    EXPECT_TRUE(Visible());
}

TEST_F(Unit1Test, TrayIconAndMenu)
{
    Create();
    HMENU menu = m_form->PopupMenu1();
    // Five positions: show window, the grayed item, a submenu, a separator and exit.
    ASSERT_EQ(GetMenuItemCount(menu), 5);
    const auto caption = [menu](int position) {
        wchar_t text[64] {};
        GetMenuStringW(menu, position, text, 64, MF_BYPOSITION);
        return std::wstring(text);
    };
    EXPECT_EQ(caption(0), Widen(form::kN1Caption));
    EXPECT_EQ(caption(1), Widen(form::kN4Caption));
    // Grayed while the reminders are not running a cue.
    EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION) & MF_GRAYED, UINT(MF_GRAYED)) << "no reminder runs";
    EXPECT_EQ(caption(2), Widen(form::kN5Caption));
    EXPECT_NE(GetSubMenu(menu, 2), nullptr);
    EXPECT_EQ(GetMenuState(menu, 3, MF_BYPOSITION) & MF_SEPARATOR, UINT(MF_SEPARATOR));
    EXPECT_EQ(caption(4), Widen(form::kN3Caption));
    EXPECT_EQ(GetMenuItemID(menu, 0), UINT(vlm::win32::TrayIcon::kN1));
    EXPECT_EQ(GetMenuItemID(menu, 4), UINT(vlm::win32::TrayIcon::kN3));

    TickAt(Thu(10, 0, 1));
    EXPECT_FALSE(Visible());
    // Any button pressed on the icon shows the window.
    for (const UINT press : { WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN }) {
        m_form->HideWindow();
        // The tray icon's callback carries the mouse message in lParam, so each button-down is
        // sent that way with the window hidden beforehand.
        SendMessageW(m_form->Handle(), TForm1::kTrayMessage, 0, press);
        EXPECT_TRUE(Visible()) << press;
    }
    m_form->HideWindow();
    // The menu's show command must work the same as a press on the icon.
    SendMessageW(m_form->Handle(), WM_COMMAND, vlm::win32::TrayIcon::kN1, 0);
    EXPECT_TRUE(Visible());
}

TEST_F(Unit1Test, CloseHidesAndExitSaves)
{
    Create();
    // Closing the window only hides it: the window still exists and no exit is requested.
    SendMessageW(m_form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(Visible());
    EXPECT_TRUE(IsWindow(m_form->Handle()));
    EXPECT_EQ(m_exits, 0);

    // Exit must write a complete file of kSettingsFileSize bytes and then request the end exactly
    // once.
    fs::remove(ConfigPath());
    SendMessageW(m_form->Handle(), WM_COMMAND, vlm::win32::TrayIcon::kN3, 0);
    EXPECT_EQ(m_exits, 1);
    EXPECT_EQ(fs::file_size(ConfigPath()), vlm::kSettingsFileSize);
}

TEST_F(Unit1Test, ExitWithAFailedSaveEndsOnceTheBoxIsClosed)
{
    Create();
    MakeSettingsReadOnly();
    // The exit's save fails on the read-only file, so the error box is shown and the end waits for
    // it.
    SendMessageW(m_form->Handle(), WM_COMMAND, vlm::win32::TrayIcon::kN3, 0);
    Pump();
    ASSERT_EQ(OpenMessages().size(), 1u);
    EXPECT_EQ(vlm::win32::MessageWindow::Text(OpenMessages()[0]), Widen(vlm::kSaveErrorText));
    EXPECT_EQ(m_exits, 0);
    // Only closing the box lets the exit go on.
    SendMessageW(OpenMessages()[0], WM_COMMAND, IDOK, 0);
    Pump();
    EXPECT_EQ(m_exits, 1);
}

TEST_F(Unit1Test, SessionEndSavesAndLetsItEnd)
{
    Create();
    fs::remove(ConfigPath());
    // The query saves and answers TRUE, so the session may end, but requests no exit yet.
    EXPECT_EQ(SendMessageW(m_form->Handle(), WM_QUERYENDSESSION, 0, 0), TRUE);
    EXPECT_EQ(fs::file_size(ConfigPath()), vlm::kSettingsFileSize);
    EXPECT_EQ(m_exits, 0);
    fs::remove(ConfigPath());
    // WM_ENDSESSION with TRUE means the session is ending: saved again, exit requested, and no box
    // shown.
    SendMessageW(m_form->Handle(), WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(fs::file_size(ConfigPath()), vlm::kSettingsFileSize);
    EXPECT_EQ(m_exits, 1);
    EXPECT_TRUE(OpenMessages().empty());
}

// An installer about to replace the program's files asks the running copy to save and end: no box, nothing waits.
TEST_F(Unit1Test, EndRequestSavesAndEnds)
{
    Create();
    fs::remove(ConfigPath());
    // The message name registered here must match SingleInstance's, or an installer and the
    // running copy would not understand each other.
    const UINT request = RegisterWindowMessageW(L"VLM.Vellimor.SaveAndEnd");
    ASSERT_EQ(request, vlm::win32::SingleInstance::EndRequestMessage());
    EXPECT_EQ(SendMessageW(m_form->Handle(), request, 0, 0), TRUE);
    EXPECT_EQ(fs::file_size(ConfigPath()), vlm::kSettingsFileSize);
    EXPECT_EQ(m_exits, 1);
    EXPECT_TRUE(OpenMessages().empty());
}

// Even when the settings can't be kept: the installer can't wait for a user to read a box.
TEST_F(Unit1Test, EndRequestEndsWhenTheSaveFails)
{
    Create();
    MakeSettingsReadOnly();
    // The request answers TRUE at once even though the save fails on the read-only file.
    EXPECT_EQ(SendMessageW(m_form->Handle(), vlm::win32::SingleInstance::EndRequestMessage(), 0, 0), TRUE);
    // Any box the failed save posted would be dispatched here; none is there, and the exit has
    // been requested.
    Pump();
    EXPECT_EQ(m_exits, 1);
    EXPECT_TRUE(OpenMessages().empty());
}

TEST_F(Unit1Test, FirstTickHidesAndCleansUpOnce)
{
    Create();
    EXPECT_TRUE(Visible());
    TickAt(Thu(10, 0, 1));
    EXPECT_FALSE(Visible());
    EXPECT_EQ(m_cleanups, 1);
    // After the first tick the window stays where the user puts it: a shown window survives the
    // next tick.
    m_form->ShowWindow(true);
    TickAt(Thu(10, 0, 2));
    EXPECT_TRUE(Visible());
    EXPECT_EQ(m_cleanups, 1);
    EXPECT_EQ(WindowText(Control(TForm1::kPanel1)), L"2015-02-12 10:00:02");
}

TEST_F(Unit1Test, WithoutNotificationAreaTheWindowGoesToTheTaskbar)
{
    m_tray = false;
    Create();
    // With no notification area the first tick minimises the window to the taskbar instead of
    // hiding it, so it stays reachable.
    TickAt(Thu(10, 0, 1));
    EXPECT_TRUE(Visible());
    EXPECT_TRUE(IsIconic(m_form->Handle()));

    // The notification area appears, then goes away while the window is hidden.
    m_tray = true;
    // The area is back for this tick; then the window is hidden, and the next tick finds no area.
    TickAt(Thu(10, 0, 2));
    m_form->HideWindow();
    m_tray = false;
    // A hidden window with nowhere to be found is shown again, minimised, so it is not lost.
    TickAt(Thu(10, 0, 3));
    EXPECT_TRUE(Visible());
    EXPECT_TRUE(IsIconic(m_form->Handle()));
    // A click on its taskbar button brings it back whole.
    SendMessageW(m_form->Handle(), WM_COMMAND, vlm::win32::TrayIcon::kN1, 0);
    EXPECT_FALSE(IsIconic(m_form->Handle()));
}

TEST_F(Unit1Test, ScheduledReminderPlaysThroughThePlayer)
{
    Create();
    const std::string music = Dir() + "\\" + vlm::sys::NativePath(vlm::MusicList[0]);
    Touch(Widen(music));
    Touch(m_dir / L"bell1.wav");

    // Hour 14 is the 14:55 item; two ticks before 14:53 put the reminders into scheduled mode with
    // nothing played yet.
    TickAt(Thu(14, 52, 58));
    TickAt(Thu(14, 52, 59));
    EXPECT_EQ(m_form->Form().Reminders().Mode(), vlm::ReminderMode::Scheduled);
    m_form->HideWindow();
    EXPECT_TRUE(m_player.calls.empty());
    // The music starts at 14:53:00, two minutes before the hour's bell, and brings the hidden
    // window back.
    TickAt(Thu(14, 53, 0));
    EXPECT_EQ(m_player.calls, std::vector<std::string> { "play " + music });
    EXPECT_TRUE(Visible());
    // At 14:55:00 the music is stopped before the bell is played, in that order.
    TickAt(Thu(14, 55, 0));
    EXPECT_EQ(m_player.calls, (std::vector<std::string> { "play " + music, "stop", "play " + Dir() + "\\bell1.wav" }));
    // Each bell rung this way adds one to the saved rotation counter.
    EXPECT_EQ(Saved().RotationCounter, 1);

    // A missing bell file is skipped silently.
    fs::remove(m_dir / L"bell1.wav");
    m_player.calls.clear();
    TickAt(Thu(15, 0, 0));
    EXPECT_TRUE(m_player.calls.empty());
    EXPECT_TRUE(OpenMessages().empty());
}

TEST_F(Unit1Test, RingNowRingsTwoSecondsLater)
{
    Create();
    Touch(m_dir / L"bell1.wav");
    TickAt(Thu(10, 0, 1));
    // Marked as playing so the click must stop it; the clock reads 10:00:01.400 when the button is
    // pressed.
    m_player.playing = true;
    At(Thu(10, 0, 1), 400);
    // The press stops the running sound at once and plays nothing yet.
    Click(TForm1::kBitBtn1);
    EXPECT_EQ(m_player.calls, std::vector<std::string> { "stop" });
    TickAt(Thu(10, 0, 2));
    EXPECT_EQ(m_player.calls.size(), 1u);
    // The bell plays at 10:00:03, two whole seconds after the 10:00:01 of the press; the tick at
    // 10:00:02 adds no call.
    TickAt(Thu(10, 0, 3));
    EXPECT_EQ(m_player.calls.back(), "play " + Dir() + "\\bell1.wav");
    EXPECT_TRUE(Visible());
}

TEST_F(Unit1Test, FailedOpenIsShownOncePerTextAndTheReminderGoesOn)
{
    Create();
    Touch(m_dir / L"bell1.wav");
    m_player.failure = "The specified file cannot be played on the specified MCI device.";
    // Pressed at 10:00:00.005, so the ring falls due at the 10:00:02 tick and fails with the
    // fake's text.
    Click(TForm1::kBitBtn1);
    TickAt(Thu(10, 0, 2));
    std::vector<HWND> boxes = OpenMessages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Narrow(vlm::win32::MessageWindow::Text(boxes[0])), m_player.failure);
    EXPECT_EQ(GetWindow(boxes[0], GW_OWNER), m_form->Handle());
    // The failed cue is marked done, so it is not tried again on later ticks.
    EXPECT_TRUE(m_form->Form().Reminders().CueTable()[0].Done);

    // The next cue fails the same way: the open box comes forward, no second one.
    TickAt(Thu(10, 5, 2));
    // The same text five minutes later brings the open box forward; the form still counts one box.
    EXPECT_EQ(OpenMessages(), boxes);
    EXPECT_EQ(m_form->OpenMessageCount(), 1);

    // Once closed, the same text opens a box again; closing it leaves the window as it was.
    m_form->HideWindow();
    // Closing the box while the window is hidden leaves it hidden, and the next cue plays normally
    // once Play no longer fails.
    SendMessageW(boxes[0], WM_COMMAND, IDOK, 0);
    Pump();
    EXPECT_EQ(m_form->OpenMessageCount(), 0);
    EXPECT_FALSE(Visible());
    m_player.failure.clear();
    m_player.calls.clear();
    TickAt(Thu(10, 10, 2));
    EXPECT_EQ(m_player.calls, std::vector<std::string> { "play " + Dir() + "\\bell1.wav" });
}

TEST_F(Unit1Test, TickTimerReachesTheWindow)
{
    Create();
    // The real timer, at 30 ms; the loop below takes only tick messages, sleeping 5 ms between
    // looks, for up to five seconds.
    m_form->StartTimer(30);
    const ULONGLONG start = GetTickCount64();
    MSG message {};
    bool ticked = false;
    while (!ticked && GetTickCount64() - start < 5000) {
        if (PeekMessageW(&message, m_form->Handle(), TForm1::kTickMessage, TForm1::kTickMessage, PM_REMOVE)) {
            DispatchMessageW(&message);
            ticked = true;
        } else {
            Sleep(5);
        }
    }
    ASSERT_TRUE(ticked);
    // The tick ran the form's tick: the first one hides the window.
    EXPECT_FALSE(Visible());
    EXPECT_EQ(m_cleanups, 1);

    // A tick already on its way when the timer is stopped is dropped.
    m_form->ShowWindow(true);
    // A 1 ms timer and a 100 ms sleep leave a tick queued; after StopTimer every queued tick is
    // dispatched and must change nothing.
    m_form->StartTimer(1);
    Sleep(100);
    m_form->StopTimer();
    while (PeekMessageW(&message, m_form->Handle(), TForm1::kTickMessage, TForm1::kTickMessage, PM_REMOVE))
        DispatchMessageW(&message);
    EXPECT_TRUE(Visible());
}

TEST_F(Unit1Test, SecondCopyShowsTheFirstWindow)
{
    Create();
    TickAt(Thu(10, 0, 1));
    ASSERT_FALSE(Visible());
    vlm::win32::SingleInstance first;
    // The first claim succeeds and holds; a second claim while it is held fails, as a second copy
    // of the program would.
    ASSERT_TRUE(first.Claim());
    vlm::win32::SingleInstance second;
    EXPECT_FALSE(second.Claim());
    // The second copy finds the first by its window class and shows the window the tick had
    // hidden.
    EXPECT_TRUE(vlm::win32::SingleInstance::ShowRunningCopy(TForm1::kWindowClass));
    EXPECT_TRUE(Visible());
}
