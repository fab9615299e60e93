#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

// The process groups this program started applications in from their desktop entries. Every process of such a group
// is that entry's, whatever it is called: the command line may run its program through `env`, `sh -c` or a launcher
// script, none of which names it. A group counts while it lasts. Any thread.
namespace EntryLaunches {

// Notes that `group`, led by a process just started, runs the entry of `identifier`.
void note(pid_t group, const QString& identifier);
// The identifier of the entry whose start made the process group; none when this program started none there.
std::optional<QString> identifierOf(pid_t group);

} // namespace EntryLaunches
