#pragma once

#include "core/main_view.h"
#include "shell/win32/handles.h"

#include <windows.h>

#include <functional>
#include <string>

namespace vlm::win32 {

// The window's icon in the notification area and its menu. Mouse events on it come to the window as
// `callbackMessage`, with the mouse message in lParam, for the window to hand to MouseEvent; the menu's commands
// come to the window as WM_COMMAND with the ids below.
class TrayIcon {
public:
    // The menu's commands: N1, N3, N4, the pause items N6 + i for form::kPauseItems[i], and N9.
    enum Command : int {
        kN1 = 201,
        kN3 = 203,
        kN4,
        kN6 = 206,
        kN9 = 209,
    };

    TrayIcon(HWND window, UINT callbackMessage, HICON icon, const TrayState& state);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Puts the icon into the notification area (again, after Explorer restarted); true when it is there.
    bool Show();
    void Hide();
    // Sets the tip (on the icon too when it is shown) and the menu's items.
    void SetState(const TrayState& state);
    HMENU PopupMenu() const { return m_menu.Get(); }

    // Runs when a mouse button is pressed on the icon.
    void SetPressHandler(std::function<void()> handler) { m_pressed = std::move(handler); }
    // A mouse event on the icon: any button pressed runs the press handler; the right one's release then opens the
    // menu.
    void MouseEvent(UINT mouseMessage);

private:
    NOTIFYICONDATAW Data() const;
    void OpenMenu();

    HWND m_window;
    UINT m_callbackMessage;
    HICON m_icon;
    std::wstring m_tip;
    win32::Menu m_menu;
    std::function<void()> m_pressed;
    bool m_shown = false;
};

} // namespace vlm::win32
