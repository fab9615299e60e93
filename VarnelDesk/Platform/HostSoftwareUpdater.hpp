#pragma once

#include "Platform/SoftwareUpdater.hpp"

// This build updates through the system's packages; it has no updater of its own.
class HostSoftwareUpdater final : public SoftwareUpdater {
public:
    bool isAvailable() const override { return false; }
    bool canCheckForUpdates() const override { return false; }
    void checkForUpdates() override {}
};
