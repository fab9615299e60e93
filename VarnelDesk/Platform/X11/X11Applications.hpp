#pragma once

#include "Platform/Applications.hpp"
#include "Platform/Backend/ApplicationTracker.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Platform/Xdg/EntryCatalogue.hpp"
#include "Platform/Xdg/WindowOwnership.hpp"

#include <memory>

// The running applications of an X11 desktop and their foreground, for GuiApplications. An application is a process with
// its client windows, identified by the desktop entry whose StartupWMClass names one of its windows' WM_CLASS, else
// whose program is the process's (by WM_CLASS, /proc/<pid>/comm or /proc/<pid>/exe); WindowOwnership says which of a
// process's windows are the application's own. Hiding and showing touch only those, and showing again restores what
// hiding iconified. What a process is called and which entry its windows name are worked out once per process, kept
// by its id and start time, so a later process that reuses the id is looked at afresh. Lookups from any thread, the
// rest on the main thread.
class X11Applications final : public ApplicationTracker {
public:
    explicit X11Applications(QByteArray display);
    ~X11Applications() override;

    std::vector<RunningApplicationRef> running() override;
    std::vector<RunningApplicationRef> running(const QString& identifier) override;
    RunningApplicationRef frontmost() override;
    ApplicationsSnapshot snapshot(const QString& identifier) override;

    bool activate(const RunningApplicationRef& application, bool allWindows) override;
    bool hide(const RunningApplicationRef& application) override;
    bool unhide(const RunningApplicationRef& application) override;

    const X11Desktop& desktop() const { return *m_desktop; }
    std::shared_ptr<const X11Desktop> sharedDesktop() const { return m_desktop; }

    struct Processes;

private:
    // `reading` numbers one reading of the desktop, in which each process is looked at once.
    std::vector<RunningApplicationRef> runningIn(const X11Desktop::Snapshot& snapshot, const EntryCatalogue::Installed& installed,
                                                 quint64 reading);
    RunningApplicationRef frontmostIn(const X11Desktop::Snapshot& snapshot, const EntryCatalogue::Installed& installed,
                                      quint64 reading);

    std::shared_ptr<const X11Desktop> m_desktop;
    std::unique_ptr<Processes> m_processes;
};
