#include "Platform/Gui/GuiPlatform.hpp"

#include "Platform/AtSpi/AtSpiAccessibility.hpp"
#include "Platform/Gui/GuiApplications.hpp"
#include "Platform/Gui/GuiClipboard.hpp"
#include "Platform/Gui/GuiDisplayServer.hpp"
#include "Platform/Gui/GuiKeyboard.hpp"
#include "Platform/Gui/GuiMaskSurface.hpp"
#include "Platform/Null/NullKeyInjector.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Wayland/WaylandApplications.hpp"
#include "Platform/X11/X11Applications.hpp"
#include "Platform/X11/X11DesktopSwitches.hpp"
#include "Platform/X11/X11WindowList.hpp"
#include "Platform/X11/X11WindowRaiser.hpp"
#include "Platform/X11/XTestKeyInjector.hpp"

#include <QGuiApplication>

SessionKind sessionKind() {
    return currentSessionKind(QGuiApplication::platformName());
}

bool qtOnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

BackendSet selectBackends(SessionKind kind) {
    BackendSet backends;
    switch (kind) {
    case SessionKind::headless:
        // Nor does anything tell desktop switches here.
        return backends;
    case SessionKind::x11: {
        auto applications = std::make_unique<X11Applications>(qgetenv("DISPLAY"));
        backends.windowStack = std::make_shared<X11WindowList>(qgetenv("DISPLAY"));
        backends.keys = std::make_unique<XTestKeyInjector>(applications->sharedDesktop());
        backends.applications = std::move(applications);
        backends.desktopSwitches = std::make_unique<X11DesktopSwitches>(qgetenv("DISPLAY"));
        backends.raiseWindow = [](DisplayServer& server, pid_t pid, const QRectF& frame, const QString& title) {
            return X11WindowRaiser::raise(server, QByteArray(), pid, frame, title);
        };
        return backends;
    }
    case SessionKind::wlroots:
        backends = wlrootsBackends();
        break;
    case SessionKind::kwin:
        backends = kwinBackends();
        break;
    case SessionKind::otherWayland:
        // GNOME Shell (through the portal) and the others tell no program when the desktop switches workspace: no
        // desktop switches there.
        backends = otherWaylandBackends();
        break;
    }
    backends.applications = std::make_unique<WaylandApplications>(backends.windows);
    if (!backends.keys)
        backends.keys = std::make_unique<NullKeyInjector>();
    return backends;
}

void installGuiPlatform() {
    const SessionKind kind = sessionKind();
    BackendSet backends = selectBackends(kind);
    // Kept for the whole process, like the host services they replace.
    auto* workspace = new GuiApplications(std::move(backends.applications), std::move(backends.desktopSwitches));
    auto* keyboard = new GuiKeyboard(std::move(backends.keys));
    static auto* clipboard = new GuiClipboard;
    static auto* displayServer = new GuiDisplayServer(backends.windows, backends.windowStack);
    static const std::shared_ptr<MaskSurface> maskSurface =
        backends.mask ? backends.mask : std::make_shared<GuiMaskSurface>(backends.windows);
    if (backends.maskWindows)
        displayServer->setMaskWindows(std::move(backends.maskWindows));
    static auto* accessibility = new AtSpiAccessibility;
    platform().setApplications(*workspace);
    platform().setClipboard(*clipboard);
    platform().setDisplayServer(*displayServer);
    platform().setMaskSurface(*maskSurface);
    platform().setSyntheticKeyboard(*keyboard);
    platform().setAccessibility(*accessibility);
    if (backends.raiseWindow)
        accessibility->setWindowRaiser(
            [raise = std::move(backends.raiseWindow)](pid_t pid, const QRectF& frame, const QString& title) {
                return raise(*displayServer, pid, frame, title);
            });
}
