#pragma once

#include "Platform/KeyboardEvents.hpp"

#include <QSet>

#include <mutex>

class X11Applications;

// Keyboard events through the XTest extension. X11 delivers them to the focused window, so a key goes down only
// while the target process holds the front, as the server says just before (or as the caller's own reading said a
// moment before, postToProcessInFront()); a key we pressed is always released. The stored Mac key codes and modifier
// flags go through KeyCodeTable. Without X11 (offscreen, Wayland) nothing can be posted. Any thread.
class GuiKeyboardEvents final : public KeyboardEvents {
public:
    explicit GuiKeyboardEvents(X11Applications* x11); // null: not on X11

    bool mayPostEvents() override;
    std::unique_ptr<KeyEvent> createKeyEvent(quint16 key, bool keyDown) override;
    void postToProcess(const KeyEvent& event, pid_t pid) override;
    void postToProcessInFront(const KeyEvent& event, pid_t pid) override;

private:
    // With `seenInFront`, the caller's reading stands for the check of the front.
    void post(const KeyEvent& event, pid_t pid, bool seenInFront);

    X11Applications* m_x11;
    bool m_hasXTest = false;
    std::mutex m_mutex;
    QSet<quint8> m_held; // keys pressed by us and not yet released
};
