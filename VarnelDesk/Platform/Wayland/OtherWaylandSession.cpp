#include "Platform/AtSpi/AtSpiWindows.hpp"
#include "Platform/Backend/BackendSet.hpp"
#include "Platform/DBus/SessionBus.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Portal/PortalKeyInjector.hpp"

// A compositor without a channel of its own for windows or keys: the accessibility bus tells the windows and the one
// in front, the desktop portal's keyboard sends keys.
BackendSet otherWaylandBackends() {
    auto windows = std::make_shared<AtSpiWindows>();
    auto portal = std::make_unique<PortalRemoteDesktop>(SessionBus::connection(), &platform().keyValueStore());
    return {nullptr, windows,
            std::make_unique<PortalKeyInjector>(std::move(portal), windows, &platform().keyValueStore()), nullptr};
}
