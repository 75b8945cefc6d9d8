#pragma once

#include "core/log_topic.h"

#include <array>
#include <string>

namespace vlm {

using HourChecks = std::array<bool, 24>;

// What the tray icon shows of the reminders: whether "停止這次Vellimor(&T)" is enabled, whether the pause submenu
// has given way to "恢復Vellimor(&R)", and the icon's tip.
struct TrayState {
    bool CanStop = false;
    bool Paused = false;
    std::string Tip;

    bool operator==(const TrayState&) const = default;
};

// The main window, its tray icon, its boxes and its timer as the form's logic sees them; each shell implements it
// with its toolkit's controls. Setting a control from here never runs that control's handler.
class MainView {
public:
    virtual ~MainView() = default;

    // Makes the window visible, not minimised, and brings it to the front where the desktop allows. With `activate`
    // it takes the keyboard too (the user asked for it); without, the keyboard stays with whatever has it.
    virtual void ShowWindow(bool activate) = 0;
    virtual void HideWindow() = 0;
    virtual void MinimizeWindow() = 0;
    // Not shown at all (a minimised window is shown).
    virtual bool WindowHidden() const = 0;

    // Whether the desktop has a notification area now.
    virtual bool TrayAvailable() const = 0;
    // Puts the tray icon into a notification area that has (re)appeared.
    virtual void DockTrayIcon() = 0;
    virtual void SetTrayState(const TrayState& state) = 0;

    virtual void SetClockText(const std::string& text) = 0;
    // Points the day selector at item `day` (0-7).
    virtual void SetSelectedDay(int day) = 0;
    virtual void SetHourChecks(const HourChecks& checks) = 0;
    virtual void SetBellChoice(int choice) = 0;
    virtual void SetAutostartChecked(bool checked) = 0;

    // Opens a box owned by the window that shows `text` with an OK button, and leaves the tick, the tray and the
    // window running. When the user closes it, or when it can't be opened at all, the shell hands the text to
    // MainForm::MessageClosed.
    virtual void OpenMessage(const std::string& text) = 0;
    // Brings the open box that shows `text` to the front; it takes the keyboard only with `activate`.
    virtual void RaiseMessage(const std::string& text, bool activate) = 0;

    // (Re)starts the one-shot tick timer to fire after `delayMs`; stops it.
    virtual void StartTimer(int delayMs) = 0;
    virtual void StopTimer() = 0;

    // Ends the program at once.
    virtual void EndProgram() = 0;

    virtual void Log(LogTopic topic, const std::string& text)
    {
        (void)topic;
        (void)text;
    }
};

} // namespace vlm
