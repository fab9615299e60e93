/*
 * Keeps one process-wide list of installed applications, built from the desktop entries in the
 * application folders. Each query through the shared catalogue takes its lock, compares the
 * folders' modification times with the last stamp, and drops both caches when they differ. The
 * full list is then scanned if absent, and a single identifier is looked up on request. Callers
 * share the immutable list, so one they already hold outlives a later refresh.
 */
#include "Platform/Xdg/EntryCatalogue.hpp"

#include "Platform/Xdg/DesktopEntry.hpp"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>

#include <mutex>
#include <sys/stat.h>

namespace {

using EntryCatalogue::Identities;
using WindowOwnership::Identity;

// Absolute paths after the program become scripts, so an interpreter's command still points to its
// application: `python3 /opt/a/main.py -v` yields `/opt/a/main.py`. A command that cannot be split
// yields no scripts.
Identity identityOf(const QString& id, const DesktopEntry& entry) {
    QStringList scripts;
    const QStringList arguments = DesktopEntry::arguments(entry.exec).value_or(QStringList{});
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i].startsWith(u'/'))
            scripts.append(arguments[i]);
    }
    return {id, entry.name.isEmpty() ? id : entry.name, entry.startupWMClass, DesktopEntry::executableName(entry.exec),
            scripts};
}

// The installed applications, read again only when one of the application folders changed. Any thread.
class Catalogue {
public:
    static Catalogue& shared() {
        // Never deleted, so a thread still asking while the process exits does not meet a
        // destroyed mutex.
        static auto* catalogue = new Catalogue;
        return *catalogue;
    }

    // What the catalogue holds now, its folders looked at once.
    EntryCatalogue::Installed now(const std::optional<QString>& identifier = std::nullopt) {
        std::lock_guard lock(m_mutex);
        refreshLocked();
        if (!m_installed)
            m_installed = std::make_shared<const std::vector<Identity>>(scan(m_folders));
        EntryCatalogue::Installed result{m_installed, m_generation, std::nullopt};
        // Looked up under the same lock as the list, so both belong to the generation returned.
        if (identifier)
            result.identity = identityLocked(*identifier);
        return result;
    }

private:
    std::optional<Identity> identityLocked(const QString& id) {
        if (const auto found = m_byIdentifier.constFind(id); found != m_byIdentifier.cend())
            return *found;
        const auto location = DesktopEntries::location(id, m_folders);
        const auto entry = location ? DesktopEntry::read(*location) : std::nullopt;
        const auto identity = entry ? std::optional(identityOf(id, *entry)) : std::nullopt;
        // A miss is stored too, so asking again for an unknown identifier reads no files until the
        // stamp changes.
        m_byIdentifier.insert(id, identity);
        return identity;
    }

    void refreshLocked() {
        const QStringList folders = DesktopEntries::applicationFolders();
        // A folder's own modification time moves whenever an entry in it is added, removed or replaced.
        QStringList stamp;
        for (const QString& folder : folders) {
            struct stat status {};
            const bool exists = ::stat(QFile::encodeName(folder).constData(), &status) == 0;
            // A missing folder is stamped "-", so its later creation counts as a change.
            stamp.append(folder + u' ' +
                         (exists
                              ? QString::number(status.st_mtim.tv_sec) + u'.' + QString::number(status.st_mtim.tv_nsec)
                              : QStringLiteral("-")));
        }
        // With no folders the first stamp equals the initial empty one; the generation test still
        // lets the first call through, so callers never see generation 0.
        if (stamp == m_stamp && m_generation > 0)
            return;
        m_stamp = stamp;
        m_folders = folders;
        ++m_generation;
        m_installed.reset();
        m_byIdentifier.clear();
    }

    static std::vector<Identity> scan(const QStringList& folders) {
        QHash<QString, bool> seen;
        std::vector<Identity> found;
        for (const QString& folder : folders) {
            QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
            QStringList paths;
            while (files.hasNext())
                paths.append(files.next());
            // Directory iteration has no fixed order; sorting keeps the list, and the winner among
            // equal identifiers, stable.
            paths.sort();
            for (const QString& path : std::as_const(paths)) {
                const auto id = DesktopEntries::identifier(path, {folder});
                if (!id || seen.contains(*id))
                    continue;
                // Marked before reading, so an entry that is unreadable or no application still
                // hides its namesake in later folders.
                seen.insert(*id, true);
                if (const auto entry = DesktopEntry::read(path); entry && entry->isApplication())
                    found.push_back(identityOf(*id, *entry));
            }
        }
        return found;
    }

    std::mutex m_mutex;
    QStringList m_stamp;
    QStringList m_folders;
    quint64 m_generation = 0;
    Identities m_installed;
    QHash<QString, std::optional<Identity>> m_byIdentifier;
};

} // namespace

EntryCatalogue::Installed EntryCatalogue::now(const std::optional<QString>& identifier) {
    return Catalogue::shared().now(identifier);
}

EntryCatalogue::Identities EntryCatalogue::installedIdentities() {
    return Catalogue::shared().now().identities;
}

std::optional<Identity> EntryCatalogue::installedIdentity(const QString& identifier) {
    return Catalogue::shared().now(identifier).identity;
}

std::optional<QString> EntryCatalogue::identifierAt(const QString& location) {
    return DesktopEntries::identifier(location, DesktopEntries::applicationFolders());
}
