#pragma once

#include "core/main_form.h"
#include "core/main_view.h"
#include "core/window_definition.h"
#include "shell/win32/day_selector.h"
#include "shell/win32/form_style.h"
#include "shell/win32/handles.h"
#include "shell/win32/hour_list.h"
#include "shell/win32/input_method.h"
#include "shell/win32/message_boxes.h"
#include "shell/win32/tick_timer.h"
#include "shell/win32/tray_icon.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

// Everything the window needs from outside; tests hand in fakes.
struct TForm1Services {
    vlm::FormServices Form;
    std::function<bool()> TrayAvailable; // whether the desktop has a notification area now
    std::function<void()> ExitRequested; // ends the message loop; by default it posts WM_QUIT
    std::function<void(vlm::LogTopic, const std::string&)> Log; // diagnostics, off when empty
    std::wstring ExecutablePath;
    std::shared_ptr<vlm::win32::KeyboardLayouts> KeyboardLayouts; // the system's when empty
};

// The main window on Win32: schedule editor, clock, ring-now button and tray icon. Its window procedure turns the
// controls' notifications into the form's calls (vlm::MainForm), and it carries out the form's requests as the
// MainView.
class TForm1 final : public vlm::MainView {
public:
    static constexpr const wchar_t* kWindowClass = L"VLMForm1";

    // Control identifiers; the tray menu's commands are vlm::win32::TrayIcon::Command.
    enum Id : int {
        kComboBox2 = 101,
        kCheckListBox1,
        kGroupBox3,
        kPanel1,
        kRadioGroup1,
        kRadioGroup1Item0,
        kRadioGroup1Item1,
        kCheckBox1,
        kBitBtn1,
    };
    // Window messages of its own.
    enum Message : UINT {
        kTrayMessage = WM_APP + 1, // lParam: the mouse message on the tray icon
        kTickMessage, // wParam: the timer's tag
        kMessageClosed, // wParam: the box that went
    };

    explicit TForm1(TForm1Services services);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    HWND Handle() const { return m_window.Get(); }
    HWND Control(Id id) const { return GetDlgItem(Handle(), id); }
    HMENU PopupMenu1() const { return m_trayIcon->PopupMenu(); }
    int OpenMessageCount() const { return m_messages->Count(); }

    // Start-up; runs once, before the window is first shown (by the form's ShowForm).
    void FormCreate();

    vlm::MainForm& Form() { return m_form; }
    const vlm::MainForm& Form() const { return m_form; }

    // MainView
    void ShowWindow(bool activate) override;
    void HideWindow() override;
    void MinimizeWindow() override;
    bool WindowHidden() const override;
    bool TrayAvailable() const override;
    void DockTrayIcon() override;
    void SetTrayState(const vlm::TrayState& state) override;
    void SetClockText(const std::string& text) override;
    void SetSelectedDay(int day) override;
    void SetHourChecks(const vlm::HourChecks& checks) override;
    void SetBellChoice(int choice) override;
    void SetAutostartChecked(bool checked) override;
    void OpenMessage(const std::string& text) override;
    void RaiseMessage(const std::string& text, bool activate) override;
    void StartTimer(int delayMs) override;
    void StopTimer() override;
    void EndProgram() override;
    void Log(vlm::LogTopic topic, const std::string& text) override;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void BuildControls();
    void AddTabStop(vlm::form::Control control);
    HWND AddControl(
        const wchar_t* className, const std::string& text, DWORD style, const vlm::form::Rect& rect, Id id, HFONT font);

    // Whether the window refuses activation (WS_EX_NOACTIVATE); true when that changed.
    bool SetKeyboardRefused(bool refused);
    void OnCommand(int id, int code);
    void ComboBox2Change(const std::wstring& text);
    void CheckListBox1Click();
    void RadioGroup1Click();
    void CheckBox1Click();
    LRESULT OnControlColour(HDC dc, HWND control);

    TForm1Services m_services;
    vlm::win32::FormStyle m_style;
    vlm::win32::Window m_window;
    std::unique_ptr<vlm::win32::DaySelector> m_daySelector;
    std::unique_ptr<vlm::win32::HourList> m_hourList;
    std::unique_ptr<vlm::win32::TickTimer> m_timer;
    std::unique_ptr<vlm::win32::TrayIcon> m_trayIcon;
    std::unique_ptr<vlm::win32::MessageBoxes> m_messages;
    std::unique_ptr<vlm::win32::InputMethodRequest> m_inputMethod;
    UINT m_taskbarCreated = 0;
    UINT m_showRequest = 0;
    UINT m_endRequest = 0;
    vlm::MainForm m_form;
};
