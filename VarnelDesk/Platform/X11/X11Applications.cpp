#include "Platform/X11/X11Applications.hpp"

#include "Platform/Backend/ProcessApplication.hpp"
#include "Platform/Linux/ProcessTable.hpp"
#include "Platform/Xdg/EntryCatalogue.hpp"
#include "Platform/Xdg/EntryLaunches.hpp"

#include <QHash>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace {

using Client = X11Desktop::Client;

using WindowOwnership::Identity;
using WindowOwnership::ProcessNames;

using Identities = std::shared_ptr<const std::vector<Identity>>;

QString launchedAs(const std::optional<ProcessTable::Status>& status) {
    return status ? EntryLaunches::identifierOf(status->group).value_or(QString()) : QString();
}

ProcessNames processNames(pid_t pid) {
    if (pid <= 0)
        return {};
    const auto status = ProcessTable::status(pid);
    return {status ? status->command : QString(), ProcessTable::programName(pid), ProcessTable::commandLine(pid),
            launchedAs(status)};
}

bool matches(const Identity& identity, const Client& client, const ProcessNames& names) {
    return WindowOwnership::namesByClass(identity, client) || WindowOwnership::isLaunchOf(identity, names) ||
           WindowOwnership::namesByProgram(identity, client, names);
}

std::vector<Client> windowsOf(const std::vector<Client>& clients, pid_t pid) {
    std::vector<Client> windows;
    std::copy_if(clients.begin(), clients.end(), std::back_inserter(windows),
                 [pid](const Client& client) { return client.pid == pid; });
    return windows;
}

// The identifier of the application in front when `front`, a window of its process, is in front.
QString frontIdentifier(const Client& front, const std::vector<Client>& clients) {
    const auto identities = EntryCatalogue::installedIdentities();
    const auto index =
        WindowOwnership::frontIdentity(front, windowsOf(clients, front.pid), *identities, processNames(front.pid));
    return index ? (*identities)[*index].id : QString();
}

class X11RunningApplication final : public ProcessApplication {
public:
    X11RunningApplication(std::shared_ptr<const X11Desktop> desktop, pid_t pid, std::optional<Identity> identity,
                          QString name)
        : ProcessApplication(pid, std::move(identity), std::move(name)), m_desktop(std::move(desktop)) {}

    // In front with any window of its process that goes with it: its own, or one that names no application while
    // it is the process's application in front (a slide show in front of its Impress editor).
    bool isActive() const override {
        const auto now = m_desktop->snapshot();
        const auto* front = now ? now->activeClient() : nullptr;
        if (!front || front->pid != processIdentifier())
            return false;
        // A window that names this application by class settles it without the catalogue.
        if (identity() && WindowOwnership::namesByClass(*identity(), *front))
            return true;
        return frontIdentifier(*front, now->clients) == desktopEntryId();
    }
    // Its own windows are all iconified: a slide show or a Presenter Console of its process does not count.
    bool isMinimized() const override {
        const auto windows = this->windows();
        return !windows.empty() &&
               std::all_of(windows.begin(), windows.end(), [](const Client& c) { return c.iconic; });
    }

    // Its own client windows, front first: what hiding and showing touch.
    std::vector<Client> windows() const {
        std::vector<Client> windows =
            windowsOf(m_desktop->clients().value_or(std::vector<Client>{}), processIdentifier());
        if (const auto& own = identity())
            std::erase_if(windows, [&own](const Client& c) { return !WindowOwnership::owns(*own, c); });
        return windows;
    }
    // Its windows and those of its process that name no other application, front first: what activation brings
    // forward.
    std::vector<Client> activatableWindows() const {
        std::vector<Client> windows =
            windowsOf(m_desktop->clients().value_or(std::vector<Client>{}), processIdentifier());
        if (const auto& own = identity()) {
            const auto identities = EntryCatalogue::installedIdentities();
            std::erase_if(windows, [&](const Client& c) { return !WindowOwnership::goesWith(*own, c, *identities); });
        }
        return windows;
    }

private:
    std::shared_ptr<const X11Desktop> m_desktop;
};

std::vector<std::uint32_t> windowIds(const std::vector<Client>& clients) {
    std::vector<std::uint32_t> ids;
    for (const Client& client : clients)
        ids.push_back(client.window);
    return ids;
}

const X11RunningApplication* ours(const RunningApplicationRef& application) {
    return dynamic_cast<const X11RunningApplication*>(application.get());
}

// Each distinct process of the clients once, by its first (frontmost) client.
std::vector<const Client*> firstClientPerProcess(const std::vector<Client>& clients) {
    std::vector<const Client*> firsts;
    for (const Client& client : clients) {
        if (client.pid > 0 &&
            std::none_of(firsts.begin(), firsts.end(), [&](const Client* seen) { return seen->pid == client.pid; }))
            firsts.push_back(&client);
    }
    return firsts;
}

} // namespace

// What has been worked out about each process: its names and which installed application each of its window labels
// names. An entry counts only for the process that started when it was made and while it runs the program it ran
// then (a new program keeps the id and the start time, not the command name), so a reused id or a wrapper that has
// since run the real program is looked at afresh.
struct X11Applications::Processes {
    struct Process {
        quint64 start = 0;
        quint64 checkedIn = 0; // the reading that last found this process running
        ProcessNames names;
        quint64 generation = 0;                            // of the catalogue the owners were found in
        QHash<QString, std::optional<std::size_t>> owners; // by its windows' WM_CLASS, both parts, front first
    };

    // Entries kept for processes that no window shows any more, before they are dropped.
    static constexpr std::size_t spare = 64;

    std::mutex mutex;
    std::unordered_map<pid_t, Process> byPid;
    quint64 readings = 0;

    // A new reading of the desktop: each process is checked once in it.
    quint64 beginReading() {
        std::lock_guard lock(mutex);
        return ++readings;
    }

    // The entry of the running process `pid`, or null when it cannot be read (it has gone).
    Process* processLocked(pid_t pid, quint64 reading) {
        if (const auto kept = byPid.find(pid); kept != byPid.end() && kept->second.checkedIn == reading)
            return &kept->second;
        const auto status = ProcessTable::status(pid);
        if (!status)
            return nullptr;
        auto& process = byPid[pid];
        // A fresh entry starts at 0, which no process does.
        if (process.start != status->startMicroseconds || process.names.command != status->command)
            process = Process{status->startMicroseconds,
                              0,
                              {status->command, ProcessTable::programName(pid), ProcessTable::commandLine(pid)},
                              0,
                              {}};
        // Asked afresh: a launch is noted only once its process has started.
        process.names.launchedAs = launchedAs(status);
        process.checkedIn = reading;
        return &process;
    }

    ProcessNames names(pid_t pid, quint64 reading) {
        std::lock_guard lock(mutex);
        if (Process* process = processLocked(pid, reading))
            return process->names;
        return processNames(pid);
    }

    // The application among `identities` (of that generation of the catalogue) that a process is, given its
    // windows front first.
    std::optional<std::size_t> owner(const std::vector<Client>& windows, const std::vector<Identity>& identities,
                                     quint64 generation, quint64 reading) {
        const pid_t pid = windows.front().pid;
        std::lock_guard lock(mutex);
        Process* process = processLocked(pid, reading);
        if (!process)
            return WindowOwnership::processIdentity(windows, identities, processNames(pid));
        if (process->generation != generation) {
            process->generation = generation;
            process->owners.clear();
        }
        QString labels = process->names.launchedAs + u'\n';
        for (const Client& window : windows)
            labels += window.instance + u'\0' + window.wmClass + u'\n';
        if (const auto found = process->owners.constFind(labels); found != process->owners.cend())
            return *found;
        const auto owner = WindowOwnership::processIdentity(windows, identities, process->names);
        process->owners.insert(labels, owner);
        return owner;
    }

    // Forgets the processes no window shows any more, once there are more of them than `spare`.
    void prune(const std::vector<const Client*>& shown) {
        std::lock_guard lock(mutex);
        if (byPid.size() <= shown.size() + spare)
            return;
        std::erase_if(byPid, [&](const auto& entry) {
            return std::none_of(shown.begin(), shown.end(), [&](const Client* c) { return c->pid == entry.first; });
        });
    }
};

X11Applications::X11Applications(QByteArray display)
    : m_desktop(std::make_shared<const X11Desktop>(std::move(display))), m_processes(std::make_unique<Processes>()) {}

X11Applications::~X11Applications() = default;

std::vector<RunningApplicationRef> X11Applications::runningIn(const X11Desktop::Snapshot& snapshot,
                                                              const EntryCatalogue::Installed& installed,
                                                              quint64 reading) {
    const auto& identities = installed.identities;
    const auto generation = installed.generation;
    const auto firsts = firstClientPerProcess(snapshot.clients);
    std::vector<RunningApplicationRef> result;
    for (const Client* client : firsts) {
        const auto owner =
            m_processes->owner(windowsOf(snapshot.clients, client->pid), *identities, generation, reading);
        const auto identity = owner ? std::optional((*identities)[*owner]) : std::nullopt;
        const QString name = identity                     ? identity->name
                             : !client->wmClass.isEmpty() ? client->wmClass
                                                          : m_processes->names(client->pid, reading).command;
        result.push_back(std::make_shared<X11RunningApplication>(m_desktop, client->pid, identity, name));
    }
    m_processes->prune(firsts);
    return result;
}

RunningApplicationRef X11Applications::frontmostIn(const X11Desktop::Snapshot& snapshot,
                                                   const EntryCatalogue::Installed& installed, quint64 reading) {
    const Client* front = snapshot.activeClient();
    if (!front || front->pid <= 0)
        return nullptr;
    // The window in front may name the application by class among several of its process (a Writer document of
    // the LibreOffice that also shows Impress).
    const auto& identities = *installed.identities;
    const auto index = WindowOwnership::frontIdentity(*front, windowsOf(snapshot.clients, front->pid), identities,
                                                      m_processes->names(front->pid, reading));
    if (index)
        return std::make_shared<X11RunningApplication>(m_desktop, front->pid, identities[*index],
                                                       identities[*index].name);
    for (auto& application : runningIn(snapshot, installed, reading)) {
        if (application->processIdentifier() == front->pid)
            return application;
    }
    return nullptr;
}

std::vector<RunningApplicationRef> X11Applications::running() {
    const auto snapshot = m_desktop->snapshot();
    return snapshot ? runningIn(*snapshot, EntryCatalogue::now(), m_processes->beginReading())
                    : std::vector<RunningApplicationRef>{};
}

std::vector<RunningApplicationRef> X11Applications::running(const QString& identifier) {
    return snapshot(identifier).running;
}

ApplicationsSnapshot X11Applications::snapshot(const QString& identifier) {
    const auto installed = EntryCatalogue::now(identifier);
    const auto& identity = installed.identity;
    const auto now = m_desktop->snapshot();
    if (!now)
        return {};
    const quint64 reading = m_processes->beginReading();
    ApplicationsSnapshot result;
    result.frontmost = frontmostIn(*now, installed, reading);
    if (!identity)
        return result;
    std::vector<pid_t> pids;
    for (const Client& client : now->clients) {
        if (client.pid <= 0 || std::find(pids.begin(), pids.end(), client.pid) != pids.end() ||
            !matches(*identity, client, m_processes->names(client.pid, reading)))
            continue;
        pids.push_back(client.pid);
        result.running.push_back(
            std::make_shared<X11RunningApplication>(m_desktop, client.pid, identity, identity->name));
    }
    return result;
}

RunningApplicationRef X11Applications::frontmost() {
    const auto snapshot = m_desktop->snapshot();
    return snapshot ? frontmostIn(*snapshot, EntryCatalogue::now(), m_processes->beginReading()) : nullptr;
}

bool X11Applications::activate(const RunningApplicationRef& application, bool allWindows) {
    const auto* own = ours(application);
    if (!own)
        return false;
    const auto windows = activationOrder(windowIds(own->activatableWindows()), allWindows);
    return !windows.empty() && m_desktop->activate(windows);
}

bool X11Applications::hide(const RunningApplicationRef& application) {
    const auto* own = ours(application);
    if (!own)
        return false;
    std::vector<Client> shown = own->windows();
    std::erase_if(shown, [](const Client& c) { return c.iconic; });
    if (!m_desktop->iconify(windowIds(shown)))
        return false;
    for (const std::uint32_t window : windowIds(shown))
        own->noteHidden(window);
    return true;
}

bool X11Applications::unhide(const RunningApplicationRef& application) {
    const auto* own = ours(application);
    if (!own)
        return false;
    std::vector<std::uint32_t> windows = windowIds(own->windows());
    // What a hide of ours iconified, where it did; the windows it never touched stay as the user left them.
    const auto hidden = own->takeHidden();
    if (!hidden.empty())
        std::erase_if(windows,
                      [&](std::uint32_t w) { return std::find(hidden.begin(), hidden.end(), w) == hidden.end(); });
    return m_desktop->restore(windows, !hidden.empty());
}
