#include "Platform/Platform.hpp"

#include "Platform/Linux/BootTimeClock.hpp"
#include "Platform/Null/NullAccessibility.hpp"
#include "Platform/Null/NullClipboard.hpp"
#include "Platform/Null/NullDisplayServer.hpp"
#include "Platform/Null/NullKeyboard.hpp"
#include "Platform/Null/NullMaskSurface.hpp"
#include "Platform/Xdg/JsonFileStore.hpp"
#include "Platform/Xdg/XdgApplications.hpp"
#include "Platform/Xdg/XdgAutostart.hpp"

Platform Platform::host() {
    // Made once and kept for the whole process: queue threads may still reach them at exit.
    static auto* clock = new BootTimeClock;
    static auto* workspace = new XdgApplications;
    static auto* accessibility = new NullAccessibility;
    static auto* syntheticKeyboard = new NullKeyboard;
    static auto* displayServer = new NullDisplayServer;
    static auto* maskSurface = new NullMaskSurface;
    static auto* autostart = new XdgAutostart;
    static auto* keyValueStore = new JsonFileStore;
    static auto* clipboard = new NullClipboard;

    Platform services;
    services.setClock(*clock);
    services.setApplications(*workspace);
    services.setAccessibility(*accessibility);
    services.setSyntheticKeyboard(*syntheticKeyboard);
    services.setDisplayServer(*displayServer);
    services.setMaskSurface(*maskSurface);
    services.setAutostart(*autostart);
    services.setKeyValueStore(*keyValueStore);
    services.setClipboard(*clipboard);
    return services;
}
