#include "Platform/Gui/GuiPlatform.hpp"

#include "Platform/AtSpiAccessibility.hpp"
#include "Platform/Gui/GuiKeyboardEvents.hpp"
#include "Platform/Gui/GuiMaskSurface.hpp"
#include "Platform/Gui/GuiPasteboard.hpp"
#include "Platform/Gui/GuiWindowServer.hpp"
#include "Platform/Gui/GuiWorkspace.hpp"
#include "Platform/Gui/SessionBackends.hpp"
#include "Platform/Gui/WaylandApplications.hpp"
#include "Platform/Gui/X11Applications.hpp"
#include "Platform/Gui/X11WindowRaiser.hpp"
#include "Platform/Platform.hpp"
#include "Platform/SessionKind.hpp"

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
    static auto* maskSurface = new GuiMaskSurface(desktopWindows);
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
