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
    QUrl url; // the bundle's location, also its identity
    QString name;
    QString bundleID;
    std::optional<QUrl> dictionary; // the scripting dictionary inside the bundle

    // The name and identifier compare as a reader would (canonical equivalence), and hash the same way.
    bool operator==(const AutomationApp& other) const;
};

size_t qHash(const AutomationApp& app, size_t seed = 0) noexcept;

// An application bundle on disk: a folder whose Contents/Info.plist (XML) gives its identifier and names.
struct AppBundle {
    QString location;
    QHash<QString, QString> info; // the text values of the property list's top-level dictionary

    // The bundle at `location`, or none when that is not a folder.
    static std::optional<AppBundle> at(const QString& location);

    // Empty when the bundle has none.
    QString identifier() const { return info.value(QStringLiteral("CFBundleIdentifier")); }
    QString resourceFolder() const;
};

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

// The scan itself, blocking: every bundle, and every listed desktop entry, below the roots with an identifier not seen
// before, sorted by name as a file browser sorts. Stops early, keeping what it found, once `token` is cancelled.
QList<AutomationApp> scan(const QStringList& roots, const CancellationToken& token = {},
                          qsizetype limit = applicationLimit);

// scan() on a background thread; the caller's cancellation stops it early. Never fails.
QCoro::Task<QList<AutomationApp>> installed(CancellationToken token = {}, QStringList roots = searchRoots());

// The installed application the workspace knows for this identifier, when its bundle reports the same identifier.
std::optional<AutomationApp> resolve(const QString& bundleID);

// The record for a bundle found at its location.
AutomationApp describe(const AppBundle& bundle);
// The record for a desktop entry found at `location` under this identifier; it has no scripting dictionary.
AutomationApp describe(const QString& location, const DesktopEntry& entry, const QString& identifier);

// The bundle's scripting dictionary: the one its property list names, else the first by file name.
std::optional<QString> dictionary(const AppBundle& bundle);

// The commands of the application's scripting dictionary, read on a background thread. Throws PlatformError when
// the file cannot be read and InvalidSettings when it is too long or not a dictionary.
QCoro::Task<QList<ScriptCommand>> commands(AutomationApp app);

} // namespace AppDiscovery
