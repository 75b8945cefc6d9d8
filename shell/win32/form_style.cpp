/*
 * Builds the main window's fonts, brushes and small icon once, in the constructor, from the window
 * definition scaled by the screen's vertical dots per inch, and then serves painting from them.
 * PaintBackground fills the client area, ControlColour answers the controls' colour requests with
 * the matching brush, and FillGroupBox subclasses a group box so that its inside erases with the
 * face brush. The subclass reaches the brush through a pointer to this object, so the object has
 * to outlive every box it was given.
 */
#include "shell/win32/form_style.h"

#include "core/system.h"

#include <commctrl.h>

#ifdef VLM_HAVE_RESOURCES
#include "resources/win32/resource_ids.h"
#endif

namespace vlm::win32 {

namespace {

COLORREF Colour(const form::Rgb& rgb)
{
    return RGB(rgb.Red, rgb.Green, rgb.Blue);
}

// Falls back to 96 when the screen gives no device context or a non-positive value, so that Scaled
// then leaves sizes as they are; at 144 dpi, Scaled(10) gives 15.
int ScreenDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// MulDiv rounds to the nearest pixel: a 12-pixel definition at 120 dpi asks for a height of -15.
Font PixelFont(const form::Font& definition, int dpi)
{
    // A negative height asks for that many pixels of character height, as the window definition means.
    return Font(CreateFontW(-MulDiv(definition.PixelHeight, dpi, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
        DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
        sys::Widen(definition.Family).c_str()));
}

} // namespace

// Members start in declaration order, and m_dpi is declared before the fonts, so each PixelFont
// call here already reads the measured value.
FormStyle::FormStyle()
    : m_dpi(ScreenDpi())
    , m_formFont(PixelFont(form::kFormFont, m_dpi))
    , m_comboFont(PixelFont(form::kComboBox2Font, m_dpi))
    , m_listFont(PixelFont(form::kCheckListBox1Font, m_dpi))
    , m_panelFont(PixelFont(form::kPanel1Font, m_dpi))
    , m_buttonFont(PixelFont(form::kBitBtn1Font, m_dpi))
    , m_formBrush(CreateSolidBrush(Colour(form::kFormColour)))
    , m_faceBrush(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)))
    , m_smallIcon(ApplicationIcon(GetSystemMetrics(SM_CXSMICON)))
{
}

// Right and bottom carry the scaled width and height, not coordinates; callers turn them into
// edges themselves.
RECT FormStyle::ScaledRect(const form::Rect& rect) const
{
    return { Scaled(rect.Left), Scaled(rect.Top), Scaled(rect.Width), Scaled(rect.Height) };
}

HICON FormStyle::ApplicationIcon(int size)
{
#ifdef VLM_HAVE_RESOURCES
    if (auto* icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_VLM), IMAGE_ICON, size, size, LR_DEFAULTCOLOR)))
        return icon;
#endif
    return static_cast<HICON>(CopyImage(LoadIconW(nullptr, IDI_APPLICATION), IMAGE_ICON, size, size, 0));
}

// Each group's width and height become edges before filling: left 8 and width 100 give right 108.
void FormStyle::PaintBackground(HDC dc, const RECT& client) const
{
    FillRect(dc, &client, m_formBrush.Get());
    for (const form::Rect& group : { form::kRadioGroup1, form::kGroupBox3 }) {
        const RECT r = ScaledRect(group);
        const RECT area { r.left, r.top, r.left + r.right, r.top + r.bottom };
        FillRect(dc, &area, m_faceBrush.Get());
    }
}

LRESULT FormStyle::ControlColour(HDC dc, bool onFace) const
{
    // The text colour is the same on both backgrounds; only the background colour and the returned
    // brush depend on onFace.
    SetBkColor(dc, onFace ? GetSysColor(COLOR_BTNFACE) : Colour(form::kFormColour));
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    return reinterpret_cast<LRESULT>(onFace ? m_faceBrush.Get() : m_formBrush.Get());
}

void FormStyle::FillGroupBox(HWND box) const
{
    SetWindowSubclass(box, &FormStyle::GroupBoxProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

// Only erasing is taken over, and TRUE reports it done; the control still draws its frame and
// caption through the default procedure.
LRESULT CALLBACK FormStyle::GroupBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self)
{
    if (message == WM_ERASEBKGND) {
        RECT client {};
        GetClientRect(box, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, reinterpret_cast<const FormStyle*>(self)->m_faceBrush.Get());
        return TRUE;
    }
    return DefSubclassProc(box, message, wParam, lParam);
}

} // namespace vlm::win32
