#pragma once

// Checking for and installing new versions of this application. Main thread.
class SoftwareUpdater {
public:
    virtual ~SoftwareUpdater() = default;

    // False where this build has no updater (updates come with the system's packages).
    virtual bool isAvailable() const = 0;
    virtual bool canCheckForUpdates() const = 0;
    // Starts a check the user asked for; the updater shows its own answer.
    virtual void checkForUpdates() = 0;
};
