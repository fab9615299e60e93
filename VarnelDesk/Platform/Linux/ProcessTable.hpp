#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>
#include <vector>

// The kernel's process table under /proc. Any thread.
namespace ProcessTable {

// What one read of /proc/<pid>/stat says of a process: its command name (which a new program run in the process
// changes), when it started, in microseconds since 1970 (the start time after the boot time in /proc/stat), and its
// process group. None when there is no such process.
struct Status {
    QString command;
    quint64 startMicroseconds = 0;
    pid_t group = 0;
};
std::optional<Status> status(pid_t pid);
// The arguments the process was started with, its program first; none readable, none given.
QStringList commandLine(pid_t pid);
// The file name of the program the process runs (/proc/<pid>/exe); empty when it cannot be read.
QString programName(pid_t pid);

// One of this user's processes: another user's application is not one Quorvel could drive.
struct Entry {
    pid_t pid = 0;
    pid_t parent = 0;
    QString command;
    QString program;
    pid_t group = 0;
};
std::vector<Entry> userProcesses();
// The process with this pid if it is one of this user's.
std::optional<Entry> userProcess(pid_t pid);

} // namespace ProcessTable
