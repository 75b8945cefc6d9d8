#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace vlm::win32 {

// The day selector: a drop-down combo box of the days ("星期日" to "星期六", then "每一天") whose text can also be
// typed. After the user picks an item or types, it hands the text it now shows to the change handler.
class DaySelector {
public:
    // Creates the selector in `parent` at `bounds` (pixels: left, top, width and the closed box's height), its list
    // opening `listHeight` pixels down; item 0 is selected.
    DaySelector(HWND parent, int id, const RECT& bounds, int listHeight, HFONT font);
    DaySelector(const DaySelector&) = delete;
    DaySelector& operator=(const DaySelector&) = delete;

    HWND Handle() const { return m_combo; }
    // The text the selector shows, typed or picked.
    std::wstring Text() const;
    // Points the selector at item `day`; no handler runs.
    void Select(int day);

    void SetChangeHandler(std::function<void(const std::wstring&)> handler) { m_changed = std::move(handler); }
    // A notification code it sent its parent (WM_COMMAND); a pick or an edit runs the change handler.
    void Notified(int code);

private:
    void FitClosedHeight(int height);

    HWND m_combo = nullptr;
    std::function<void(const std::wstring&)> m_changed;
};

} // namespace vlm::win32
