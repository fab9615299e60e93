#include "Platform/Gui/GuiPlatform.hpp"

#include "Platform/AtSpi/AtSpiAccessibility.hpp"
#include "Platform/Backend/BackendSet.hpp"
#include "Platform/Gui/GuiApplications.hpp"
#include "Platform/Gui/GuiClipboard.hpp"
#include "Platform/Gui/GuiDisplayServer.hpp"
#include "Platform/Gui/GuiKeyboard.hpp"
#include "Platform/Gui/GuiMaskSurface.hpp"
#include "Platform/Null/NullMaskSurface.hpp"
#include "Platform/Platform.hpp"
#include "Platform/SessionKind.hpp"
#include "Platform/Wayland/WaylandApplications.hpp"
#include "Platform/X11/X11Applications.hpp"
#include "Platform/X11/X11WindowRaiser.hpp"

#include <QGuiApplication>

namespace {

// Keys on a Wayland session that offers Quorvel no keyboard of its own.
class NoKeyInjector final : public KeyInjector {
public:
    std::optional<QString> unavailableReason() override {
        return QStringLiteral("Quorvel cannot send keys on this desktop: it offers no keyboard for other programs.");
    }
    std::optional<pid_t> focusedProcess() override { return std::nullopt; }
    bool sendKeys(const std::vector<std::pair<std::uint8_t, bool>>&) override { return false; }
};

SessionBackends waylandBackends(SessionKind kind) {
    switch (kind) {
    case SessionKind::wlroots:
        return wlrootsBackends();
    case SessionKind::kwin:
        return kwinBackends();
    default:
        return otherWaylandBackends();
    }
}

} // namespace

void installGuiPlatform() {
    const SessionKind kind = sessionKindFor(currentSessionOffer(QGuiApplication::platformName()));
    // Kept for the whole process, like the host services they replace.
    GuiWorkspace* workspace = nullptr;
    GuiKeyboardEvents* keyboard = nullptr;
    std::shared_ptr<DesktopWindows> desktopWindows;
    if (kind == SessionKind::x11 || kind == SessionKind::headless) {
        workspace = new GuiWorkspace;
        keyboard = new GuiKeyboardEvents(workspace->x11());
    } else {
        SessionBackends backends = waylandBackends(kind);
        desktopWindows = backends.windows;
        workspace = new GuiWorkspace(std::make_unique<WaylandApplications>(backends.windows));
        keyboard = new GuiKeyboardEvents(backends.keys ? std::move(backends.keys) : std::make_unique<NoKeyInjector>());
    }
    static auto* pasteboard = new GuiPasteboard;
    static auto* windowServer = new GuiWindowServer(desktopWindows);
    // sway keeps one full-screen window per workspace: a full-screen mask over ZEDI's output would take the output
    // out of full screen for good, so there the handoff runs unmasked.
    static MaskSurface* maskSurface = kind == SessionKind::wlroots ? static_cast<MaskSurface*>(new HostMaskSurface)
                                                                   : new GuiMaskSurface(desktopWindows);
    static auto* accessibility = new AtSpiAccessibility;
    platform().setWorkspace(*workspace);
    platform().setPasteboard(*pasteboard);
    platform().setWindowServer(*windowServer);
    platform().setMaskSurface(*maskSurface);
    platform().setKeyboardEvents(*keyboard);
    platform().setAccessibility(*accessibility);
    if (kind == SessionKind::x11)
        accessibility->setWindowRaiser([](pid_t pid, const QRectF& frame, const QString& title) {
            return X11WindowRaiser::raise(*windowServer, QByteArray(), pid, frame, title);
        });
}
