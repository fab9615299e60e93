#include "Platform/Xdg/EntryLaunches.hpp"

#include "Platform/Linux/ProcessTable.hpp"

#include <QHash>

#include <cerrno>
#include <csignal>
#include <mutex>

namespace {

struct Launch {
    QString identifier;
    quint64 leaderStart = 0; // the leader's start time, 0 when it could not be read
};

std::mutex mutex;
QHash<pid_t, Launch> launches;

// The group still has a process, and it is ours: a group id is not given out again while any process of the group
// lives, so a leader alive with another start time means ours ended and its id went to a new group.
bool lastsLocked(pid_t group, const Launch& launch) {
    if (::kill(-group, 0) != 0 && errno == ESRCH)
        return false;
    const auto leader = ProcessTable::status(group);
    return !leader || launch.leaderStart == 0 || leader->startMicroseconds == launch.leaderStart;
}

} // namespace

void EntryLaunches::note(pid_t group, const QString& identifier) {
    if (group <= 0)
        return;
    const auto leader = ProcessTable::status(group);
    std::lock_guard lock(mutex);
    // Ended launches are dropped here, so the list holds only those that last.
    launches.removeIf([](const auto& launch) { return !lastsLocked(launch.key(), launch.value()); });
    launches.insert(group, {identifier, leader ? leader->startMicroseconds : 0});
}

std::optional<QString> EntryLaunches::identifierOf(pid_t group) {
    if (group <= 0)
        return std::nullopt;
    std::lock_guard lock(mutex);
    const auto found = launches.constFind(group);
    if (found == launches.cend())
        return std::nullopt;
    if (!lastsLocked(group, *found)) {
        launches.erase(found);
        return std::nullopt;
    }
    return found->identifier;
}
