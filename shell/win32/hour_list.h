#pragma once

#include "core/main_view.h"

#include <windows.h>

#include <functional>

namespace vlm::win32 {

class HourListAccessible;

// The schedule's hour list: a list box of 24 check boxes, "00:55" to "23:55" in two columns of twelve, each item
// keeping its mark as its data. It measures and draws its items itself and turns the user's clicks and the space bar
// into the click handler: a click on an item's box, and the space bar on the item with the focus, change that mark
// first; a click on an item's text leaves it. Screen readers find each hour's text and mark through its accessible
// object (a check button per item).
class HourList {
public:
    // A drawing request (WM_DRAWITEM's wParam and lParam) that the parent hands back to the list it came from.
    static constexpr UINT kDrawItem = WM_APP + 0x100;

    // Creates the list in `parent` at `bounds` (pixels: left, top, width, height), with `dpi` for its own spacing.
    HourList(HWND parent, int id, const RECT& bounds, HFONT font, int dpi);
    ~HourList();
    HourList(const HourList&) = delete;
    HourList& operator=(const HourList&) = delete;

    HWND Handle() const { return m_list; }

    // The marks as shown.
    HourChecks Checks() const;
    // Shows `checks`; no handler runs.
    void SetChecks(const HourChecks& checks);

    // Runs after the user clicked an item or changed a mark with the space bar, with the marks as now shown.
    void SetClickHandler(std::function<void()> handler) { m_clicked = std::move(handler); }

private:
    static LRESULT CALLBACK SubclassProc(
        HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR subclass, DWORD_PTR self);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void ItemClicked(int item, bool onCheckBox);
    void SetChecked(int item, bool checked);
    void Draw(const DRAWITEMSTRUCT& item) const;
    int Scaled(int logical) const { return MulDiv(logical, m_dpi, 96); }

    HWND m_list = nullptr;
    HFONT m_font;
    int m_dpi;
    std::function<void()> m_clicked;
    HourListAccessible* m_accessible = nullptr; // made when a screen reader first asks
};

} // namespace vlm::win32
