#include "Platform/Linux/ProcessTable.hpp"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

QStringList ProcessTable::commandLine(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    // A zombie's is empty.
    if (bytes.isEmpty())
        return {};
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    QStringList arguments;
    for (const QByteArray& argument : bytes.split('\0'))
        arguments.append(QFile::decodeName(argument));
    return arguments;
}

std::optional<ProcessTable::Status> ProcessTable::status(pid_t pid) {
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
    // The process group is field 5.
    const QList<QByteArray> fields = stat.mid(close + 2, 64).split(' ');
    return Status{QString::fromUtf8(stat.mid(open + 1, close - open - 1)),
                  *boot * 1'000'000 + ticks / perSecond * 1'000'000 + ticks % perSecond * 1'000'000 / perSecond,
                  fields.size() > 2 ? pid_t(fields[2].toInt()) : 0};
}

QString ProcessTable::programName(pid_t pid) {
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName();
}

namespace {

// One process of this user's, from its stat file and its program's link: one stat, one read and one readlink, as it
// is read for every process at every reading of the desktop.
std::optional<ProcessTable::Entry> readEntry(pid_t pid, uid_t uid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d", int(pid));
    struct stat status {};
    if (pid <= 0 || ::stat(path, &status) != 0 || status.st_uid != uid)
        return std::nullopt;
    // "pid (comm) state ppid ...": the command may hold spaces and parentheses, so the fields follow the last ')'.
    const QByteArray stat = readProcessStat(pid);
    const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    ProcessTable::Entry process{pid, 0, QString::fromUtf8(stat.mid(open + 1, close - open - 1)), QString()};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() > 1)
        process.parent = fields[1].toInt();
    if (fields.size() > 2)
        process.group = fields[2].toInt();
    std::snprintf(path, sizeof path, "/proc/%d/exe", int(pid));
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path, target, sizeof target);
    if (length > 0) {
        const QString program = QFile::decodeName(QByteArray(target, qsizetype(length)));
        process.program = program.mid(program.lastIndexOf(u'/') + 1);
    }
    return process;
}

} // namespace

std::optional<ProcessTable::Entry> ProcessTable::userProcess(pid_t pid) {
    return readEntry(pid, getuid());
}

std::vector<ProcessTable::Entry> ProcessTable::userProcesses() {
    std::vector<Entry> processes;
    const uid_t uid = getuid();
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return processes;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || number <= 0)
            continue;
        if (auto process = readEntry(pid_t(number), uid))
            processes.push_back(std::move(*process));
    }
    ::closedir(proc);
    return processes;
}
