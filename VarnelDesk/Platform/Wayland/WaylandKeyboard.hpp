#pragma once

#include "Platform/Backend/KeyInjector.hpp"
#include "Platform/Backend/WindowTracker.hpp"
#include "Platform/Wayland/WaylandConnection.hpp"

#include <cstdint>
#include <memory>
#include <mutex>

class WaylandKeyboardLayout;

// One keyboard protocol on a connection of its own: the globals it binds, how it is readied and how one key goes.
// Used only under its keyboard's lock.
class WaylandKeyboardConnection : public WaylandConnection {
public:
    // Binds the globals (bindGlobals()) and readies the keyboard on them, with the compositor's layout (none when
    // none could be read or made); the reason, in a user's words, when keys cannot be sent through it.
    virtual std::optional<QString> start(const std::optional<KeyboardLayout>& layout) = 0;
    // Before each batch of keys, with the layout now; false when the keys could not follow it.
    virtual bool prepare(const std::optional<KeyboardLayout>&) { return true; }
    // Presses (true) or releases one key, as an evdev code.
    virtual void key(std::uint32_t evdevCode, bool down) = 0;
};

// What the Wayland keyboards share: a connection of their own made on first use (and again after the compositor
// dropped it), used under one lock from any thread, the reason it could not be made, keys sent as evdev codes and
// handled by the compositor before the caller goes on (as XTest's are), the focused process read from the session's
// windows, and the compositor's layout. Made on a thread that runs an event loop.
class WaylandKeyboard : public KeyInjector {
public:
    // `compositor` names it in the reason when it cannot be reached ("KWin").
    WaylandKeyboard(std::shared_ptr<WindowTracker> windows, QString compositor);
    ~WaylandKeyboard() override;

    std::optional<QString> unavailableReason() final;
    std::optional<pid_t> focusedProcess() final;
    bool sendKeys(const std::vector<std::pair<std::uint8_t, bool>>& keys) final;
    std::optional<KeyboardLayout> layout() final;

protected:
    // A connection of the keyboard's protocol, not yet connected.
    virtual std::unique_ptr<WaylandKeyboardConnection> newConnection() const = 0;

private:
    // Makes the connection unless a live one exists; false with the reason in m_failure. Called locked.
    bool connectLocked();

    std::shared_ptr<WindowTracker> m_windows;
    const QString m_compositor;
    std::unique_ptr<WaylandKeyboardLayout> m_layout;
    std::mutex m_mutex;
    std::unique_ptr<WaylandKeyboardConnection> m_connection;
    QString m_failure;
};
