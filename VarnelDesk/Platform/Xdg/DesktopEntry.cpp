/*
 * Turns desktop entry files into running programs. The text is parsed into a DesktopEntry, its
 * Exec line is split into an argument list, and launch() starts that list as a child process and
 * notes the pid under the entry's identifier. Identifiers and paths map to each other through an
 * ordered folder list: identifier() joins subfolders with '-', and location() undoes this by
 * trying each '-' as a folder boundary. Both consult the table of known applications, so that one
 * identifier can stand for several entries.
 */
#include "Platform/Xdg/DesktopEntry.hpp"

#include "Platform/Xdg/EntryLaunches.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Desktop entries are small; anything larger is no entry of ours to read.
constexpr qint64 readLimit = 1 << 20;

// The string escapes of a value: \s, \n, \t, \r and \\. Other backslashes stay as written, for the command line's
// own quoting rules to read.
QString unescaped(QStringView value) {
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has nothing to escape and is kept; the test also keeps the
        // ++i below inside the string.
        if (c != u'\\' || i + 1 == value.size()) {
            text += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            text += u' ';
            break;
        case 'n':
            text += u'\n';
            break;
        case 't':
            text += u'\t';
            break;
        case 'r':
            text += u'\r';
            break;
        case '\\':
            text += u'\\';
            break;
        default:
            // Both characters stay, so an escaped quote reaches arguments() with its backslash
            // still in front.
            text += c;
            text += next;
        }
    }
    return text;
}

// Only the exact lower-case word counts: "True", "1" and a missing key all read as false.
bool isTrue(const QString& value) {
    return value == u"true";
}

// A name with a slash is checked as a path, a relative one against the current folder; a bare name
// is searched for in PATH.
bool programExists(const QString& program) {
    if (program.contains(u'/')) {
        const QFileInfo file(program);
        return file.isFile() && file.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// "de_DE.UTF-8@euro" → "de_DE@euro", "de_DE", "de@euro", "de": the localised keys to try, best first.
QStringList localeKeys(const QString& locale) {
    QString rest = locale;
    QString modifier;
    // The modifier stands after the encoding, so it is taken off first; cutting at the dot first
    // would lose it.
    if (const qsizetype at = rest.indexOf(u'@'); at >= 0) {
        modifier = rest.mid(at);
        rest.truncate(at);
    }
    if (const qsizetype dot = rest.indexOf(u'.'); dot >= 0)
        rest.truncate(dot);
    const QString language = rest.section(u'_', 0, 0);
    QStringList keys;
    // For a locale without a country, such as "de", `rest` and `language` are equal, and the
    // second is skipped here.
    const auto add = [&keys](const QString& key) {
        if (!key.isEmpty() && !keys.contains(key))
            keys.append(key);
    };
    if (!modifier.isEmpty())
        add(rest + modifier);
    add(rest);
    if (!modifier.isEmpty())
        add(language + modifier);
    add(language);
    return keys;
}

// Tries the whole name as a file, then each '-' from the left as a folder boundary, recursing with
// what follows. "kde-foo-bar" is looked for as kde-foo-bar.desktop, kde/foo-bar.desktop,
// kde/foo/bar.desktop and kde-foo/bar.desktop, in that order, entering only folders that exist.
std::optional<QString> findIn(const QString& folder, const QString& rest) {
    const QString file = folder + u'/' + rest + DesktopEntries::suffix;
    if (QFileInfo(file).isFile())
        return file;
    // A '-' may stand for a subfolder.
    for (qsizetype dash = rest.indexOf(u'-'); dash > 0; dash = rest.indexOf(u'-', dash + 1)) {
        const QString sub = folder + u'/' + rest.left(dash);
        if (QFileInfo(sub).isDir()) {
            if (auto found = findIn(sub, rest.mid(dash + 1)))
                return found;
        }
    }
    return std::nullopt;
}

} // namespace

// Gathers the group's keys into a hash first, localised ones under their full name such as
// Name[de], and fills the fields afterwards, so a translation may stand before or after the plain
// key.
DesktopEntry DesktopEntry::parse(const QByteArray& text, const QString& locale) {
    QHash<QString, QString> values;
    bool inGroup = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Any other header closes the group. Action groups repeat keys such as Name and Exec,
            // which must not mix with the application's own.
            inGroup = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // -1 is a line without '=', 0 one with an empty key; both are passed over.
        if (!inGroup || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // The first of a repeated key holds.
        if (!values.contains(key))
            values.insert(key, unescaped(QStringView(line).mid(equals + 1).trimmed()));
    }
    // For "de_DE", Name is looked up as Name[de_DE], then Name[de], then Name. A key missing in
    // all forms gives an empty string.
    const auto localised = [&values, &locale](const QString& key) {
        for (const QString& suffix : localeKeys(locale)) {
            const auto found = values.constFind(key + u'[' + suffix + u']');
            if (found != values.cend())
                return *found;
        }
        return values.value(key);
    };
    DesktopEntry entry;
    entry.type = values.value(QStringLiteral("Type"));
    entry.name = localised(QStringLiteral("Name"));
    entry.icon = localised(QStringLiteral("Icon"));
    entry.exec = values.value(QStringLiteral("Exec"));
    entry.tryExec = values.value(QStringLiteral("TryExec"));
    entry.startupWMClass = values.value(QStringLiteral("StartupWMClass"));
    entry.noDisplay = isTrue(values.value(QStringLiteral("NoDisplay")));
    entry.hidden = isTrue(values.value(QStringLiteral("Hidden")));
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Takes in at most 1 MiB; a longer file is cut there and the part read is still parsed.
    const QByteArray text = file.read(readLimit);
    // An empty result could be an empty file or a failed read; only the error state tells them
    // apart.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return parse(text, QLocale::system().name());
}

bool DesktopEntry::isApplication() const {
    return type == u"Application" && !hidden && !exec.isEmpty();
}

// The TryExec check goes to the file system, so it comes last and is spared for entries already
// ruled out.
bool DesktopEntry::isListed() const {
    return isApplication() && !noDisplay && (tryExec.isEmpty() || programExists(tryExec));
}

// Splits the line in one pass, `current` holding the argument being built. `inArgument` tells an
// empty quoted argument from no argument at all, and `placed` records that a field code has taken
// the items. With the item /tmp/a, the line app --open=%f "my file" gives app, --open=/tmp/a and
// my file.
std::optional<QStringList> DesktopEntry::arguments(const QString& exec, const QList<QUrl>& items) {
    const auto asFile = [](const QUrl& url) { return url.isLocalFile() ? url.toLocalFile() : url.toString(); };
    const auto asUrl = [](const QUrl& url) { return url.toString(QUrl::FullyEncoded); };
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    bool placed = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        // Handled before the quotes, so field codes are expanded inside them too. The inserted
        // text is not scanned again: a path with blanks or quotes stays in one piece.
        if (c == u'%') {
            if (i + 1 == exec.size())
                return std::nullopt;
            const QChar code = exec[++i];
            const bool forFiles = code == u'f' || code == u'F';
            if (code == u'%') {
                current += u'%';
                inArgument = true;
            } else if (!QStringView(u"fFuUdDnNickvm").contains(code)) {
                return std::nullopt;
            } else if ((forFiles || code == u'u' || code == u'U') && !items.isEmpty() && !placed) {
                // Only the first item code is filled; later ones are dropped like the codes that
                // carry no item.
                placed = true;
                const bool all = code == u'F' || code == u'U';
                // With the files a and b, app %F gives app, a, b, but app --files=%F gives app,
                // --files=a, since an argument already begun has room for one item only.
                if (all && !inArgument) {
                    for (const QUrl& item : items)
                        arguments.append(forFiles ? asFile(item) : asUrl(item));
                } else {
                    current += forFiles ? asFile(items.front()) : asUrl(items.front());
                    inArgument = true;
                }
            }
            // Any other field code alone makes no argument; inside one it leaves the rest.
            continue;
        }
        if (quoted) {
            if (c == u'"') {
                // The quote ends but the argument goes on: a"b c"d is the single argument ab cd.
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec[i + 1])) {
                // Inside quotes a backslash escapes only the quote, the backtick, the dollar sign
                // and itself; before anything else it is kept as text.
                current += exec[++i];
            } else {
                current += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else if (c == u'"') {
            quoted = true;
            inArgument = true;
        } else {
            if (c == u'\\' && i + 1 < exec.size())
                current += exec[++i];
            else
                current += c;
            inArgument = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArgument)
        arguments.append(current);
    // A line of nothing but %u leaves no arguments when there are no items, and a leading ""
    // leaves an empty program name.
    if (arguments.isEmpty() || arguments.front().isEmpty() || (!items.isEmpty() && !placed))
        return std::nullopt;
    return arguments;
}

// Splits without items, so their field codes drop out. For env LANG=C /usr/bin/app %U the words
// are env, LANG=C and /usr/bin/app; the index stops at 2 and the answer is app. Empty when the
// line is malformed or nothing follows the settings.
QString DesktopEntry::executableName(const QString& exec) {
    const auto words = arguments(exec);
    if (!words)
        return {};
    qsizetype index = 0;
    if (QFileInfo(words->front()).fileName() == u"env") {
        for (index = 1; index < words->size() && words->at(index).contains(u'='); ++index) {
        }
    }
    return index < words->size() ? QFileInfo(words->at(index)).fileName() : QString();
}

QStringList DesktopEntries::applicationFolders() {
    QStringList folders;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        // Cleaned before the comparison, so a folder listed again with a trailing slash is kept
        // once, at its first and higher place.
        const QString clean = QDir::cleanPath(folder);
        if (!folders.contains(clean))
            folders.append(clean);
    }
    return folders;
}

namespace {

// Applications this program drives by name keep the identifier the rest of the program knows them by. Each is the
// first of its desktop entries that is installed: Spotify's own package, its Flatpak, its Snap.
struct KnownApplication {
    QLatin1StringView identifier;
    // In order of preference: location() takes the first that resolves, while knownIdentifier()
    // maps each of them back.
    std::array<QLatin1StringView, 3> entries;
};
constexpr std::array knownApplications{
    KnownApplication{
        QLatin1StringView("com.spotify.client"),
        {QLatin1StringView("spotify"), QLatin1StringView("com.spotify.Client"), QLatin1StringView("spotify_spotify")}},
};

// Null when the table lacks the identifier; otherwise a pointer into the constant table, valid for
// the whole run.
const KnownApplication* knownByIdentifier(const QString& identifier) {
    for (const KnownApplication& known : knownApplications)
        if (identifier == known.identifier)
            return &known;
    return nullptr;
}

QString knownIdentifier(const QString& entryIdentifier) {
    for (const KnownApplication& known : knownApplications)
        if (std::find(known.entries.begin(), known.entries.end(), entryIdentifier) != known.entries.end())
            return known.identifier;
    return entryIdentifier;
}

std::optional<QString> entryLocation(const QString& identifier, const QStringList& folders) {
    // findIn() builds paths from the identifier, so one that is empty, holds a '/' or starts with
    // '.' is turned down before any folder is searched.
    if (identifier.isEmpty() || identifier.contains(u'/') || identifier.startsWith(u'.'))
        return std::nullopt;
    for (const QString& folder : folders) {
        const auto file = findIn(QDir::cleanPath(folder), identifier);
        if (!file)
            continue;
        // The first folder that has the identifier decides, also when it deletes or shadows it.
        const auto entry = DesktopEntry::read(*file);
        if (!entry || !entry->isApplication())
            return std::nullopt;
        return file;
    }
    return std::nullopt;
}

} // namespace

// Works on the path's text, without asking whether the file exists. Below its application folder,
// kde/foo.desktop becomes kde-foo.
std::optional<QString> DesktopEntries::identifier(const QString& path, const QStringList& folders) {
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!file.endsWith(suffix))
        return std::nullopt;
    for (const QString& folder : folders) {
        // The trailing slash keeps /usr/share/applications from claiming a file in
        // /usr/share/applications-extra.
        const QString prefix = QDir::cleanPath(folder) + u'/';
        if (file.startsWith(prefix)) {
            QString relative = file.mid(prefix.size());
            relative.chop(suffix.size());
            // A file called just ".desktop", in the folder itself or in a subfolder, has no name
            // to build an identifier from.
            if (relative.isEmpty() || relative.endsWith(u'/'))
                return std::nullopt;
            return knownIdentifier(relative.replace(u'/', u'-'));
        }
    }
    return std::nullopt;
}

// For a known application a hidden or unusable entry only moves the search on to its next entry
// name; for any other identifier the first folder that has it settles the answer.
std::optional<QString> DesktopEntries::location(const QString& identifier, const QStringList& folders) {
    const KnownApplication* known = knownByIdentifier(identifier);
    if (!known)
        return entryLocation(identifier, folders);
    for (const QLatin1StringView entry : known->entries)
        if (auto file = entryLocation(entry, folders))
            return file;
    return std::nullopt;
}

// Can be asked repeatedly: the process is reaped once and its status kept for later calls. Signal
// 0 in the last step delivers nothing and only probes the group, named by the negative pid; ESRCH
// means it has no members left, while another error such as EPERM does not count as failure.
bool DesktopEntries::StartedApplication::hasFailed() {
    if (!m_process.isReaped()) {
        if (m_process.peek() != ChildProcess::Peek::exited)
            return false;
        m_status = m_process.reap();
    }
    // A missing status is not taken as a failure.
    if (!m_status || (WIFEXITED(*m_status) && WEXITSTATUS(*m_status) == 0))
        return false;
    // A launcher that failed may still have left a process of its group that brings the window up.
    return ::kill(-m_process.pid(), 0) != 0 && errno == ESRCH;
}

// On success the StartedApplication is destroyed on return, and its destructor abandons the
// process, which runs on unwatched.
std::optional<QString> DesktopEntries::start(const QString& location, const QList<QUrl>& items) {
    auto started = launch(location, items);
    if (auto* failure = std::get_if<QString>(&started))
        return *failure;
    return std::nullopt;
}

std::variant<DesktopEntries::StartedApplication, QString> DesktopEntries::launch(const QString& location,
                                                                                 const QList<QUrl>& items) {
    const auto entry = DesktopEntry::read(location);
    if (!entry || !entry->isApplication())
        return QStringLiteral("The application at %1 cannot be read.").arg(QDir::toNativeSeparators(location));
    // Without a Name the file name serves: foo.bar.desktop shows as foo.bar.
    const QString name = entry->name.isEmpty() ? QFileInfo(location).completeBaseName() : entry->name;
    // arguments() does not say why it failed, so the message goes by whether there were items to
    // place.
    const auto arguments = DesktopEntry::arguments(entry->exec, items);
    if (!arguments)
        return items.isEmpty() ? QStringLiteral("%1 has no command line that can be run.").arg(name)
                               : QStringLiteral("%1 does not open files or web addresses.").arg(name);
    // The program itself, never a shell: nothing in the entry or the items is interpreted. Its output goes where
    // ours does; a session of its own keeps it from any terminal this program was started in.
    const QString program = arguments->front();
    // Looked up before the start, so that a program missing from PATH gets its own message.
    const QString found = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        return QStringLiteral("%1 could not be started: %2").arg(name, ChildProcesses::missingProgramText(program));
    // The program name goes in as the executable, so the arguments begin at the second word. The
    // home folder as working directory keeps the application from inheriting the folder this
    // program runs in.
    auto spawned = ChildProcess::start({.executable = found,
                                        .arguments = arguments->mid(1),
                                        .environment = std::nullopt,
                                        .outputFd = STDOUT_FILENO,
                                        .errorFd = STDERR_FILENO,
                                        .ownProcessGroup = true,
                                        .inputFd = -1,
                                        .workingDirectory = QDir::homePath(),
                                        .ownSession = true});
    if (auto* failure = std::get_if<ChildProcess::StartError>(&spawned))
        return QStringLiteral("%1 could not be started: %2")
            .arg(name, ChildProcesses::startErrorText(program, *failure));
    auto& process = std::get<ChildProcess>(spawned);
    // Noted before the process is moved out below. An entry outside the application folders has no
    // identifier and is not noted.
    if (const auto identifier = DesktopEntries::identifier(location, applicationFolders()))
        EntryLaunches::note(process.pid(), *identifier);
    return StartedApplication(std::move(process), name);
}
