#include "Platform/Backend/BackendSet.hpp"
#include "Platform/Wayland/Sway/SwayWindows.hpp"
#include "Platform/Wayland/Sway/SwayWorkspaceSwitches.hpp"
#include "Platform/Wayland/Sway/WlrootsVirtualKeyboard.hpp"
#include "Platform/Wayland/Sway/XwaylandMaskSurface.hpp"

BackendSet wlrootsBackends() {
    auto windows = std::make_shared<SwayWindows>(qgetenv("SWAYSOCK"));
    auto keyboard = std::make_unique<WlrootsVirtualKeyboard>(windows);
    // Made now, long before the first cue: the window in front learns the new keyboard's keymap at once, and a chord
    // sent while a window (Xwayland's above all) is still taking it in may be dropped.
    keyboard->unavailableReason();
    // sway's Xwayland, which it names to its clients in DISPLAY.
    auto mask = std::make_shared<XwaylandMaskSurface>(qgetenv("DISPLAY"));
    BackendSet backends{nullptr, windows, std::move(keyboard), nullptr, mask, [mask] { return mask->windows(); }};
    backends.desktopSwitches = std::make_unique<SwayWorkspaceSwitches>(qgetenv("SWAYSOCK"));
    return backends;
}
