#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>

namespace vlm::win32 {

// The boxes a window has open, one per text: it opens them as MessageWindow boxes owned by the window, brings one
// forward, and names the text of one that went. Which boxes to open and what closing one means is the form's to say.
class MessageBoxes {
public:
    // Boxes are owned by `owner`, which gets `closedMessage` with the box in wParam when one goes.
    MessageBoxes(HWND owner, UINT closedMessage);
    ~MessageBoxes();
    MessageBoxes(const MessageBoxes&) = delete;
    MessageBoxes& operator=(const MessageBoxes&) = delete;

    // Opens a box showing `text` with `caption`; false when it can't be opened.
    bool Open(const std::wstring& caption, const std::string& text);
    // Brings the open box that shows `text` to the front; it takes the keyboard only with `activate`.
    void Raise(const std::string& text, bool activate);
    // Forgets the box that went and names its text; nothing when it was not one of these.
    std::optional<std::string> Closed(HWND box);
    int Count() const { return static_cast<int>(m_boxes.size()); }

private:
    HWND m_owner;
    UINT m_closedMessage;
    std::map<std::string, HWND> m_boxes;
};

} // namespace vlm::win32
