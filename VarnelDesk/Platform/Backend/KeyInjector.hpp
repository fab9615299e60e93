#pragma once

#include "Platform/Keys/KeyboardLayout.hpp"
#include "Platform/SyntheticKeyboard.hpp"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <utility>
#include <vector>

// What one kind of desktop session offers for synthetic keys: it sends key presses to whatever window has the keyboard
// focus and says whose window that is. Keys are X keycodes (evdev codes plus 8), as KeyCodeTable gives them. Any
// thread.
class KeyInjector {
public:
    virtual ~KeyInjector() = default;

    // An X keycode less this is the evdev code the Wayland keyboards and the portal take.
    static constexpr std::uint8_t evdevOffset = 8;

    // Why keys cannot be sent here, in a user's words; none when they can.
    virtual std::optional<QString> unavailableReason() = 0;
    // The process whose window has the keyboard focus, read afresh; none when none does or it cannot be told.
    virtual std::optional<pid_t> focusedProcess() = 0;
    // Where the desktop asks the user first (see SyntheticKeyboard): main thread.
    virtual bool canRequestAccess() { return false; }
    virtual void requestAccess() {}
    virtual std::optional<QString> accessNeeds() { return std::nullopt; }
    virtual KeyboardConsent consent() { return KeyboardConsent::none; }
    // Set by the keyboard that owns the injector; called on the main thread when unavailableReason() may change.
    std::function<void()> accessChanged;
    // The layout the desktop reads these keys with; none where it cannot be told.
    virtual std::optional<KeyboardLayout> layout() { return std::nullopt; }
    // Set likewise; called on the main thread when layout() changed.
    std::function<void()> layoutChanged;

    // Presses (true) or releases the keys in order; false when they could not be sent. An injector whose desktop
    // answers each key may send them after it returned, still in order with the keys of later calls.
    virtual bool sendKeys(const std::vector<std::pair<std::uint8_t, bool>>& keys) = 0;
};
