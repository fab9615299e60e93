#include "Platform/Wayland/WaylandApplications.hpp"

#include "Platform/Backend/ProcessApplication.hpp"
#include "Platform/Linux/ProcessTable.hpp"
#include "Platform/Xdg/EntryCatalogue.hpp"
#include "Platform/Xdg/EntryLaunches.hpp"
#include "Platform/Xdg/WindowOwnership.hpp"

#include <algorithm>
#include <unistd.h>

namespace {

using WindowOwnership::Identity;
using WindowOwnership::ProcessNames;

// A window as the matching rules read it: the app_id stands where WM_CLASS's class does.
LabelledWindow asClient(const DesktopWindow& window) {
    return {std::uint32_t(window.id), window.pid, window.instance, window.appId, window.minimized};
}

std::vector<LabelledWindow> clientsOf(const std::vector<DesktopWindow>& windows, pid_t pid) {
    std::vector<LabelledWindow> clients;
    for (const DesktopWindow& window : windows) {
        if (window.pid == pid)
            clients.push_back(asClient(window));
    }
    return clients;
}

bool sameText(const QString& a, const QString& b) {
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// The process runs the entry's program, whatever its windows say; where the entry hands its program a script (an
// interpreter's), the process runs that script, so one Python program is not taken for another.
bool runsProgramOf(const Identity& identity, const ProcessNames& names, pid_t pid) {
    const bool program = sameText(names.program, identity.executable) ||
                         (!names.command.isEmpty() && names.command == identity.executable.left(15));
    // The command line is read only where it decides.
    if (!program || identity.scripts.isEmpty())
        return program;
    return WindowOwnership::runsScripts(identity, ProcessTable::commandLine(pid));
}

struct Process {
    pid_t pid = 0;
    pid_t parent = 0;
    ProcessNames names;
};

Process asProcess(ProcessTable::Entry& entry) {
    return {entry.pid,
            entry.parent,
            {std::move(entry.command),
             std::move(entry.program),
             {},
             EntryLaunches::identifierOf(entry.group).value_or(QString())}};
}

// This user's processes, by the names the matching rules read.
std::vector<Process> userProcesses() {
    std::vector<Process> processes;
    for (auto& entry : ProcessTable::userProcesses())
        processes.push_back(asProcess(entry));
    return processes;
}

// Those of them that own the windows.
std::vector<Process> windowOwners(const std::vector<DesktopWindow>& windows) {
    std::vector<Process> processes;
    for (const DesktopWindow& window : windows) {
        if (window.pid <= 0 ||
            std::any_of(processes.begin(), processes.end(), [&](const Process& p) { return p.pid == window.pid; }))
            continue;
        if (auto entry = ProcessTable::userProcess(window.pid))
            processes.push_back(asProcess(*entry));
    }
    return processes;
}

class WaylandRunningApplication final : public ProcessApplication {
public:
    WaylandRunningApplication(std::shared_ptr<WindowTracker> windows, pid_t pid, std::optional<Identity> identity,
                              QString name)
        : ProcessApplication(pid, std::move(identity), std::move(name)), m_windows(std::move(windows)) {}

    bool isActive() const override {
        const auto windows = this->windows();
        return std::any_of(windows.begin(), windows.end(), [](const DesktopWindow& w) { return w.focused; });
    }
    bool isMinimized() const override {
        const auto windows = this->windows();
        return !windows.empty() &&
               std::all_of(windows.begin(), windows.end(), [](const DesktopWindow& w) { return w.minimized; });
    }

    // Its process's windows, the focused one first.
    std::vector<DesktopWindow> windows() const {
        std::vector<DesktopWindow> own;
        if (!m_windows)
            return own;
        for (const DesktopWindow& window : m_windows->windows().value_or(std::vector<DesktopWindow>{})) {
            if (window.pid == processIdentifier())
                own.push_back(window);
        }
        std::stable_partition(own.begin(), own.end(), [](const DesktopWindow& w) { return w.focused; });
        return own;
    }

private:
    std::shared_ptr<WindowTracker> m_windows;
};

const WaylandRunningApplication* ours(const RunningApplicationRef& application) {
    return dynamic_cast<const WaylandRunningApplication*>(application.get());
}

} // namespace

// One reading of the session: the windows, the processes, and what each process is.
struct WaylandApplications::Reading {
    std::vector<RunningApplicationRef> running; // windowed processes in window order, then the others by pid
    RunningApplicationRef frontmost;
};

WaylandApplications::WaylandApplications(std::shared_ptr<WindowTracker> windows) : m_windows(std::move(windows)) {}

WaylandApplications::~WaylandApplications() = default;

namespace {

// What each of the processes is, and which of them the reading lists.
WaylandApplications::Reading identify(const std::shared_ptr<WindowTracker>& tracker,
                                      const std::optional<QString>& identifier,
                                      const EntryCatalogue::Identities& identities,
                                      const std::vector<DesktopWindow>& windows,
                                      const std::vector<Process>& processes) {
    const pid_t self = getpid();

    // What each process is: the entry its windows name, else the entry whose program it runs.
    struct Known {
        const Process* process;
        std::optional<Identity> identity;
        bool windowed;
    };
    std::vector<Known> known;
    auto identityOf = [&](const Process& process,
                          const std::vector<LabelledWindow>& clients) -> std::optional<Identity> {
        if (!clients.empty()) {
            // The command line tells apart the entries that hand one interpreter scripts of their own.
            ProcessNames names = process.names;
            names.arguments = ProcessTable::commandLine(process.pid);
            const auto named = WindowOwnership::processIdentity(clients, *identities, names);
            // Named by its StartupWMClass too, an interpreter's window is the entry's only while it runs its script.
            if (named && (WindowOwnership::isLaunchOf((*identities)[*named], names) ||
                          WindowOwnership::runsScripts((*identities)[*named], names.arguments)))
                return (*identities)[*named];
        }
        // Started from an entry, whatever the process runs: a wrapper's shell, or the program it started.
        if (const auto launched = WindowOwnership::launchIdentity(*identities, process.names))
            return (*identities)[*launched];
        // An entry whose script the process runs first, as for windows (see WindowOwnership::processIdentity).
        for (const bool scripted : {true, false}) {
            const auto found = std::find_if(identities->begin(), identities->end(), [&](const Identity& i) {
                return i.scripts.isEmpty() != scripted && runsProgramOf(i, process.names, process.pid);
            });
            if (found != identities->end())
                return *found;
        }
        return std::nullopt;
    };
    auto processOf = [&](pid_t pid) -> const Process* {
        const auto found =
            std::find_if(processes.begin(), processes.end(), [pid](const Process& p) { return p.pid == pid; });
        return found == processes.end() ? nullptr : &*found;
    };
    for (const DesktopWindow& window : windows) {
        const Process* process = window.pid > 0 ? processOf(window.pid) : nullptr;
        if (!process || std::any_of(known.begin(), known.end(), [&](const Known& k) { return k.process == process; }))
            continue;
        known.push_back({process, identityOf(*process, clientsOf(windows, process->pid)), true});
    }
    for (const Process& process : processes) {
        if (process.pid == self ||
            std::any_of(known.begin(), known.end(), [&](const Known& k) { return k.process == &process; }))
            continue;
        auto identity = identityOf(process, {});
        if (!identity)
            continue;
        // A helper the application started (a renderer, a zygote) is the application itself, not a second copy.
        const bool child = std::any_of(known.begin(), known.end(), [&](const Known& k) {
            return k.process->pid == process.parent && k.identity && k.identity->id == identity->id;
        });
        if (!child)
            known.push_back({&process, std::move(identity), false});
    }

    WaylandApplications::Reading reading;
    const auto focused = std::find_if(windows.begin(), windows.end(), [](const DesktopWindow& w) { return w.focused; });
    for (const Known& entry : known) {
        const bool isFront = focused != windows.end() && focused->pid == entry.process->pid;
        if (identifier && !isFront && (!entry.identity || entry.identity->id != *identifier))
            continue;
        QString name = entry.identity ? entry.identity->name : entry.process->names.command;
        auto application =
            std::make_shared<WaylandRunningApplication>(tracker, entry.process->pid, entry.identity, std::move(name));
        if (isFront)
            reading.frontmost = application;
        if (!identifier || (entry.identity && entry.identity->id == *identifier))
            reading.running.push_back(std::move(application));
    }
    return reading;
}

} // namespace

WaylandApplications::Reading WaylandApplications::read(const std::optional<QString>& identifier, bool firstOnly) {
    const auto identities = EntryCatalogue::installedIdentities();
    const std::vector<DesktopWindow> windows =
        m_windows ? m_windows->windows().value_or(std::vector<DesktopWindow>{}) : std::vector<DesktopWindow>{};
    // The front, and the first instance where one has a window (windowed ones are listed first), need only the
    // windows' owners: the whole process table, slow to read where there are many processes, is read only where
    // that is not enough.
    if (firstOnly && identifier) {
        Reading reading = identify(m_windows, identifier, identities, windows, windowOwners(windows));
        if (identifier->isEmpty() || !reading.running.empty())
            return reading;
    }
    return identify(m_windows, identifier, identities, windows, userProcesses());
}

std::vector<RunningApplicationRef> WaylandApplications::running() {
    return read(std::nullopt).running;
}

std::vector<RunningApplicationRef> WaylandApplications::running(const QString& identifier) {
    return read(identifier).running;
}

RunningApplicationRef WaylandApplications::frontmost() {
    if (!m_windows)
        return nullptr;
    return read(QString(), true).frontmost;
}

ApplicationsSnapshot WaylandApplications::snapshot(const QString& identifier) {
    // A cue drives the first instance it finds; the front is read with it.
    auto reading = read(identifier, true);
    return {std::move(reading.running), std::move(reading.frontmost)};
}

bool WaylandApplications::activate(const RunningApplicationRef& application, bool allWindows) {
    const auto* own = ours(application);
    if (!own || !m_windows)
        return false;
    const auto windows = activationOrder(own->windows(), allWindows);
    if (windows.empty())
        return false;
    // Asked in that order, so the one in front now ends with the focus.
    bool asked = true;
    for (const DesktopWindow& window : windows) {
        asked = m_windows->activate(window) && asked;
        m_windows->noteActivationRequest(window);
    }
    return asked;
}

bool WaylandApplications::hide(const RunningApplicationRef& application) {
    const auto* own = ours(application);
    if (!own || !m_windows)
        return false;
    bool asked = true;
    for (const DesktopWindow& window : own->windows()) {
        if (window.minimized)
            continue;
        if (m_windows->minimize(window))
            own->noteHidden(window.id);
        else
            asked = false;
    }
    return asked;
}

bool WaylandApplications::unhide(const RunningApplicationRef& application) {
    const auto* own = ours(application);
    if (!own || !m_windows)
        return false;
    const auto hidden = own->takeHidden();
    bool asked = true;
    for (const DesktopWindow& window : own->windows()) {
        const bool ourHide = std::find(hidden.begin(), hidden.end(), window.id) != hidden.end();
        if (window.minimized && (hidden.empty() || ourHide))
            asked = m_windows->restore(window) && asked;
    }
    return asked;
}

std::optional<QString> WaylandApplications::whyCannotActivate(const RunningApplicationRef& application) {
    if (!m_windows)
        return QStringLiteral("This desktop does not let Quorvel bring applications forward.");
    if (auto reason = m_windows->activationUnavailableReasonFor(application ? application->name() : QString()))
        return reason;
    const auto* own = ours(application);
    if (own && own->windows().empty())
        return QStringLiteral("%1 is running but shows no window Quorvel can bring forward.").arg(application->name());
    return std::nullopt;
}

bool WaylandApplications::hasShownWindow(const RunningApplicationRef& application) {
    const auto* own = ours(application);
    // Without the compositor's windows there is nothing to wait for beyond the process.
    return !m_windows || !own || !own->windows().empty();
}
