/*
 * Puts together the backends for a KWin session. The keyboard and the set share one KWinWindows,
 * so both read the same window list.
 */
#include "Platform/Backend/BackendSet.hpp"
#include "Platform/Wayland/KWin/KWinDesktopSwitches.hpp"
#include "Platform/Wayland/KWin/KWinFakeInput.hpp"
#include "Platform/Wayland/KWin/KWinWindows.hpp"

BackendSet kwinBackends() {
    auto windows = std::make_shared<KWinWindows>();
    BackendSet backends{nullptr, windows, std::make_unique<KWinFakeInput>(windows), nullptr};
    backends.desktopSwitches = std::make_unique<KWinDesktopSwitches>();
    return backends;
}
