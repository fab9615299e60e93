#pragma once

#include "Platform/Workspace.hpp"

// Linux has no bundle identifiers and no way to inspect or bring forward other applications, so the host keeps
// the workspace's defaults: no running or installed applications. Opening files and web addresses needs the desktop's
// default handler, which Platform/Gui supplies (GuiWorkspace) once the application has a screen.
class HostWorkspace : public Workspace {
public:
    // From the process table: the start time in /proc/<pid>/stat after the boot time in /proc/stat.
    std::optional<quint64> processStartMicroseconds(pid_t pid) override;
    ProcessExistence processExistence(pid_t pid) override;
};
