#pragma once

#include "Platform/Applications.hpp"

// The running applications of one kind of desktop session and their foreground, for GuiApplications: X11's window list,
// or a Wayland compositor's windows with the process table. Lookups from any thread, the rest on the main thread.
class ApplicationTracker {
public:
    virtual ~ApplicationTracker() = default;

    virtual std::vector<RunningApplicationRef> running() = 0;
    virtual std::vector<RunningApplicationRef> running(const QString& identifier) = 0;
    virtual RunningApplicationRef frontmost() = 0;
    // The running application of that process, looked for among running().
    virtual RunningApplicationRef withPid(pid_t pid) {
        if (pid <= 0)
            return nullptr;
        for (const auto& application : running()) {
            if (application->processIdentifier() == pid)
                return application;
        }
        return nullptr;
    }
    // running(identifier) and frontmost() from one reading of the desktop.
    virtual ApplicationsSnapshot snapshot(const QString& identifier) = 0;

    virtual bool activate(const RunningApplicationRef& application, bool allWindows) = 0;
    virtual bool hide(const RunningApplicationRef& application) = 0;
    virtual bool unhide(const RunningApplicationRef& application) = 0;

    // Why the application cannot be brought forward here, in a user's words; none when it can be asked.
    virtual std::optional<QString> whyCannotActivate(const RunningApplicationRef&) { return std::nullopt; }
    // Whether a just started application has shown what a launch waits for (on X11: a window, which is how it is
    // seen at all).
    virtual bool hasShownWindow(const RunningApplicationRef&) { return true; }
    // Whether a lookup waits on other programs to answer (see Applications::lookupsWaitOnOthers()).
    virtual bool lookupsWaitOnOthers() const { return false; }
};
