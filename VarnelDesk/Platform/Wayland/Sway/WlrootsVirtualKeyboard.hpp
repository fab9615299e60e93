#pragma once

#include "Platform/Wayland/WaylandKeyboard.hpp"

// Keys through wlroots' virtual keyboard (zwp_virtual_keyboard_v1) with the session's keymap, handed over again when
// the layout changes, so that a key position types what the user's own keyboard types there; the modifiers held are
// told with each change, as a real keyboard does. The compositor delivers to the focused window.
class WlrootsVirtualKeyboard final : public WaylandKeyboard {
public:
    explicit WlrootsVirtualKeyboard(std::shared_ptr<WindowTracker> windows);

private:
    std::unique_ptr<WaylandKeyboardConnection> newConnection() const override;
};
