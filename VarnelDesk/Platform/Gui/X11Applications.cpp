#include "Platform/Gui/X11Applications.hpp"

#include "Platform/DesktopEntry.hpp"
#include "Platform/PlatformError.hpp"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>

namespace {

using Client = X11Desktop::Client;

// What tells an installed application's windows apart.
struct Identity {
    QString id;
    QString name;
    QString wmClass;    // StartupWMClass; when set, only it decides
    QString executable; // the program's file name
};

Identity identityOf(const QString& id, const DesktopEntry& entry) {
    return {id, entry.name.isEmpty() ? id : entry.name, entry.startupWMClass, DesktopEntry::executableName(entry.exec)};
}

std::optional<Identity> identityOf(const QString& id) {
    const auto location = DesktopEntries::location(id, DesktopEntries::applicationFolders());
    const auto entry = location ? DesktopEntry::read(*location) : std::nullopt;
    if (!entry)
        return std::nullopt;
    return identityOf(id, *entry);
}

// Every installed application, for naming the owner of any window. Read again only when a folder changed.
std::vector<Identity> installedIdentities() {
    static std::mutex mutex;
    static QStringList stamp;
    static std::vector<Identity> identities;
    const QStringList folders = DesktopEntries::applicationFolders();
    QStringList now;
    for (const QString& folder : folders)
        now.append(folder + u' ' + QString::number(QFileInfo(folder).lastModified().toMSecsSinceEpoch()));
    std::lock_guard lock(mutex);
    if (now == stamp)
        return identities;
    QHash<QString, bool> seen;
    std::vector<Identity> found;
    for (const QString& folder : folders) {
        QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (files.hasNext())
            paths.append(files.next());
        paths.sort();
        for (const QString& path : std::as_const(paths)) {
            const auto id = DesktopEntries::identifier(path, {folder});
            if (!id || seen.contains(*id))
                continue;
            seen.insert(*id, true);
            if (const auto entry = DesktopEntry::read(path); entry && entry->isApplication())
                found.push_back(identityOf(*id, *entry));
        }
    }
    stamp = now;
    identities = std::move(found);
    return identities;
}

// The names the kernel gives a process: its command name (up to 15 bytes) and its program's file name.
struct ProcessNames {
    QString command;
    QString program;
};

ProcessNames processNames(pid_t pid) {
    if (pid <= 0)
        return {};
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    QString command;
    if (comm.open(QIODevice::ReadOnly))
        command = QString::fromUtf8(comm.readAll()).trimmed();
    const QString program = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName();
    return {command, program};
}

bool sameText(const QString& a, const QString& b) {
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

bool classMatches(const Identity& identity, const Client& client) {
    return !identity.wmClass.isEmpty() && (client.wmClass == identity.wmClass || client.instance == identity.wmClass);
}

bool programMatches(const Identity& identity, const Client& client, const ProcessNames& names) {
    if (!identity.wmClass.isEmpty())
        return false;
    return sameText(client.wmClass, identity.id) || sameText(client.wmClass, identity.executable) ||
           sameText(client.instance, identity.executable) || sameText(names.program, identity.executable) ||
           (!names.command.isEmpty() && names.command == identity.executable.left(15));
}

bool matches(const Identity& identity, const Client& client, const ProcessNames& names) {
    return classMatches(identity, client) || programMatches(identity, client, names);
}

class X11RunningApplication final : public RunningApplication {
public:
    X11RunningApplication(std::shared_ptr<const X11Desktop> desktop, pid_t pid, QString identifier, QString name)
        : m_desktop(std::move(desktop)), m_pid(pid), m_identifier(std::move(identifier)), m_name(std::move(name)) {}

    pid_t processIdentifier() const override { return m_pid; }
    QString bundleIdentifier() const override { return m_identifier; }
    QString name() const override { return m_name; }
    bool isActive() const override {
        const auto active = m_desktop->activeWindow();
        if (!active)
            return false;
        const auto windows = this->windows();
        return std::any_of(windows.begin(), windows.end(), [&](const Client& c) { return c.window == *active; });
    }
    bool isHidden() const override {
        const auto windows = this->windows();
        return !windows.empty() &&
               std::all_of(windows.begin(), windows.end(), [](const Client& c) { return c.iconic; });
    }
    bool isTerminated() const override { return kill(m_pid, 0) != 0 && errno == ESRCH; }
    bool isFinishedLaunching() const override { return !isTerminated(); }

    // Its client windows, front first.
    std::vector<Client> windows() const {
        std::vector<Client> windows = m_desktop->clients().value_or(std::vector<Client>{});
        std::erase_if(windows, [this](const Client& c) { return c.pid != m_pid; });
        return windows;
    }

private:
    std::shared_ptr<const X11Desktop> m_desktop;
    pid_t m_pid;
    QString m_identifier;
    QString m_name;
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

} // namespace

X11Applications::X11Applications(QByteArray display)
    : m_desktop(std::make_shared<const X11Desktop>(std::move(display))) {}

std::vector<RunningApplicationRef> X11Applications::running() {
    const auto clients = m_desktop->clients();
    if (!clients)
        return {};
    const auto identities = installedIdentities();
    std::vector<RunningApplicationRef> result;
    std::vector<pid_t> pids;
    for (const Client& client : *clients) {
        if (client.pid <= 0 || std::find(pids.begin(), pids.end(), client.pid) != pids.end())
            continue;
        pids.push_back(client.pid);
        const ProcessNames names = processNames(client.pid);
        // A StartupWMClass names its application more surely than a program's name does.
        auto identity = std::find_if(identities.begin(), identities.end(),
                                     [&](const Identity& i) { return classMatches(i, client); });
        if (identity == identities.end())
            identity = std::find_if(identities.begin(), identities.end(),
                                    [&](const Identity& i) { return programMatches(i, client, names); });
        const bool known = identity != identities.end();
        const QString name = known ? identity->name : !client.wmClass.isEmpty() ? client.wmClass : names.command;
        result.push_back(
            std::make_shared<X11RunningApplication>(m_desktop, client.pid, known ? identity->id : QString(), name));
    }
    return result;
}

std::vector<RunningApplicationRef> X11Applications::running(const QString& identifier) {
    const auto identity = identityOf(identifier);
    const auto clients = identity ? m_desktop->clients() : std::nullopt;
    if (!clients)
        return {};
    std::vector<RunningApplicationRef> result;
    std::vector<pid_t> pids;
    for (const Client& client : *clients) {
        if (client.pid <= 0 || std::find(pids.begin(), pids.end(), client.pid) != pids.end() ||
            !matches(*identity, client, processNames(client.pid)))
            continue;
        pids.push_back(client.pid);
        result.push_back(std::make_shared<X11RunningApplication>(m_desktop, client.pid, identity->id, identity->name));
    }
    return result;
}

RunningApplicationRef X11Applications::frontmost() {
    const auto active = m_desktop->activeWindow();
    if (!active)
        return nullptr;
    const auto clients = m_desktop->clients().value_or(std::vector<Client>{});
    const auto client =
        std::find_if(clients.begin(), clients.end(), [&](const Client& c) { return c.window == *active; });
    return client == clients.end() ? nullptr : withPid(client->pid);
}

RunningApplicationRef X11Applications::withPid(pid_t pid) {
    if (pid <= 0)
        return nullptr;
    for (const auto& application : running()) {
        if (application->processIdentifier() == pid)
            return application;
    }
    return nullptr;
}

bool X11Applications::activate(const RunningApplicationRef& application, bool allWindows) {
    const auto* own = ours(application);
    if (!own)
        return false;
    std::vector<std::uint32_t> windows = windowIds(own->windows());
    if (windows.empty())
        return false;
    // Back to front, so the one in front now ends on top.
    if (allWindows)
        std::reverse(windows.begin(), windows.end());
    else
        windows.resize(1);
    return m_desktop->activate(windows);
}

bool X11Applications::hide(const RunningApplicationRef& application) {
    const auto* own = ours(application);
    return own && m_desktop->iconify(windowIds(own->windows()));
}

bool X11Applications::unhide(const RunningApplicationRef& application) {
    const auto* own = ours(application);
    return own && m_desktop->restore(windowIds(own->windows()));
}

QString X11Applications::identifierAt(const QString& location) {
    const auto identifier = DesktopEntries::identifier(location, DesktopEntries::applicationFolders());
    if (!identifier)
        throw PlatformError(
            QStringLiteral("%1 is not an installed application.").arg(QDir::toNativeSeparators(location)));
    return *identifier;
}
