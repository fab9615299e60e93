#pragma once

#include <QString>

#include <functional>
#include <optional>

// Checking for and installing new versions of this application. The updater asks its delegate before any check and
// before relaunching into an installed update. Main thread.
class SoftwareUpdater {
public:
    // The program's answers to the updater's questions.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        // None allows the check; a text refuses it with that reason.
        virtual std::optional<QString> mayPerformUpdateCheck() = 0;
        // True postpones the relaunch; the updater then waits for `resume` to be called.
        virtual bool shouldPostponeRelaunch(std::function<void()> resume) = 0;
    };

    virtual ~SoftwareUpdater() = default;

    // False where this build has no updater (updates come with the system's packages).
    virtual bool isAvailable() const = 0;
    // Starts the updater with its delegate, which must outlive it; once per process.
    virtual void start(Delegate* delegate) = 0;
    virtual bool isStarted() const = 0;
    virtual bool canCheckForUpdates() const = 0;
    // True while a check, download or installation is under way.
    virtual bool sessionInProgress() const = 0;
    // Starts a check the user asked for; the updater shows its own answer.
    virtual void checkForUpdates() = 0;
};
