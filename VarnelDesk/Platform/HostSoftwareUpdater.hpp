#pragma once

#include "Platform/SoftwareUpdater.hpp"

// This build updates through the system's packages; it has no updater of its own: nothing is downloaded or
// installed, and it never asks its delegate anything.
class HostSoftwareUpdater final : public SoftwareUpdater {
public:
    bool isAvailable() const override { return false; }
    void start(Delegate*) override { m_started = true; }
    bool isStarted() const override { return m_started; }
    bool canCheckForUpdates() const override { return false; }
    bool sessionInProgress() const override { return false; }
    void checkForUpdates() override {}

private:
    bool m_started = false;
};
