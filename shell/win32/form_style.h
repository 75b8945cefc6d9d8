#pragma once

#include "core/window_definition.h"
#include "shell/win32/handles.h"

#include <windows.h>

namespace vlm::win32 {

// How the main window looks: the fonts, brushes and icon made from the window definition for the screen's dots per
// inch, the scale from its logical pixels, and the painting of the green form with its grey group boxes.
class FormStyle {
public:
    FormStyle();

    int Dpi() const { return m_dpi; }
    int Scaled(int logical) const { return MulDiv(logical, m_dpi, 96); }
    // A rectangle of the definition in pixels: left, top, width, height.
    RECT ScaledRect(const form::Rect& rect) const;

    HFONT FormFont() const { return m_formFont.Get(); }
    HFONT ComboFont() const { return m_comboFont.Get(); }
    HFONT ListFont() const { return m_listFont.Get(); }
    HFONT PanelFont() const { return m_panelFont.Get(); }
    HFONT ButtonFont() const { return m_buttonFont.Get(); }
    HICON SmallIcon() const { return m_smallIcon.Get(); }
    // The program's icon at `size` pixels, a new copy for the caller (the bell from the resources where there are).
    static HICON ApplicationIcon(int size);

    // Fills the window's client area: green, with the button face where the group boxes are.
    void PaintBackground(HDC dc, const RECT& client) const;
    // Sets up `dc` for a control that sits on the green form or, with `onFace`, in a group box, and returns the brush
    // for its background (WM_CTLCOLOR*).
    LRESULT ControlColour(HDC dc, bool onFace) const;
    // A group box draws only its frame and caption: what lies inside gets the button face from here on.
    void FillGroupBox(HWND box) const;

private:
    static LRESULT CALLBACK GroupBoxProc(
        HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR subclass, DWORD_PTR self);

    int m_dpi;
    Font m_formFont;
    Font m_comboFont;
    Font m_listFont;
    Font m_panelFont;
    Font m_buttonFont;
    Brush m_formBrush;
    Brush m_faceBrush;
    Icon m_smallIcon;
};

} // namespace vlm::win32
