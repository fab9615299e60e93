#pragma once

#include "Platform/Gui/DesktopWindows.hpp"
#include "Platform/Gui/KeyInjector.hpp"

#include <memory>
#include <mutex>

// Keys through KWin's fake input (org_kde_kwin_fake_input) on a Wayland connection of its own. KWin offers it only to
// a program whose desktop entry lists it in X-KDE-Wayland-Interfaces, which Quorvel's installed entry does, and asks
// no question. The keys pass through KWin's own keyboard, modifiers included. The focused window's process comes from
// the session's windows. Connected on first use, and again after KWin dropped the connection. Any thread.
class KWinFakeInput final : public KeyInjector {
public:
    explicit KWinFakeInput(std::shared_ptr<DesktopWindows> windows);
    ~KWinFakeInput() override;

    std::optional<QString> unavailableReason() override;
    std::optional<pid_t> focusedProcess() override;
    bool sendKeys(const std::vector<std::pair<std::uint8_t, bool>>& keys) override;

    struct Connection;

private:
    Connection* connectionLocked();

    std::shared_ptr<DesktopWindows> m_windows;
    std::mutex m_mutex;
    std::unique_ptr<Connection> m_connection;
    QString m_failure;
};
