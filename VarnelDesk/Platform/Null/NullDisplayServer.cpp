/*
 * Answers both queries with an engaged optional holding an empty list, never nullopt.
 */
#include "Platform/Null/NullDisplayServer.hpp"

std::optional<std::vector<WindowInfo>> NullDisplayServer::windowList() {
    return std::vector<WindowInfo>{};
}

std::optional<std::vector<DisplayInfo>> NullDisplayServer::displays() {
    return std::vector<DisplayInfo>{};
}
