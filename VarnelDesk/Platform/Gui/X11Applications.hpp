#pragma once

#include "Platform/Gui/X11Desktop.hpp"
#include "Platform/Workspace.hpp"

#include <memory>

// The running applications of an X11 desktop and their foreground, for GuiWorkspace. An application is the set of
// client windows of one process; it is identified by the desktop entry whose StartupWMClass names its windows'
// WM_CLASS, else whose program is the process's (by WM_CLASS, /proc/<pid>/comm or /proc/<pid>/exe). Lookups from any
// thread, the rest on the main thread.
class X11Applications {
public:
    explicit X11Applications(QByteArray display);

    std::vector<RunningApplicationRef> running();
    std::vector<RunningApplicationRef> running(const QString& identifier);
    RunningApplicationRef frontmost();
    RunningApplicationRef withPid(pid_t pid);

    bool activate(const RunningApplicationRef& application, bool allWindows);
    bool hide(const RunningApplicationRef& application);
    bool unhide(const RunningApplicationRef& application);

    // The identifier of the desktop entry at `location`; throws PlatformError when it is none.
    static QString identifierAt(const QString& location);

    const X11Desktop& desktop() const { return *m_desktop; }

private:
    std::shared_ptr<const X11Desktop> m_desktop;
};
