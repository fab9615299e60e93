#pragma once

#include "Platform/Wayland/WaylandKeyInjector.hpp"

#include <memory>

// Keys through wlroots' virtual keyboard (zwp_virtual_keyboard_v1) on a Wayland connection of its own, with the
// session's keymap, handed over again when the layout changes, so that a key position types what the user's own
// keyboard types there; the modifiers held are told with each change, as a real keyboard does. The compositor delivers to the focused window, whose process the session's windows tell.
// Connected on first use, and again after the compositor dropped the connection. Any thread.
class WlrootsVirtualKeyboard final : public WaylandKeyInjector {
public:
    explicit WlrootsVirtualKeyboard(std::shared_ptr<WindowTracker> windows);
    ~WlrootsVirtualKeyboard() override;

    struct Connection;

private:
    bool connectLocked(QString& failure) override;
    bool sendLocked(const std::vector<std::pair<std::uint8_t, bool>>& keys) override;

    std::unique_ptr<Connection> m_connection;
};
