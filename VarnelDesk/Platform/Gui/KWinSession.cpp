#include "Platform/Gui/KWinFakeInput.hpp"
#include "Platform/Gui/KWinWindows.hpp"
#include "Platform/Gui/SessionBackends.hpp"

SessionBackends kwinBackends() {
    auto windows = std::make_shared<KWinWindows>();
    return {windows, std::make_unique<KWinFakeInput>(windows)};
}
