/*
 * Keeps one MessageWindow box per text in a map keyed by that text: the text finds the box to
 * raise, and a box's handle finds its text when it closes; the destructor destroys any boxes still
 * open.
 */
#include "shell/win32/message_boxes.h"

#include "core/system.h"
#include "shell/win32/message_window.h"

namespace vlm::win32 {

MessageBoxes::MessageBoxes(HWND owner, UINT closedMessage)
    : m_owner(owner)
    , m_closedMessage(closedMessage)
{
}

MessageBoxes::~MessageBoxes()
{
    for (const auto& [text, box] : m_boxes)
        DestroyWindow(box);
}

bool MessageBoxes::Open(const std::wstring& caption, const std::string& text)
{
    HWND box = MessageWindow::Open(m_owner, m_closedMessage, caption, sys::Widen(text));
    if (!box)
        return false;
    m_boxes.emplace(text, box);
    return true;
}

void MessageBoxes::Raise(const std::string& text, bool activate)
{
    const auto open = m_boxes.find(text);
    if (open == m_boxes.end())
        return;
    // The zero position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE; without
    // activate, SWP_NOACTIVATE leaves the keyboard where it is.
    SetWindowPos(
        open->second, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | (activate ? 0 : SWP_NOACTIVATE));
    if (activate)
        SetForegroundWindow(open->second);
}

std::optional<std::string> MessageBoxes::Closed(HWND box)
{
    // The map is keyed by text, so a handle is found by a linear scan; the text is copied before
    // erase removes it.
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it)
        if (it->second == box) {
            std::string text = it->first;
            m_boxes.erase(it);
            return text;
        }
    return std::nullopt;
}

} // namespace vlm::win32
