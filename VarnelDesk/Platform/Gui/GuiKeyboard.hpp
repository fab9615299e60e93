#pragma once

#include "Platform/Backend/KeyInjector.hpp"
#include "Platform/SyntheticKeyboard.hpp"

#include <QHash>

#include <memory>
#include <mutex>

// Keyboard events through the session's injector (XTest on X11, a virtual keyboard on Wayland). Both deliver to the
// focused window, so a key goes down only while the target process holds the front, as the injector says just
// before (or as the caller's own reading said a moment before, sendToProcessInFront()); a key we pressed is always
// released, with the modifiers it went down with. The stored Mac key codes and modifier flags go through
// KeyCodeTable; AltGr is the layout's own AltGr key. Without an injector (offscreen) nothing can be posted. Any
// thread.
class GuiKeyboard final : public SyntheticKeyboard {
public:
    explicit GuiKeyboard(std::unique_ptr<KeyInjector> injector); // null: none here

    std::optional<QString> unavailableReason() override;
    bool canRequestAccess() override;
    void requestAccess() override;
    std::optional<QString> accessNeeds() override;
    KeyboardConsent consent() override;
    std::unique_ptr<KeyEvent> createKeyEvent(quint16 key, bool keyDown) override;
    void sendToProcess(const KeyEvent& event, pid_t pid) override;
    void sendToProcessInFront(const KeyEvent& event, pid_t pid) override;
    std::optional<KeyboardLayout> layout() override;

private:
    // With `seenInFront`, the caller's reading stands for the check of the front.
    void post(const KeyEvent& event, pid_t pid, bool seenInFront);

    std::unique_ptr<KeyInjector> m_injector;
    std::mutex m_mutex;
    QHash<quint8, std::vector<quint8>> m_held; // keys pressed by us and not yet released, with their modifiers
};
