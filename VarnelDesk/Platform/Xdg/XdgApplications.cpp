#include "Platform/Xdg/XdgApplications.hpp"

#include "Platform/Xdg/DesktopEntry.hpp"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray readProcFile(const QString& path) {
    QFile file(path);
    // Files under /proc report size 0: read until the end.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A process's /proc/<pid>/stat, read with one open and one read: it is asked for every window's owner at every
// reading of the desktop, and it is never longer than a page.
QByteArray readProcessStat(pid_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    char buffer[4096];
    const ssize_t length = ::read(descriptor, buffer, sizeof buffer);
    ::close(descriptor);
    return length > 0 ? QByteArray(buffer, qsizetype(length)) : QByteArray();
}

// Seconds since 1970 at which the machine booted ("btime" in /proc/stat). Read once: the kernel shifts it when
// the wall clock is stepped, which must not make a process look like another.
std::optional<quint64> readBootSeconds() {
    const QByteArray stat = readProcFile(QStringLiteral("/proc/stat"));
    for (const QByteArray& line : stat.split('\n')) {
        if (line.startsWith("btime ")) {
            bool ok = false;
            const quint64 seconds = line.mid(6).trimmed().toULongLong(&ok);
            if (ok)
                return seconds;
        }
    }
    return std::nullopt;
}

std::optional<quint64> bootSeconds() {
    static const std::optional<quint64> seconds = readBootSeconds();
    return seconds;
}

} // namespace

std::optional<QString> HostWorkspace::applicationLocation(const QString& bundleIdentifier) {
    return DesktopEntries::location(bundleIdentifier, DesktopEntries::applicationFolders());
}

QString HostWorkspace::applicationName(const QString& location) {
    // The file stem of an entry is its identifier, which no user would call it.
    if (location.endsWith(DesktopEntries::suffix)) {
        if (const auto entry = DesktopEntry::read(location); entry && !entry->name.isEmpty())
            return entry->name;
    }
    return Workspace::applicationName(location);
}

std::optional<QString> HostWorkspace::applicationIcon(const QString& location) {
    if (!location.endsWith(DesktopEntries::suffix))
        return std::nullopt;
    const auto entry = DesktopEntry::read(location);
    if (!entry || entry->icon.isEmpty())
        return std::nullopt;
    return entry->icon;
}

std::optional<quint64> HostWorkspace::processStartMicroseconds(pid_t pid) {
    const auto status = processStatus(pid);
    return status ? std::optional(status->startMicroseconds) : std::nullopt;
}

QStringList HostWorkspace::commandLine(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    QStringList arguments;
    for (const QByteArray& argument : bytes.split('\0'))
        arguments.append(QFile::decodeName(argument));
    return arguments;
}

std::optional<HostWorkspace::ProcessStatus> HostWorkspace::processStatus(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    const QByteArray stat = readProcessStat(pid);
    // The command name (field 2) may hold spaces and parentheses: the fields after it start at the last ')'.
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    // After the name come field 3 (state) onwards, one space apart; the start time in clock ticks since boot is
    // field 22.
    qsizetype field = close + 1;
    for (int skipped = 0; skipped < 22 - 3 && field >= 0; ++skipped)
        field = stat.indexOf(' ', field + 1);
    if (field < 0)
        return std::nullopt;
    const qsizetype end = stat.indexOf(' ', field + 1);
    bool ok = false;
    const quint64 ticks = stat.mid(field + 1, end < 0 ? -1 : end - field - 1).trimmed().toULongLong(&ok);
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const auto boot = bootSeconds();
    if (!ok || ticksPerSecond <= 0 || !boot)
        return std::nullopt;
    const auto perSecond = static_cast<quint64>(ticksPerSecond);
    return ProcessStatus{QString::fromUtf8(stat.mid(open + 1, close - open - 1)),
                         *boot * 1'000'000 + ticks / perSecond * 1'000'000 + ticks % perSecond * 1'000'000 / perSecond};
}

ProcessExistence HostWorkspace::processExistence(pid_t pid) {
    if (pid <= 0)
        return ProcessExistence::unknown;
    if (kill(pid, 0) == 0)
        return ProcessExistence::exists;
    // EPERM: it exists but belongs to someone else.
    return errno == ESRCH   ? ProcessExistence::noSuchProcess
           : errno == EPERM ? ProcessExistence::exists
                            : ProcessExistence::unknown;
}
