/*
 * Answers screen readers' IAccessible calls for the hour list's client area by asking the list box
 * each time, keeping no copy of its texts or marks. The list itself has the list role and each
 * item is a check-button child, numbered from 1, whose state carries its mark, selection and
 * focus. A reference count decides its lifetime, and calls that need the window return
 * RPC_E_DISCONNECTED once m_list is null.
 */
#include "shell/win32/hour_list_accessible.h"

#include <string>

namespace vlm::win32 {

namespace {

// Internal item numbers: kSelf stands for the list itself and kNoItem for a child id that names
// nothing; real items count from 0.
constexpr int kSelf = -1;
constexpr int kNoItem = -2;

HRESULT NotThere()
{
    // The status IAccessible uses for a property or action that an object does not offer.
    return DISP_E_MEMBERNOTFOUND;
}

// An empty answer for a text the list does not have.
HRESULT NoText(BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    // S_FALSE together with a null string means there is no such text.
    return S_FALSE;
}

void SetChildId(VARIANT* variant, int item)
{
    variant->vt = VT_I4;
    // Turns an item number back into a child id: item 0 becomes 1, and kSelf becomes CHILDID_SELF.
    variant->lVal = item < 0 ? CHILDID_SELF : item + 1;
}

} // namespace

HourListAccessible::HourListAccessible(HWND list)
    : m_list(list)
{
}

HRESULT HourListAccessible::QueryInterface(REFIID id, void** object)
{
    if (!object)
        return E_POINTER;
    // All three interfaces lead to the same pointer, since IAccessible derives from IDispatch,
    // which derives from IUnknown.
    if (id == IID_IUnknown || id == IID_IDispatch || id == IID_IAccessible) {
        *object = static_cast<IAccessible*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG HourListAccessible::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_references));
}

ULONG HourListAccessible::Release()
{
    // The result is taken from the decrement, because the object may already have been deleted
    // when it is returned.
    const LONG left = InterlockedDecrement(&m_references);
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

// No type information is offered, and the IDispatch calls by name fail.
HRESULT HourListAccessible::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT HourListAccessible::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT HourListAccessible::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}

HRESULT HourListAccessible::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
{
    return E_NOTIMPL;
}

int HourListAccessible::ItemCount() const
{
    const auto count = SendMessageW(m_list, LB_GETCOUNT, 0, 0);
    // LB_ERR is negative, so a failed count gives 0 children.
    return count > 0 ? static_cast<int>(count) : 0;
}

int HourListAccessible::ItemOf(const VARIANT& child) const
{
    if (child.vt != VT_I4)
        return kNoItem;
    if (child.lVal == CHILDID_SELF)
        return kSelf;
    // Only VT_I4 ids count: with 24 items, id 24 is item 23 and id 25 is kNoItem.
    return child.lVal >= 1 && child.lVal <= ItemCount() ? static_cast<int>(child.lVal - 1) : kNoItem;
}

HRESULT HourListAccessible::Find(const VARIANT& child, int& item) const
{
    // The handle is checked before ItemOf, so no message is ever sent to a null handle from here.
    if (!m_list)
        return RPC_E_DISCONNECTED;
    item = ItemOf(child);
    return item == kNoItem ? E_INVALIDARG : S_OK;
}

int HourListAccessible::FocusedItem() const
{
    // -1 when the list lacks the focus; otherwise the caret item, which can also be -1.
    if (GetFocus() != m_list)
        return -1;
    return static_cast<int>(SendMessageW(m_list, LB_GETCARETINDEX, 0, 0));
}

HRESULT HourListAccessible::get_accParent(IDispatch** parent)
{
    if (!parent)
        return E_POINTER;
    *parent = nullptr;
    if (!m_list)
        return RPC_E_DISCONNECTED;
    // The parent is the system's standard object for the list's window.
    return CreateStdAccessibleObject(m_list, OBJID_WINDOW, IID_IDispatch, reinterpret_cast<void**>(parent));
}

HRESULT HourListAccessible::get_accChildCount(long* count)
{
    if (!count)
        return E_POINTER;
    if (!m_list)
        return RPC_E_DISCONNECTED;
    *count = ItemCount();
    return S_OK;
}

// The items are simple elements of the list, with no object of their own.
HRESULT HourListAccessible::get_accChild(VARIANT child, IDispatch** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!m_list)
        return RPC_E_DISCONNECTED;
    // A valid item gives S_FALSE with no object; CHILDID_SELF gives E_INVALIDARG, because ItemOf
    // returns kSelf, which is negative.
    return ItemOf(child) >= 0 ? S_FALSE : E_INVALIDARG;
}

HRESULT HourListAccessible::get_accName(VARIANT child, BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    int item = kSelf;
    if (const HRESULT found = Find(child, item); found != S_OK)
        return found;
    // The list itself gets no name from here: S_FALSE with a null string.
    if (item == kSelf)
        return S_FALSE;
    const auto length = SendMessageW(m_list, LB_GETTEXTLEN, item, 0);
    if (length == LB_ERR)
        return E_INVALIDARG;
    // The buffer has room for the terminator, while the string is made from exactly `length`
    // characters, leaving it out.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(m_list, LB_GETTEXT, item, reinterpret_cast<LPARAM>(text.data()));
    *name = SysAllocStringLen(text.data(), static_cast<UINT>(length));
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT HourListAccessible::get_accValue(VARIANT, BSTR* value)
{
    return NoText(value);
}

HRESULT HourListAccessible::get_accDescription(VARIANT, BSTR* description)
{
    return NoText(description);
}

HRESULT HourListAccessible::get_accRole(VARIANT child, VARIANT* role)
{
    if (!role)
        return E_POINTER;
    VariantInit(role);
    int item = kSelf;
    if (const HRESULT found = Find(child, item); found != S_OK)
        return found;
    role->vt = VT_I4;
    role->lVal = item == kSelf ? ROLE_SYSTEM_LIST : ROLE_SYSTEM_CHECKBUTTON;
    return S_OK;
}

HRESULT HourListAccessible::get_accState(VARIANT child, VARIANT* state)
{
    if (!state)
        return E_POINTER;
    VariantInit(state);
    int item = kSelf;
    if (const HRESULT found = Find(child, item); found != S_OK)
        return found;
    // A marked item that is selected and carries the caret while the list has the focus gets
    // FOCUSABLE, SELECTABLE, CHECKED, SELECTED and FOCUSED.
    long bits = STATE_SYSTEM_FOCUSABLE;
    if (item == kSelf) {
        if (GetFocus() == m_list)
            bits |= STATE_SYSTEM_FOCUSED;
        if (!IsWindowVisible(m_list))
            bits |= STATE_SYSTEM_INVISIBLE;
    } else {
        bits |= STATE_SYSTEM_SELECTABLE;
        if (SendMessageW(m_list, LB_GETITEMDATA, item, 0) != 0)
            bits |= STATE_SYSTEM_CHECKED;
        // LB_GETCURSEL names one selected item, so at most one child reports itself selected.
        if (SendMessageW(m_list, LB_GETCURSEL, 0, 0) == item)
            bits |= STATE_SYSTEM_SELECTED;
        if (FocusedItem() == item)
            bits |= STATE_SYSTEM_FOCUSED;
    }
    state->vt = VT_I4;
    state->lVal = bits;
    return S_OK;
}

HRESULT HourListAccessible::get_accHelp(VARIANT, BSTR* help)
{
    return NoText(help);
}

HRESULT HourListAccessible::get_accHelpTopic(BSTR* file, VARIANT, long* topic)
{
    if (file)
        *file = nullptr;
    if (topic)
        *topic = 0;
    return NotThere();
}

HRESULT HourListAccessible::get_accKeyboardShortcut(VARIANT, BSTR* shortcut)
{
    return NoText(shortcut);
}

HRESULT HourListAccessible::get_accFocus(VARIANT* child)
{
    if (!child)
        return E_POINTER;
    VariantInit(child);
    if (!m_list)
        return RPC_E_DISCONNECTED;
    // S_FALSE with an empty variant when the list lacks the focus; otherwise the caret's child, or
    // the list itself when there is no caret.
    if (GetFocus() != m_list)
        return S_FALSE;
    SetChildId(child, FocusedItem());
    return S_OK;
}

HRESULT HourListAccessible::get_accSelection(VARIANT* children)
{
    if (!children)
        return E_POINTER;
    VariantInit(children);
    if (!m_list)
        return RPC_E_DISCONNECTED;
    const auto selected = SendMessageW(m_list, LB_GETCURSEL, 0, 0);
    // No selection answers S_FALSE with an empty variant.
    if (selected == LB_ERR)
        return S_FALSE;
    SetChildId(children, static_cast<int>(selected));
    return S_OK;
}

// The marks change through the keyboard and the mouse only, as the list's own users change them.
HRESULT HourListAccessible::get_accDefaultAction(VARIANT, BSTR* action)
{
    if (action)
        *action = nullptr;
    return NotThere();
}

HRESULT HourListAccessible::accSelect(long, VARIANT)
{
    return NotThere();
}

HRESULT HourListAccessible::accLocation(long* left, long* top, long* width, long* height, VARIANT child)
{
    if (!left || !top || !width || !height)
        return E_POINTER;
    int item = kSelf;
    if (const HRESULT found = Find(child, item); found != S_OK)
        return found;
    RECT rect {};
    // The list's rectangle is already in screen coordinates; an item's is relative to the client
    // area and is mapped to the screen through its two corner points.
    if (item == kSelf) {
        GetWindowRect(m_list, &rect);
    } else {
        SendMessageW(m_list, LB_GETITEMRECT, item, reinterpret_cast<LPARAM>(&rect));
        MapWindowPoints(m_list, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    }
    *left = rect.left;
    *top = rect.top;
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
    return S_OK;
}

HRESULT HourListAccessible::accNavigate(long, VARIANT, VARIANT* end)
{
    if (end)
        VariantInit(end);
    return NotThere();
}

// Screen coordinates come in: a point outside the window gives S_FALSE, a point on the border or
// on no item names the list itself, and otherwise the child under it.
HRESULT HourListAccessible::accHitTest(long x, long y, VARIANT* child)
{
    if (!child)
        return E_POINTER;
    VariantInit(child);
    if (!m_list)
        return RPC_E_DISCONNECTED;
    POINT at { x, y };
    RECT client {};
    GetClientRect(m_list, &client);
    ScreenToClient(m_list, &at);
    if (!PtInRect(&client, at)) {
        RECT frame {};
        GetWindowRect(m_list, &frame);
        if (!PtInRect(&frame, POINT { x, y }))
            return S_FALSE;
        SetChildId(child, kSelf);
        return S_OK;
    }
    // LB_ITEMFROMPOINT wants client coordinates, hence the converted point.
    const auto hit = static_cast<DWORD>(SendMessageW(m_list, LB_ITEMFROMPOINT, 0, MAKELPARAM(at.x, at.y)));
    SetChildId(child, HIWORD(hit) == 0 ? static_cast<int>(LOWORD(hit)) : kSelf);
    return S_OK;
}

HRESULT HourListAccessible::accDoDefaultAction(VARIANT)
{
    return NotThere();
}

HRESULT HourListAccessible::put_accName(VARIANT, BSTR)
{
    // Names and values cannot be set from outside.
    return E_NOTIMPL;
}

HRESULT HourListAccessible::put_accValue(VARIANT, BSTR)
{
    return E_NOTIMPL;
}

} // namespace vlm::win32
