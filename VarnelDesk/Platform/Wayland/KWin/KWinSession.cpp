#include "Platform/Wayland/KWin/KWinFakeInput.hpp"
#include "Platform/Backend/BackendSet.hpp"
#include "Platform/Wayland/KWin/KWinWindows.hpp"

SessionBackends kwinBackends() {
    auto windows = std::make_shared<KWinWindows>();
    return {windows, std::make_unique<KWinFakeInput>(windows)};
}
