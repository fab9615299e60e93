#pragma once

#include "Platform/Workspace.hpp"

// The installed applications are the desktop entries of the XDG application folders, identified by their desktop
// entry identifiers. Running applications, the front and launching need a display server: Platform/Gui supplies them
// (GuiWorkspace) on X11, together with opening files and web addresses through the desktop's default handler.
class HostWorkspace : public Workspace {
public:
    // The desktop entry file for this identifier; its Name= and Icon= for the entry at `location`.
    std::optional<QString> applicationLocation(const QString& bundleIdentifier) override;
    QString applicationName(const QString& location) override;
    std::optional<QString> applicationIcon(const QString& location) override;

    // From the process table: the start time in /proc/<pid>/stat after the boot time in /proc/stat.
    std::optional<quint64> processStartMicroseconds(pid_t pid) override;
    ProcessExistence processExistence(pid_t pid) override;

    // What one read of /proc/<pid>/stat says of a process: its command name (which a new program run in the process
    // changes) and when it started. None when there is no such process.
    struct ProcessStatus {
        QString command;
        quint64 startMicroseconds = 0;
    };
    static std::optional<ProcessStatus> processStatus(pid_t pid);
    // The arguments the process was started with, its program first; none readable, none given.
    static QStringList commandLine(pid_t pid);
};
