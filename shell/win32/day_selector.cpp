#include "shell/win32/day_selector.h"

#include "core/system.h"
#include "core/window_definition.h"

#include <stdexcept>
#include <vector>

namespace vlm::win32 {

DaySelector::DaySelector(HWND parent, int id, const RECT& bounds, int listHeight, HFONT font)
{
    // The height given to a drop-down combo box is that of its open list; the closed box is set after.
    m_combo = CreateWindowExW(0, L"COMBOBOX", L"",
        WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_GROUP | WS_TABSTOP, bounds.left,
        bounds.top, bounds.right, listHeight, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        GetModuleHandleW(nullptr), nullptr);
    if (!m_combo)
        throw std::runtime_error("cannot create the day selector");
    SendMessageW(m_combo, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (const char* day : form::kDayItems)
        SendMessageW(m_combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(sys::Widen(day).c_str()));
    SendMessageW(m_combo, CB_SETCURSEL, 0, 0);
    FitClosedHeight(bounds.bottom);
}

// How the closed box's height follows its edit part's differs between systems, so it is measured.
void DaySelector::FitClosedHeight(int height)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        RECT closed {};
        GetWindowRect(m_combo, &closed);
        const int difference = height - (closed.bottom - closed.top);
        if (difference == 0)
            break;
        const auto selectionHeight = static_cast<int>(SendMessageW(m_combo, CB_GETITEMHEIGHT, WPARAM(-1), 0));
        SendMessageW(m_combo, CB_SETITEMHEIGHT, WPARAM(-1), selectionHeight + difference);
    }
}

std::wstring DaySelector::Text() const
{
    std::vector<wchar_t> text(static_cast<std::size_t>(GetWindowTextLengthW(m_combo)) + 1, L'\0');
    GetWindowTextW(m_combo, text.data(), static_cast<int>(text.size()));
    return text.data();
}

void DaySelector::Select(int day)
{
    // CB_SETCURSEL sends no change notice.
    SendMessageW(m_combo, CB_SETCURSEL, day, 0);
}

void DaySelector::Notified(int code)
{
    if (!m_changed)
        return;
    if (code == CBN_SELCHANGE) {
        // The edit part still shows the old text while the selection changes.
        const auto index = SendMessageW(m_combo, CB_GETCURSEL, 0, 0);
        if (index == CB_ERR)
            return;
        std::vector<wchar_t> text(
            static_cast<std::size_t>(SendMessageW(m_combo, CB_GETLBTEXTLEN, index, 0)) + 1, L'\0');
        SendMessageW(m_combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
        m_changed(text.data());
    } else if (code == CBN_EDITCHANGE) {
        m_changed(Text());
    }
}

} // namespace vlm::win32
