#include "Platform/Backend/BackendSet.hpp"
#include "Platform/Wayland/Sway/SwayWindows.hpp"
#include "Platform/Wayland/Sway/WlrootsVirtualKeyboard.hpp"

BackendSet wlrootsBackends() {
    auto windows = std::make_shared<SwayWindows>(qgetenv("SWAYSOCK"));
    auto keyboard = std::make_unique<WlrootsVirtualKeyboard>(windows);
    // Made now, long before the first cue: the window in front learns the new keyboard's keymap at once, and a chord
    // sent while a window (Xwayland's above all) is still taking it in may be dropped.
    keyboard->unavailableReason();
    return {nullptr, windows, std::move(keyboard), nullptr};
}
