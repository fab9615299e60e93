#pragma once

#include "Platform/Backend/DesktopSwitches.hpp"

#include <QByteArray>
#include <QSocketNotifier>

#include <memory>

// sway's workspace focus events, on a subscription socket of its own (SWAYSOCK) read without blocking as it becomes
// readable. Posts switched() for each workspace sway focuses. When sway closes the socket it tells no more.
class SwayWorkspaceSwitches final : public DesktopSwitches {
public:
    explicit SwayWorkspaceSwitches(const QByteArray& socketPath);
    ~SwayWorkspaceSwitches() override;

    SwayWorkspaceSwitches(const SwayWorkspaceSwitches&) = delete;
    SwayWorkspaceSwitches& operator=(const SwayWorkspaceSwitches&) = delete;

    // Whether sway took the subscription and the socket is still open.
    bool isListening() const { return m_fd >= 0; }

private:
    void takeMessages();
    void close();

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QByteArray m_pending;
};
