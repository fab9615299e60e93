#pragma once

#include "Runtime/Cancellation.hpp"
#include "VarnelCore/ScriptingDictionary.hpp"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

struct DesktopEntry;

// An installed application that guided actions can target.
struct AutomationApp {
    QUrl url; // the desktop entry's location, also its identity
    QString name;
    QString bundleID;               // the desktop entry identifier
    std::optional<QUrl> dictionary; // a scripting dictionary; desktop entries name none

    // The name and identifier compare as a reader would (canonical equivalence), and hash the same way.
    bool operator==(const AutomationApp& other) const;
};

size_t qHash(const AutomationApp& app, size_t seed = 0) noexcept;

// Finds installed applications and their scripting dictionaries. Stateless.
namespace AppDiscovery {

inline constexpr qsizetype applicationLimit = 1000;
// Entries at this level below a root (an application directly in a root is at level 1) are skipped.
inline constexpr int depthLimit = 5;
// One byte beyond the reader's limit, so an oversized file is reported as such.
inline constexpr qint64 dictionaryReadLimit = ScriptingDictionary::byteLimit + 1;

// The standard application folders, in search order: on Linux the XDG application folders, whose desktop entries
// (`.desktop` files) are the installed applications, identified by their desktop entry identifiers.
QStringList searchRoots();

// The scan itself, blocking: every listed desktop entry below the roots with an identifier not seen before, sorted by
// name as a file browser sorts. Every folder is looked into, whatever its name. Stops early, keeping what it found,
// once `token` is cancelled.
QList<AutomationApp> scan(const QStringList& roots, const CancellationToken& token = {},
                          qsizetype limit = applicationLimit);

// scan() on a background thread; the caller's cancellation stops it early. Never fails.
QCoro::Task<QList<AutomationApp>> installed(CancellationToken token = {}, QStringList roots = searchRoots());

// The installed application the platform knows for this identifier, when its desktop entry is an application under
// that same identifier.
std::optional<AutomationApp> resolve(const QString& bundleID);

// The record for a desktop entry found at `location` under this identifier; it has no scripting dictionary.
AutomationApp describe(const QString& location, const DesktopEntry& entry, const QString& identifier);

// The commands of the application's scripting dictionary, read on a background thread. Throws PlatformError when
// the file cannot be read and InvalidSettings when it is too long or not a dictionary.
QCoro::Task<QList<ScriptCommand>> commands(AutomationApp app);

} // namespace AppDiscovery
