/*
 * The program's main window on Win32: it builds the controls the form definition lays out, turns
 * each window message into a call on m_form, and carries out the view calls m_form makes back
 * (show, hide, clock text, hour checks, timer, message boxes, tray state). The constructor fills
 * in any service left empty and creates the window, passing `this` through creation so WindowProc
 * can route every later message to HandleMessage. FormCreate must come after construction: it
 * shows the tray icon and hands the executable path to m_form. The timer, tray icon and message
 * boxes post back to the window with private message numbers.
 */
#include "shell/win32/Unit1.h"

#include "core/system.h"
#include "core/window_definition.h"
#include "shell/win32/message_window.h"
#include "shell/win32/single_instance.h"

#include <stdexcept>
#include <tuple>
#include <vector>

namespace form = vlm::form;
using vlm::sys::Narrow;
using vlm::sys::Widen;
using vlm::win32::TrayIcon;

namespace {

// GetClassInfoExW finding the class means it is already registered, so a second window keeps the
// first registration's procedure and icon.
void RegisterWindowClass(HINSTANCE instance, WNDPROC procedure, HICON icon)
{
    WNDCLASSEXW windowClass {};
    if (GetClassInfoExW(instance, TForm1::kWindowClass, &windowClass))
        return;
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = icon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = TForm1::kWindowClass;
    RegisterClassExW(&windowClass);
}

std::wstring WindowText(HWND window)
{
    // The vector holds the text plus its terminator; an empty title gives a one-element vector, so
    // the result is an empty string.
    std::vector<wchar_t> text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    return text.data();
}

} // namespace

TForm1::TForm1(TForm1Services services)
    : m_services(std::move(services))
    , m_form(*this, m_services.Form)
{
    // Each service the caller left empty gets a default here, before anything below uses them.
    if (!m_services.TrayAvailable)
        m_services.TrayAvailable = [] { return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr; };
    if (!m_services.ExitRequested)
        m_services.ExitRequested = [] { PostQuitMessage(0); };
    if (!m_services.KeyboardLayouts)
        m_services.KeyboardLayouts = std::make_shared<vlm::win32::SystemKeyboardLayouts>();
    // Built after the defaults above, since it shares the keyboard layouts, filled in by then.
    m_inputMethod
        = std::make_unique<vlm::win32::InputMethodRequest>(m_services.KeyboardLayouts, Widen(form::kInputMethodName));
    // Registered message numbers are known only at run time, so HandleMessage compares them after
    // its switch rather than in case labels.
    m_taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    m_showRequest = vlm::win32::SingleInstance::ShowRequestMessage();
    m_endRequest = vlm::win32::SingleInstance::EndRequestMessage();
    BuildControls();
}

TForm1::~TForm1()
{
    // The helpers made on the window go first, and the window itself last.
    m_trayIcon.reset();
    m_timer.reset();
    m_messages.reset();
    m_window.Reset();
}

HWND TForm1::AddControl(
    const wchar_t* className, const std::string& text, DWORD style, const form::Rect& rect, Id id, HFONT font)
{
    const RECT r = m_style.ScaledRect(rect);
    HWND control
        = CreateWindowExW(0, className, Widen(text).c_str(), WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right,
            r.bottom, Handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

void TForm1::BuildControls()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterWindowClass(
        instance, &TForm1::WindowProc, vlm::win32::FormStyle::ApplicationIcon(GetSystemMetrics(SM_CXICON)));

    // A single fixed border with the system menu and its close box only; centred on the whole screen, taskbar
    // included.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    // The scaled client size is grown by AdjustWindowRectEx to the outer size, caption and border
    // included; centring uses that outer size, e.g. a 1920-wide screen and a 400-wide frame put
    // the left edge at (1920 - 400) / 2 = 760.
    RECT frame { 0, 0, m_style.Scaled(form::kClientWidth), m_style.Scaled(form::kClientHeight) };
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const RECT area = vlm::win32::PrimaryScreen();
    // `this` rides in the creation parameters; WindowProc picks it up at WM_NCCREATE, so messages
    // sent during creation already reach HandleMessage.
    HWND window = CreateWindowExW(0, kWindowClass, Widen(form::kCaption).c_str(), style,
        area.left + (area.right - area.left - width) / 2, area.top + (area.bottom - area.top - height) / 2, width,
        height, nullptr, nullptr, instance, this);
    if (!window)
        throw std::runtime_error("cannot create the main window");
    m_window.Reset(window);
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_style.SmallIcon()));

    // The panel's position is given inside its group box, so the box's origin is added to place it
    // on the form.
    const form::Rect panel { form::kGroupBox3.Left + form::kPanel1.Left, form::kGroupBox3.Top + form::kPanel1.Top,
        form::kPanel1.Width, form::kPanel1.Height };
    AddControl(L"STATIC", "", SS_CENTER | SS_CENTERIMAGE | SS_SUNKEN | SS_NOPREFIX | WS_GROUP, panel, kPanel1,
        m_style.PanelFont());
    // The controls the keyboard reaches are created in their tab order; the group boxes' frames go below the
    // controls they hold.
    for (const form::Control control : form::kTabOrder)
        AddTabStop(control);
    // The group boxes are made after the controls they hold and then sent to the bottom of the
    // z-order, so the controls paint over the frames.
    for (const auto& [caption, rect, id] : { std::tuple { form::kRadioGroup1Caption, form::kRadioGroup1, kRadioGroup1 },
             std::tuple { form::kGroupBox3Caption, form::kGroupBox3, kGroupBox3 } }) {
        HWND box = AddControl(L"BUTTON", caption, BS_GROUPBOX | WS_CLIPSIBLINGS, rect, id, m_style.FormFont());
        SetWindowPos(box, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        m_style.FillGroupBox(box);
    }

    // The timer and tray icon post kTickMessage and kTrayMessage to this window; HandleMessage
    // passes them on.
    m_timer = std::make_unique<vlm::win32::TickTimer>(window, kTickMessage);
    m_trayIcon = std::make_unique<vlm::win32::TrayIcon>(
        window, kTrayMessage, m_style.SmallIcon(), vlm::TrayState { false, false, form::kTrayTip });
    m_trayIcon->SetPressHandler([this] { m_form.TrayIcon1MouseDown(); });
    m_messages = std::make_unique<vlm::win32::MessageBoxes>(window, kMessageClosed);
}

void TForm1::AddTabStop(form::Control control)
{
    switch (control) {
    case form::Control::RadioGroup1:
        // Only the first radio button starts a group and takes a tab stop, so Tab lands on the
        // group once and the arrow keys move between its buttons; ids run on from
        // kRadioGroup1Item0.
        for (int i = 0; i < int(form::kBellItems.size()); ++i) {
            const form::Rect& item = form::kRadioGroup1Items[i];
            AddControl(L"BUTTON", form::kBellItems[i], BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0),
                { form::kRadioGroup1.Left + item.Left, form::kRadioGroup1.Top + item.Top, item.Width, item.Height },
                Id(kRadioGroup1Item0 + i), m_style.FormFont());
        }
        // The first choice starts checked; SetBellChoice moves the check later.
        SendMessageW(Control(kRadioGroup1Item0), BM_SETCHECK, BST_CHECKED, 0);
        break;
    case form::Control::BitBtn1:
        AddControl(L"BUTTON", form::kBitBtn1Caption, BS_PUSHBUTTON | WS_GROUP | WS_TABSTOP, form::kBitBtn1, kBitBtn1,
            m_style.ButtonFont());
        break;
    case form::Control::ComboBox2: {
        // The selector sends notifications while being built, before m_daySelector is set, which
        // is why OnCommand checks it.
        m_daySelector = std::make_unique<vlm::win32::DaySelector>(
            Handle(), kComboBox2, m_style.ScaledRect(form::kComboBox2), m_style.Scaled(200), m_style.ComboFont());
        m_daySelector->SetChangeHandler([this](const std::wstring& text) { ComboBox2Change(text); });
        break;
    }
    case form::Control::CheckListBox1:
        m_hourList = std::make_unique<vlm::win32::HourList>(
            Handle(), kCheckListBox1, m_style.ScaledRect(form::kCheckListBox1), m_style.ListFont(), m_style.Dpi());
        m_hourList->SetClickHandler([this] { CheckListBox1Click(); });
        break;
    case form::Control::CheckBox1:
        AddControl(L"BUTTON", form::kCheckBox1Caption, BS_AUTOCHECKBOX | WS_TABSTOP, form::kCheckBox1, kCheckBox1,
            m_style.FormFont());
        SendMessageW(Control(kCheckBox1), BM_SETCHECK, BST_CHECKED, 0);
        break;
    }
}

void TForm1::FormCreate()
{
    // The log says whether the timer got a high resolution for the whole run or raises it before
    // each tick.
    Log(vlm::LogTopic::Tick,
        m_timer->HighResolution() ? "timer: high resolution" : "timer: resolution raised before each tick only");
    m_trayIcon->Show();
    m_form.FormCreate(Narrow(m_services.ExecutablePath));
}

void TForm1::ComboBox2Change(const std::wstring& text)
{
    m_form.ComboBox2Change(vlm::MainForm::DayOfSelectorText(Narrow(text)));
}

void TForm1::CheckListBox1Click()
{
    // A click sends the whole state: the day now selected in the selector and every hour's check.
    m_form.CheckListBox1Click(vlm::MainForm::DayOfSelectorText(Narrow(m_daySelector->Text())), m_hourList->Checks());
}

void TForm1::RadioGroup1Click()
{
    // Only the second button is read: checked gives 1, anything else 0.
    const int choice = SendMessageW(Control(kRadioGroup1Item1), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    m_form.RadioGroup1Click(choice);
}

void TForm1::CheckBox1Click()
{
    m_form.CheckBox1Click(SendMessageW(Control(kCheckBox1), BM_GETCHECK, 0, 0) == BST_CHECKED);
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // At WM_NCCREATE the object pointer is stored in the window's user data; messages arriving
    // before it find none and get the default handling.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->m_window.Reset(window);
    }
    auto* self = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    // WM_NCDESTROY is the window's last message: the pointer is cleared so nothing later reaches
    // the object, and m_window lets go of the handle the system is destroying.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->m_window.Release();
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND window = Handle();
    switch (message) {
    case WM_COMMAND:
        // The low word is the control's id, the high word its notification code.
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_DRAWITEM:
        // An owner-drawn control draws itself: the request goes back to the control it came from.
        return SendMessageW(
            reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem, vlm::win32::HourList::kDrawItem, wParam, lParam);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return OnControlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_ERASEBKGND: {
        RECT client {};
        GetClientRect(window, &client);
        m_style.PaintBackground(reinterpret_cast<HDC>(wParam), client);
        // TRUE tells Windows the background is painted, so it doesn't erase it again.
        return TRUE;
    }
    case WM_CLOSE:
        // The message doesn't reach DefWindowProcW, so the window is not destroyed here; m_form
        // decides what closing does.
        m_form.FormCloseQuery();
        return 0;
    case WM_MOUSEACTIVATE:
        // A click into a window a reminder brought up makes it an ordinary window again.
        if (SetKeyboardRefused(false))
            return MA_ACTIVATE;
        break;
    case WM_QUERYENDSESSION:
        // The settings are kept and the answer is yes.
        m_form.CommitData();
        return TRUE;
    case WM_ENDSESSION:
        // wParam is nonzero only when the session really ends, not when another program cancelled
        // it.
        if (wParam)
            m_form.EndSession();
        return 0;
    case kTrayMessage:
        m_trayIcon->MouseEvent(static_cast<UINT>(LOWORD(lParam)));
        return 0;
    case kTickMessage:
        // A tick the timer doesn't count as current is dropped unanswered.
        if (m_timer->IsCurrent(wParam)) {
            // The window manager offers a newly mapped window the focus at once; a second later the window is an
            // ordinary one again, which a click activates.
            SetKeyboardRefused(false);
            m_form.Timer1Timer();
        }
        return 0;
    case kMessageClosed:
        if (const auto text = m_messages->Closed(reinterpret_cast<HWND>(wParam)))
            m_form.MessageClosed(*text);
        return 0;
    default:
        break;
    }
    // TaskbarCreated is broadcast when the taskbar is made again, which drops every tray icon;
    // ours is added back.
    if (message == m_taskbarCreated) {
        DockTrayIcon();
        return 0;
    }
    if (message == m_showRequest) {
        m_form.ShowForm();
        return 0;
    }
    // The end request is answered TRUE, like a query to end the session.
    if (message == m_endRequest) {
        m_form.EndSession();
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void TForm1::OnCommand(int id, int code)
{
    switch (id) {
    case kComboBox2:
        if (code == CBN_SETFOCUS)
            m_inputMethod->FocusEntered();
        else if (code == CBN_KILLFOCUS)
            m_inputMethod->FocusLeft();
        else if (m_daySelector) // none while it is being made
            m_daySelector->Notified(code);
        break;
    case kCheckListBox1:
        if (code == LBN_SETFOCUS)
            m_inputMethod->FocusEntered();
        else if (code == LBN_KILLFOCUS)
            m_inputMethod->FocusLeft();
        break;
    case kRadioGroup1Item0:
    case kRadioGroup1Item1:
        if (code == BN_CLICKED)
            RadioGroup1Click();
        break;
    case kCheckBox1:
        if (code == BN_CLICKED)
            CheckBox1Click();
        break;
    case kBitBtn1:
        if (code == BN_CLICKED)
            m_form.BitBtn1Click();
        break;
    case TrayIcon::kN1:
        m_form.N1Click();
        break;
    case TrayIcon::kN3:
        m_form.N3Click();
        break;
    case TrayIcon::kN4:
        m_form.N4Click();
        break;
    case TrayIcon::kN9:
        m_form.N9Click();
        break;
    default:
        // The pause items' ids run on from kN6, so kN6 + 2 reaches N5Click(2); ids outside the
        // item count are ignored.
        if (id >= TrayIcon::kN6 && id < TrayIcon::kN6 + int(form::kPauseItems.size()))
            m_form.N5Click(id - TrayIcon::kN6);
        break;
    }
}

// Group boxes and what they hold keep the ordinary button-face colour on the green form.
LRESULT TForm1::OnControlColour(HDC dc, HWND control)
{
    // Controls are told apart by the id they were created with.
    const int id = GetDlgCtrlID(control);
    const bool onFace
        = id == kGroupBox3 || id == kPanel1 || id == kRadioGroup1 || id == kRadioGroup1Item0 || id == kRadioGroup1Item1;
    return m_style.ControlColour(dc, onFace);
}

// A reminder's window comes to the top without the keyboard, which stays with the program the user works in. Wine
// maps it as an X window that the X window manager may offer the focus to, which Wine takes unless the window
// refuses activation (WS_EX_NOACTIVATE); it refuses until the next tick, a click into it, or a show the user asks
// for.
void TForm1::ShowWindow(bool activate)
{
    HWND window = Handle();
    // The style is set before showing, so the window already refuses activation when it appears.
    SetKeyboardRefused(!activate);
    if (activate) {
        ::ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
        SetForegroundWindow(window);
        BringWindowToTop(window);
        return;
    }
    ::ShowWindow(window, IsIconic(window) ? SW_SHOWNOACTIVATE : SW_SHOWNA);
    // HWND_TOP raises the window above the others without taking the keyboard.
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void TForm1::HideWindow()
{
    ::ShowWindow(Handle(), SW_HIDE);
    // The refusal is cleared so the next show starts as an ordinary window.
    SetKeyboardRefused(false);
}

void TForm1::MinimizeWindow()
{
    // A window that refuses activation has no taskbar button.
    SetKeyboardRefused(false);
    ::ShowWindow(Handle(), SW_SHOWMINNOACTIVE);
}

bool TForm1::SetKeyboardRefused(bool refused)
{
    const LONG_PTR style = GetWindowLongPtrW(Handle(), GWL_EXSTYLE);
    // Nothing is written when the style already matches; the false result tells WM_MOUSEACTIVATE
    // that no change was made.
    if (((style & WS_EX_NOACTIVATE) != 0) == refused)
        return false;
    // The cast keeps the mask at the width of the style value, so clearing the bit leaves the
    // upper bits alone.
    SetWindowLongPtrW(Handle(), GWL_EXSTYLE, refused ? style | WS_EX_NOACTIVATE : style & ~LONG_PTR(WS_EX_NOACTIVATE));
    return true;
}

bool TForm1::WindowHidden() const
{
    return !IsWindowVisible(Handle());
}

bool TForm1::TrayAvailable() const
{
    return m_services.TrayAvailable();
}

void TForm1::DockTrayIcon()
{
    m_trayIcon->Show();
}

void TForm1::SetTrayState(const vlm::TrayState& state)
{
    m_trayIcon->SetState(state);
}

void TForm1::SetClockText(const std::string& text)
{
    SetWindowTextW(Control(kPanel1), Widen(text).c_str());
}

void TForm1::SetSelectedDay(int day)
{
    m_daySelector->Select(day);
}

void TForm1::SetHourChecks(const vlm::HourChecks& checks)
{
    m_hourList->SetChecks(checks);
}

void TForm1::SetBellChoice(int choice)
{
    SendMessageW(Control(kRadioGroup1Item0), BM_SETCHECK, choice == 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(Control(kRadioGroup1Item1), BM_SETCHECK, choice == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TForm1::SetAutostartChecked(bool checked)
{
    SendMessageW(Control(kCheckBox1), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TForm1::OpenMessage(const std::string& text)
{
    // A box that can't be opened counts as closed at once, so nothing waits for it.
    if (!m_messages->Open(WindowText(Handle()), text))
        m_form.MessageClosed(text);
}

void TForm1::RaiseMessage(const std::string& text, bool activate)
{
    m_messages->Raise(text, activate);
}

void TForm1::StartTimer(int delayMs)
{
    m_timer->Start(delayMs);
}

void TForm1::StopTimer()
{
    m_timer->Stop();
}

void TForm1::EndProgram()
{
    m_services.ExitRequested();
}

void TForm1::Log(vlm::LogTopic topic, const std::string& text)
{
    // With no log service set, nothing is formatted; otherwise the line is the topic's name, a
    // colon and the text.
    if (m_services.Log)
        m_services.Log(topic, std::string(vlm::LogTopicName(topic)) + ": " + text);
}
