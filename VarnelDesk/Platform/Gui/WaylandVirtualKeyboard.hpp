#pragma once

#include "Platform/Gui/DesktopWindows.hpp"
#include "Platform/Gui/KeyInjector.hpp"

#include <memory>
#include <mutex>

// Keys through wlroots' virtual keyboard (zwp_virtual_keyboard_v1) on a Wayland connection of its own, with a US
// keymap of our own so that the key codes mean what KeyCodeTable says; the modifiers held are told with each change,
// as a real keyboard does. The compositor delivers to the focused window, whose process the session's windows tell.
// Connected on first use, and again after the compositor dropped the connection. Any thread.
class WaylandVirtualKeyboard final : public KeyInjector {
public:
    explicit WaylandVirtualKeyboard(std::shared_ptr<DesktopWindows> windows);
    ~WaylandVirtualKeyboard() override;

    std::optional<QString> unavailableReason() override;
    std::optional<pid_t> focusedProcess() override;
    bool sendKeys(const std::vector<std::pair<std::uint8_t, bool>>& keys) override;

    struct Connection;

private:
    // The connection, made when there is none; null when the compositor offers no virtual keyboard. Locked.
    Connection* connectionLocked();

    std::shared_ptr<DesktopWindows> m_windows;
    std::mutex m_mutex;
    std::unique_ptr<Connection> m_connection;
    QString m_failure; // why the last connection could not be made
};
