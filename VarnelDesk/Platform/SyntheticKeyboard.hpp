#pragma once

#include "Platform/Keys/KeyboardLayout.hpp"
#include "Runtime/Notice.hpp"

#include <QString>

#include <memory>
#include <optional>
#include <sys/types.h>

// One synthetic key-down or key-up event, not yet posted.
class KeyEvent {
public:
    virtual ~KeyEvent() = default;
    // Modifier flag bits (shift 0x20000, control 0x40000, option 0x80000, command 0x100000), and AltGr
    // (KeyCodeTable::level3Flag) where the layout needs it.
    virtual void setFlags(quint64 flags) = 0;
    // The flags as the event holds them, which may differ from what was set.
    virtual quint64 flags() const = 0;
};

// How the user's consent to synthetic keys stands where the desktop asks first; `none` where it asks nothing.
enum class KeyboardConsent { none, off, asking, refused, given };

// Synthetic keyboard events posted to another application.
class SyntheticKeyboard {
public:
    virtual ~SyntheticKeyboard() = default;

    // Why this application cannot post keyboard events now, in a user's words; none when it can (checked without
    // asking the user). One answer, so the reason belongs to the same check as the refusal. Any thread.
    virtual std::optional<QString> unavailableReason() = 0;
    // The reason where no session keyboard is there at all.
    static QString noKeyboardReason() {
        return QStringLiteral("Quorvel cannot send keys here: it needs an X server with the XTest extension.");
    }

    // Where the desktop asks the user before keys may be sent: whether Settings offers to ask (Turn On), asking, and
    // what the desktop needs, in a user's words. Main thread. By default nothing is asked.
    virtual bool canRequestAccess() { return false; }
    virtual void requestAccess() {}
    virtual std::optional<QString> accessNeeds() { return std::nullopt; }
    virtual KeyboardConsent consent() { return KeyboardConsent::none; }
    // Posted on the main thread when unavailableReason() may have changed.
    Notice& accessChanged() { return m_accessChanged; }

    // The layout the keys sent here are read with, as the session has it now; none where it cannot be told. Any
    // thread.
    virtual std::optional<KeyboardLayout> layout() { return std::nullopt; }
    // Posted on the main thread when layout() changed.
    Notice& layoutChanged() { return m_layoutChanged; }

    // A key event for the virtual key code, with no event source; null when it cannot be made. Any thread.
    virtual std::unique_ptr<KeyEvent> createKeyEvent(quint16 key, bool keyDown) = 0;
    // Posts the event to that process only, not to the system's event stream. Any thread.
    virtual void sendToProcess(const KeyEvent& event, pid_t pid) = 0;
    // As sendToProcess(), for a caller that has just seen the process in front, in a reading of the workspace with
    // nothing run since: a platform that may post only to the application in front takes that reading for its own
    // rather than reading the desktop again. Any thread.
    virtual void sendToProcessInFront(const KeyEvent& event, pid_t pid) { sendToProcess(event, pid); }

private:
    Notice m_accessChanged;
    Notice m_layoutChanged;
};
