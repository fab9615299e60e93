/*
 * Answers questions about installed applications from their desktop entries, and about processes
 * from the process table and the kernel. Entries are read from disk on each call, with nothing
 * cached here, so a changed file shows at the next question.
 */
#include "Platform/Xdg/XdgApplications.hpp"

#include "Platform/Linux/ProcessTable.hpp"
#include "Platform/Xdg/DesktopEntry.hpp"

#include <cerrno>
#include <csignal>

std::optional<QString> XdgApplications::applicationLocation(const QString& bundleIdentifier) {
    return DesktopEntries::location(bundleIdentifier, DesktopEntries::applicationFolders());
}

QString XdgApplications::applicationName(const QString& location) {
    // The file stem of an entry is its identifier, which no user would call it.
    if (location.endsWith(DesktopEntries::suffix)) {
        // An entry that cannot be read or has no name falls through to the base class, so the
        // caller still gets its answer.
        if (const auto entry = DesktopEntry::read(location); entry && !entry->name.isEmpty())
            return entry->name;
    }
    return Applications::applicationName(location);
}

std::optional<QString> XdgApplications::applicationIcon(const QString& location) {
    if (!location.endsWith(DesktopEntries::suffix))
        return std::nullopt;
    const auto entry = DesktopEntry::read(location);
    if (!entry || entry->icon.isEmpty())
        return std::nullopt;
    return entry->icon;
}

std::optional<quint64> XdgApplications::processStartMicroseconds(pid_t pid) {
    const auto status = ProcessTable::status(pid);
    return status ? std::optional(status->startMicroseconds) : std::nullopt;
}

ProcessExistence XdgApplications::processExistence(pid_t pid) {
    // To kill(), zero and negative numbers mean process groups, so the answer would not be about
    // one process.
    if (pid <= 0)
        return ProcessExistence::unknown;
    // Signal 0 delivers nothing and just makes the kernel check the target.
    if (kill(pid, 0) == 0)
        return ProcessExistence::exists;
    // EPERM: it exists but belongs to someone else.
    return errno == ESRCH   ? ProcessExistence::noSuchProcess
           : errno == EPERM ? ProcessExistence::exists
                            : ProcessExistence::unknown;
}
