#pragma once

#include "Platform/Wayland/WaylandKeyInjector.hpp"

#include <memory>

// Keys through KWin's fake input (org_kde_kwin_fake_input) on a Wayland connection of its own. KWin offers it only to
// a program whose desktop entry lists it in X-KDE-Wayland-Interfaces, which Quorvel's installed entry does, and asks
// no question. The keys pass through KWin's own keyboard, modifiers included. The focused window's process comes from
// the session's windows. Connected on first use, and again after KWin dropped the connection. Any thread.
class KWinFakeInput final : public WaylandKeyInjector {
public:
    explicit KWinFakeInput(std::shared_ptr<WindowTracker> windows);
    ~KWinFakeInput() override;

    struct Connection;

private:
    bool connectLocked(QString& failure) override;
    bool sendLocked(const std::vector<std::pair<std::uint8_t, bool>>& keys) override;

    std::unique_ptr<Connection> m_connection;
};
