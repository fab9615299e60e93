#pragma once

#include "Platform/AtSpi/AtSpiAccessibility.hpp"
#include "Platform/Backend/WindowTracker.hpp"

#include <QObject>

#include <mutex>

// The windows of a Wayland desktop that tells no client about other clients' windows, read from the accessibility
// bus: every application there names its top-level windows and which one is active, native and Xwayland alike. Such
// a desktop lets no program bring another's window forward or hide it, so those are refused with the reason. Reading
// from any thread (it blocks: off the main thread where it can). Quorvel's own windows come from Qt, never from the
// bus: on the main thread as they are, elsewhere as the main thread last saw them (it looks again whenever the
// focus moves).
class AtSpiWindows final : public WindowTracker {
public:
    AtSpiWindows(); // on the main thread

    // None while the accessibility bus is off or cannot be reached: then nobody can tell which window is in front.
    std::optional<std::vector<DesktopWindow>> windows() override;
    bool activate(const DesktopWindow&) override { return false; }
    bool minimize(const DesktopWindow&) override { return false; }
    bool restore(const DesktopWindow&) override { return false; }
    std::optional<QString> activationUnavailableReason() override;
    std::optional<QString> activationUnavailableReasonFor(const QString& applicationName) override;
    bool readingWaitsOnOthers() const override { return true; }

    // Why the window in front cannot be told, in a user's words; none when it can.
    std::optional<QString> frontUnknownReason();

    // The windows as the bus names them, focused first; ids number them in that reading. Pure.
    static std::vector<DesktopWindow> windowsOf(const std::vector<AtSpiAccessibility::TopLevel>& topLevels);

private:
    std::vector<AtSpiAccessibility::TopLevel> ownWindows();

    AtSpiAccessibility m_bus;
    std::mutex m_mutex; // guards m_own
    std::vector<AtSpiAccessibility::TopLevel> m_own;
    QObject m_focusWatch;
};
