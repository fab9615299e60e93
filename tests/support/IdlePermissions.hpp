#pragma once

#include "Platform/ProductPermissions.hpp"

// A permission checker to which neither player runs, whatever runs on the machine: Impress control can be turned on,
// Spotify's needs nothing. No probe reaches a real office or bus.
inline ProductPermissions idlePermissions() {
    return ProductPermissions{[](ProductPermissions::Target) { return false; },
                              [](ProductPermissions::Target, ProductPermissions::ProbeKind) {
                                  return ProductPermissions::Status::appNotRunning();
                              }};
}
