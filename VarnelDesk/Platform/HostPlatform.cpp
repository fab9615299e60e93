#include "Platform/Platform.hpp"

#include "Platform/HostAccessibility.hpp"
#include "Platform/HostClock.hpp"
#include "Platform/HostKeyboardEvents.hpp"
#include "Platform/HostLoginItems.hpp"
#include "Platform/HostMaskSurface.hpp"
#include "Platform/HostPasteboard.hpp"
#include "Platform/HostUserDefaults.hpp"
#include "Platform/HostWindowServer.hpp"
#include "Platform/HostWorkspace.hpp"

Platform Platform::host() {
    // Made once and kept for the whole process: queue threads may still reach them at exit.
    static auto* clock = new HostClock;
    static auto* workspace = new HostWorkspace;
    static auto* accessibility = new HostAccessibility;
    static auto* keyboardEvents = new HostKeyboardEvents;
    static auto* windowServer = new HostWindowServer;
    static auto* maskSurface = new HostMaskSurface;
    static auto* loginItems = new HostLoginItems;
    static auto* userDefaults = new HostUserDefaults;
    static auto* pasteboard = new HostPasteboard;

    Platform services;
    services.setClock(*clock);
    services.setWorkspace(*workspace);
    services.setAccessibility(*accessibility);
    services.setKeyboardEvents(*keyboardEvents);
    services.setWindowServer(*windowServer);
    services.setMaskSurface(*maskSurface);
    services.setLoginItems(*loginItems);
    services.setUserDefaults(*userDefaults);
    services.setPasteboard(*pasteboard);
    return services;
}
