#include "Platform/Null/NullDisplayServer.hpp"

std::optional<std::vector<WindowInfo>> HostWindowServer::windowList() {
    return std::vector<WindowInfo>{};
}

std::optional<std::vector<DisplayInfo>> HostWindowServer::displays() {
    return std::vector<DisplayInfo>{};
}
