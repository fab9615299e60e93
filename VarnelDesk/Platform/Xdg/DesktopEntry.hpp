#pragma once

#include "Platform/Linux/ChildProcess.hpp"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <variant>

// An application as a freedesktop.org desktop entry (a `.desktop` file) describes it: the keys of its
// [Desktop Entry] group that this program uses. Pure; any thread.
struct DesktopEntry {
    QString type;           // "Application" for an application
    QString name;           // in the user's language when the entry has it
    QString icon;           // an icon theme name or an absolute image path
    QString exec;           // the command line, string escapes already resolved
    QString tryExec;        // a program that must exist for the entry to count
    QString startupWMClass; // the WM_CLASS its windows carry, when the entry says
    bool noDisplay = false; // an application, but not one to list
    bool hidden = false;    // deleted: as if the entry did not exist

    // The entry in `text`, with localised names chosen for `locale` (such as "de_DE"); keys it does not know are
    // passed over, and so is every other group.
    static DesktopEntry parse(const QByteArray& text, const QString& locale);
    // The entry in the file at `path`, for the system's locale; none when it cannot be read.
    static std::optional<DesktopEntry> read(const QString& path);

    // An application that exists: of type Application, not hidden, with a command line.
    bool isApplication() const;
    // An application a user would pick from a list: also displayed, and its TryExec program found.
    bool isListed() const;

    // The program and arguments of the command line, split and unquoted as the desktop entry rules say, %% kept as %,
    // and every field code dropped except those for the items to open: %f and %u take the first item (a local path,
    // a URL), %F and %U each item as an argument of its own. None when the line is malformed (an open quote, an
    // unknown field code), names no program, or has no place for the items given.
    static std::optional<QStringList> arguments(const QString& exec, const QList<QUrl>& items = {});
    // The program the command line runs, without its folder; an `env` prefix and its settings are passed over.
    static QString executableName(const QString& exec);
};

// Where desktop entries live and how their identifiers map to files.
namespace DesktopEntries {

inline constexpr QLatin1StringView suffix{".desktop"};

// The XDG application folders in precedence order: the user's own first, then XDG_DATA_DIRS.
QStringList applicationFolders();

// The identifier of the entry at `path`: its path below the first of `folders` that holds it, with folders
// joined by '-' and without the ".desktop" extension. None when no folder holds it or it is no desktop file.
// An application this program drives by name answers the identifier it has everywhere: Spotify's entries
// ("spotify", its Flatpak's and its Snap's) are "com.spotify.client".
std::optional<QString> identifier(const QString& path, const QStringList& folders);

// The file that defines `identifier`: the first of `folders`, in order, that has it. A hidden entry there deletes
// the identifier. None when no folder has it, or it names no application. "com.spotify.client" is the first of
// Spotify's entries that is installed.
std::optional<QString> location(const QString& identifier, const QStringList& folders);

// An application just started from its entry: the process its command line runs, which leads a process group of its
// own that what it starts stays in (noted in EntryLaunches), and the name the entry gives it. Left running, never
// killed: it is reaped in the background once it is let go.
class StartedApplication {
public:
    StartedApplication(ChildProcess process, QString name) : m_process(std::move(process)), m_name(std::move(name)) {}
    StartedApplication(StartedApplication&&) = default;
    ~StartedApplication() { m_process.abandon(); }

    const QString& name() const { return m_name; }
    // Whether the start has failed: the process ended unsuccessfully (an exit status other than 0, or a signal) and
    // nothing of its group is left. A program that hands its start over to a copy of it ends with 0, so this is never
    // one. Never waits.
    bool hasFailed();

private:
    ChildProcess m_process;
    QString m_name;
    std::optional<int> m_status;
};

// Starts the application of the entry at `location`, with `items` to open, and returns at once with its process;
// why not, in a user's words, when the entry cannot be read or run. Main thread.
std::variant<StartedApplication, QString> launch(const QString& location, const QList<QUrl>& items = {});
// As launch(), for a caller that does not watch the process.
std::optional<QString> start(const QString& location, const QList<QUrl>& items = {});

} // namespace DesktopEntries
