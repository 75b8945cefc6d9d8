#include "shell/win32/tray_icon.h"

#include "core/system.h"
#include "core/window_definition.h"

#include <shellapi.h>

#include <cwchar>

namespace vlm::win32 {

namespace {

constexpr UINT kIconId = 1;

} // namespace

TrayIcon::TrayIcon(HWND window, UINT callbackMessage, HICON icon, const TrayState& state)
    : m_window(window)
    , m_callbackMessage(callbackMessage)
    , m_icon(icon)
{
    SetState(state);
}

TrayIcon::~TrayIcon()
{
    Hide();
}

NOTIFYICONDATAW TrayIcon::Data() const
{
    NOTIFYICONDATAW data {};
    data.cbSize = sizeof(data);
    data.hWnd = m_window;
    data.uID = kIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = m_callbackMessage;
    data.hIcon = m_icon;
    std::wcsncpy(data.szTip, m_tip.c_str(), sizeof(data.szTip) / sizeof(data.szTip[0]) - 1);
    return data;
}

bool TrayIcon::Show()
{
    NOTIFYICONDATAW data = Data();
    // After an Explorer restart the old icon is gone, so it is added; one still there is only updated.
    m_shown = Shell_NotifyIconW(NIM_ADD, &data) || Shell_NotifyIconW(NIM_MODIFY, &data);
    return m_shown;
}

// The menu is made anew for each state: a Win32 menu can't hide an item, only lose it.
void TrayIcon::SetState(const TrayState& state)
{
    win32::Menu menu(CreatePopupMenu());
    AppendMenuW(menu.Get(), MF_STRING, kN1, sys::Widen(form::kN1Caption).c_str());
    AppendMenuW(menu.Get(), MF_STRING | (state.CanStop ? 0 : MF_GRAYED), kN4, sys::Widen(form::kN4Caption).c_str());
    if (state.Paused) {
        AppendMenuW(menu.Get(), MF_STRING, kN9, sys::Widen(form::kN9Caption).c_str());
    } else {
        HMENU pause = CreatePopupMenu();
        for (int i = 0; i < int(form::kPauseItems.size()); ++i)
            AppendMenuW(pause, MF_STRING, kN6 + i, sys::Widen(form::kPauseItems[i].Caption).c_str());
        AppendMenuW(menu.Get(), MF_POPUP, reinterpret_cast<UINT_PTR>(pause), sys::Widen(form::kN5Caption).c_str());
    }
    AppendMenuW(menu.Get(), MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu.Get(), MF_STRING, kN3, sys::Widen(form::kN3Caption).c_str());
    m_menu = std::move(menu);

    m_tip = sys::Widen(state.Tip);
    if (!m_shown)
        return;
    NOTIFYICONDATAW data = Data();
    Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TrayIcon::MouseEvent(UINT mouseMessage)
{
    switch (mouseMessage) {
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
        if (m_pressed)
            m_pressed();
        break;
    case WM_RBUTTONUP:
        OpenMenu();
        break;
    default:
        break;
    }
}

// The window is made foreground first and a null message follows, or the menu would stay open after a click
// elsewhere.
void TrayIcon::OpenMenu()
{
    POINT at {};
    GetCursorPos(&at);
    SetForegroundWindow(m_window);
    TrackPopupMenu(m_menu.Get(), TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, 0, m_window, nullptr);
    PostMessageW(m_window, WM_NULL, 0, 0);
}

void TrayIcon::Hide()
{
    if (!m_shown)
        return;
    NOTIFYICONDATAW data = Data();
    Shell_NotifyIconW(NIM_DELETE, &data);
    m_shown = false;
}

} // namespace vlm::win32
