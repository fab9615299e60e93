#pragma once

#include "Platform/Gui/DesktopWindows.hpp"
#include "Platform/Gui/KeyInjector.hpp"

#include <memory>
#include <mutex>

// What the Wayland keyboards share: a connection of their own made on first use (and again after the compositor
// dropped it), used under one lock from any thread, the reason it could not be made, and the focused process read
// from the session's windows.
class WaylandKeyInjector : public KeyInjector {
public:
    explicit WaylandKeyInjector(std::shared_ptr<DesktopWindows> windows) : m_windows(std::move(windows)) {}

    std::optional<QString> unavailableReason() final;
    std::optional<pid_t> focusedProcess() final;
    bool sendKeys(const std::vector<std::pair<std::uint8_t, bool>>& keys) final;

protected:
    // Makes the connection unless a live one exists; false with the reason in `failure`. Called locked.
    virtual bool connectLocked(QString& failure) = 0;
    // Sends the keys on the live connection and waits until the compositor has them. Called locked.
    virtual bool sendLocked(const std::vector<std::pair<std::uint8_t, bool>>& keys) = 0;

private:
    std::shared_ptr<DesktopWindows> m_windows;
    std::mutex m_mutex;
    QString m_failure;
};
