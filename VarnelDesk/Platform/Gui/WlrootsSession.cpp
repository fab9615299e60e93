#include "Platform/Gui/SessionBackends.hpp"
#include "Platform/Gui/SwayWindows.hpp"
#include "Platform/Gui/WaylandVirtualKeyboard.hpp"

SessionBackends wlrootsBackends() {
    auto windows = std::make_shared<SwayWindows>(qgetenv("SWAYSOCK"));
    return {windows, std::make_unique<WaylandVirtualKeyboard>(windows)};
}
