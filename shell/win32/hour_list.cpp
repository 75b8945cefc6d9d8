/*
 * Creates an owner-drawn, multi-column list box and subclasses it, so that one object handles its
 * clicks, keys, drawing and accessibility requests. Each item's mark is kept as its item data (0
 * or 1), so Checks, SetChecked, Draw and the accessible object all read the same state from the
 * list. Drawing requests arrive only as kDrawItem, which the parent has to forward. The accessible
 * object is made on the first request for it and is disconnected when the window is destroyed or
 * this object is.
 */
#include "shell/win32/hour_list.h"

#include "core/system.h"
#include "core/window_definition.h"
#include "shell/win32/hour_list_accessible.h"

#include <commctrl.h>
#include <oleacc.h>
#include <windowsx.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <tuple>

namespace vlm::win32 {

namespace {

// One list item per element of HourChecks; every loop here runs over exactly these indices.
constexpr int kHourCount = static_cast<int>(std::tuple_size_v<HourChecks>);
constexpr int kCheckBoxSize = 13;
// Where a click on an item hits its check box rather than its text.
constexpr int kCheckBoxArea = 16;

} // namespace

// Throws when the list cannot be created; otherwise the font, item height and strings are set, and
// subclassing comes last, so this object sees no messages before its items exist.
HourList::HourList(HWND parent, int id, const RECT& bounds, HFONT font, int dpi)
    : m_font(font)
    , m_dpi(dpi)
{
    m_list = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_MULTICOLUMN
            | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY,
        bounds.left, bounds.top, bounds.right, bounds.bottom, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        GetModuleHandleW(nullptr), nullptr);
    if (!m_list)
        throw std::runtime_error("cannot create the hour list");
    SendMessageW(m_list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(m_list, LB_SETITEMHEIGHT, 0, Scaled(form::kHourRowHeight));
    // The item texts stay in the list (LBS_HASSTRINGS), where the drawing and screen readers read them.
    for (int h = 0; h < kHourCount; ++h)
        SendMessageW(m_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(sys::Widen(form::HourItemText(h)).c_str()));
    RECT client {};
    GetClientRect(m_list, &client);
    // The client area is measured rather than taken from bounds, since the client edge makes it
    // narrower; with a 240-pixel client and two columns, each column is 120 pixels.
    SendMessageW(m_list, LB_SETCOLUMNWIDTH, (client.right - client.left) / form::kHourColumns, 0);
    SetWindowSubclass(m_list, &HourList::SubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

// The subclass is removed only while the window still exists, since WM_NCDESTROY clears m_list;
// the accessible object is disconnected before this reference is dropped, so a screen reader still
// holding it no longer reaches the list.
HourList::~HourList()
{
    if (m_list)
        RemoveWindowSubclass(m_list, &HourList::SubclassProc, 1);
    if (m_accessible) {
        m_accessible->Disconnect();
        m_accessible->Release();
    }
}

HourChecks HourList::Checks() const
{
    HourChecks checks {};
    for (int h = 0; h < kHourCount; ++h)
        checks[h] = SendMessageW(m_list, LB_GETITEMDATA, h, 0) != 0;
    return checks;
}

void HourList::SetChecks(const HourChecks& checks)
{
    for (int h = 0; h < kHourCount; ++h)
        SetChecked(h, checks[h]);
}

// Marks or clears one item, redraws it and tells screen readers when that changed its state.
void HourList::SetChecked(int item, bool checked)
{
    // Returning early when the mark is unchanged spares a redraw and a state-change event; the
    // event's child id is item + 1 because accessible children count from 1, 0 being the list
    // itself.
    if ((SendMessageW(m_list, LB_GETITEMDATA, item, 0) != 0) == checked)
        return;
    SendMessageW(m_list, LB_SETITEMDATA, item, checked ? 1 : 0);
    RECT rect {};
    if (SendMessageW(m_list, LB_GETITEMRECT, item, reinterpret_cast<LPARAM>(&rect)) != LB_ERR)
        InvalidateRect(m_list, &rect, FALSE);
    NotifyWinEvent(EVENT_OBJECT_STATECHANGE, m_list, OBJID_CLIENT, item + 1);
}

// A click on an item's box changes its mark and a click on its text leaves it; either runs the handler.
void HourList::ItemClicked(int item, bool onCheckBox)
{
    if (onCheckBox)
        SetChecked(item, SendMessageW(m_list, LB_GETITEMDATA, item, 0) == 0);
    if (m_clicked)
        m_clicked();
}

// WM_NCDESTROY is the window's last message: the subclass goes and m_list becomes null, so the
// destructor and the accessible object stop using the handle.
LRESULT CALLBACK HourList::SubclassProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self)
{
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(list, &HourList::SubclassProc, 1);
        auto* hourList = reinterpret_cast<HourList*>(self);
        hourList->m_list = nullptr;
        if (hourList->m_accessible)
            hourList->m_accessible->Disconnect();
        return DefSubclassProc(list, message, wParam, lParam);
    }
    return reinterpret_cast<HourList*>(self)->HandleMessage(message, wParam, lParam);
}

LRESULT HourList::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // The default procedure runs first so that the list moves its selection and caret; a
        // non-zero high word from LB_ITEMFROMPOINT means the point lies below the last item, and
        // then no handler runs.
        const LRESULT result = DefSubclassProc(m_list, message, wParam, lParam);
        const auto hit = static_cast<DWORD>(SendMessageW(m_list, LB_ITEMFROMPOINT, 0, lParam));
        if (HIWORD(hit) != 0)
            return result;
        const int item = LOWORD(hit);
        RECT rect {};
        SendMessageW(m_list, LB_GETITEMRECT, item, reinterpret_cast<LPARAM>(&rect));
        // At 144 dpi the box area is 24 pixels, so a click 20 pixels right of the item's left edge
        // toggles the mark.
        ItemClicked(item, GET_X_LPARAM(lParam) < rect.left + Scaled(kCheckBoxArea));
        return result;
    }
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) {
            // The caret is -1 when there is none; the range check then leaves everything as it is,
            // though the key is still swallowed.
            const auto item = SendMessageW(m_list, LB_GETCARETINDEX, 0, 0);
            if (item >= 0 && item < kHourCount)
                ItemClicked(static_cast<int>(item), true);
            return 0;
        }
        break;
    case WM_CHAR:
        // The space's character is swallowed as well, so the list does not act on it a second
        // time.
        if (wParam == L' ')
            return 0;
        break;
    case kDrawItem:
        Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_GETOBJECT:
        // The list's own client object, in place of the system's, which knows nothing of the marks.
        if (static_cast<LONG>(lParam) == static_cast<LONG>(OBJID_CLIENT)) {
            if (!m_accessible)
                m_accessible = new HourListAccessible(m_list);
            // LresultFromObject takes its own reference for the caller; the one from new stays
            // with m_accessible until the destructor releases it.
            return LresultFromObject(IID_IAccessible, wParam, m_accessible);
        }
        break;
    default:
        break;
    }
    return DefSubclassProc(m_list, message, wParam, lParam);
}

void HourList::Draw(const DRAWITEMSTRUCT& item) const
{
    // An item id of -1 comes with an empty list; there is then nothing to draw.
    if (item.itemID == UINT(-1))
        return;
    HDC dc = item.hDC;
    const bool checked = item.itemData != 0;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(dc, &item.rcItem, GetSysColorBrush(COLOR_WINDOW));

    const int boxSize = Scaled(kCheckBoxSize);
    // The box is centred vertically: an item 20 pixels tall and a 13-pixel box put the box 3
    // pixels below the item's top.
    RECT box { item.rcItem.left + Scaled(2), item.rcItem.top + (item.rcItem.bottom - item.rcItem.top - boxSize) / 2, 0,
        0 };
    box.right = box.left + boxSize;
    box.bottom = box.top + boxSize;
    DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (checked ? DFCS_CHECKED : 0));

    wchar_t text[16] {};
    // The text is copied only when it fits with its terminator; a longer one leaves the buffer
    // empty and the item is drawn without a label.
    if (SendMessageW(m_list, LB_GETTEXTLEN, item.itemID, 0) < LRESULT(std::size(text)))
        SendMessageW(m_list, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(text));
    const HGDIOBJ oldFont = SelectObject(dc, m_font);
    RECT label = item.rcItem;
    label.left = item.rcItem.left + Scaled(kCheckBoxArea) + Scaled(2);
    SIZE extent {};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &extent);
    // The highlight and focus frame cover only the text's width plus a small margin, cut off at
    // the item's right edge.
    RECT highlight { label.left - Scaled(1), label.top, std::min<LONG>(label.left + extent.cx + Scaled(2), label.right),
        label.bottom };
    if (selected)
        FillRect(dc, &highlight, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    DrawTextW(dc, text, -1, &label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (item.itemState & ODS_FOCUS)
        DrawFocusRect(dc, &highlight);
    // The old font goes back because the device context belongs to the list box.
    SelectObject(dc, oldFont);
}

} // namespace vlm::win32
