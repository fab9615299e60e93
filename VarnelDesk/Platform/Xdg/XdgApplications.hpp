#pragma once

#include "Platform/Applications.hpp"

// The installed applications are the desktop entries of the XDG application folders, identified by their desktop
// entry identifiers. Running applications, the front and launching need a display server: Platform/Gui supplies them
// (GuiApplications) on X11, together with opening files and web addresses through the desktop's default handler.
class XdgApplications : public Applications {
public:
    // The desktop entry file for this identifier; its Name= and Icon= for the entry at `location`.
    std::optional<QString> applicationLocation(const QString& bundleIdentifier) override;
    QString applicationName(const QString& location) override;
    std::optional<QString> applicationIcon(const QString& location) override;

    // From the process table: the start time in /proc/<pid>/stat after the boot time in /proc/stat.
    std::optional<quint64> processStartMicroseconds(pid_t pid) override;
    ProcessExistence processExistence(pid_t pid) override;
};
