#pragma once

#include "Platform/Gui/X11Desktop.hpp"
#include "Platform/Workspace.hpp"

#include <memory>

// The running applications of an X11 desktop and their foreground, for GuiWorkspace. An application is a process with
// its client windows, identified by the desktop entry whose StartupWMClass names one of its windows' WM_CLASS, else
// whose program is the process's (by WM_CLASS, /proc/<pid>/comm or /proc/<pid>/exe); X11WindowOwners says which of a
// process's windows are the application's own. Hiding and showing touch only those, and showing again restores what
// hiding iconified. What a process is called and which entry its windows name are worked out once per process, kept
// by its id and start time, so a later process that reuses the id is looked at afresh. Lookups from any thread, the
// rest on the main thread.
class X11Applications {
public:
    explicit X11Applications(QByteArray display);
    ~X11Applications();

    std::vector<RunningApplicationRef> running();
    std::vector<RunningApplicationRef> running(const QString& identifier);
    RunningApplicationRef frontmost();
    RunningApplicationRef withPid(pid_t pid);
    // running(identifier) and frontmost() from one reading of the desktop.
    WorkspaceSnapshot snapshot(const QString& identifier);

    bool activate(const RunningApplicationRef& application, bool allWindows);
    bool hide(const RunningApplicationRef& application);
    bool unhide(const RunningApplicationRef& application);

    // The identifier of the desktop entry at `location`; throws PlatformError when it is none.
    static QString identifierAt(const QString& location);

    const X11Desktop& desktop() const { return *m_desktop; }

    struct Processes;
    // The installed applications at one reading.
    struct Installed;

private:
    // `reading` numbers one reading of the desktop, in which each process is looked at once.
    std::vector<RunningApplicationRef> runningIn(const X11Desktop::Snapshot& snapshot, const Installed& installed,
                                                 quint64 reading);
    RunningApplicationRef frontmostIn(const X11Desktop::Snapshot& snapshot, const Installed& installed,
                                      quint64 reading);

    std::shared_ptr<const X11Desktop> m_desktop;
    std::unique_ptr<Processes> m_processes;
};
