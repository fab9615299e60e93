#include "Platform/Xdg/XdgAutostart.hpp"

#include "Platform/ApplicationIdentity.hpp"
#include "Platform/Xdg/DesktopEntry.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// A desktop entry's string value: a backslash is the one character to escape once line breaks are refused.
QString stringValue(QString text) {
    return text.replace(u'\\', QStringLiteral("\\\\"));
}

} // namespace

XdgAutostart::XdgAutostart(QString entryPath, QString executable)
    : m_entryPath(std::move(entryPath)), m_executable(std::move(executable)) {}

QString XdgAutostart::entryPath() const {
    if (!m_entryPath.isEmpty())
        return m_entryPath;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/quorvel.desktop");
}

QString XdgAutostart::program() const {
    return m_executable.isEmpty() ? QCoreApplication::applicationFilePath() : m_executable;
}

bool XdgAutostart::startsInstalledProgram() const {
    if (!DesktopEntries::location(ApplicationIdentity::desktopId, DesktopEntries::applicationFolders()))
        return false;
    // The name must find this very file at login, not another copy.
    const QString onPath = QStandardPaths::findExecutable(ApplicationIdentity::executableName);
    const QString self = QFileInfo(program()).canonicalFilePath();
    return !onPath.isEmpty() && !self.isEmpty() && QFileInfo(onPath).canonicalFilePath() == self;
}

std::optional<QString> XdgAutostart::registeredProgram() const {
    const auto entry = DesktopEntry::read(entryPath());
    if (!entry || !entry->isApplication())
        return std::nullopt;
    const auto arguments = DesktopEntry::arguments(entry->exec);
    if (!arguments || arguments->isEmpty())
        return std::nullopt;
    return arguments->first();
}

QString XdgAutostart::execValue(const QString& program) {
    // Inside the quotes, `"`, `` ` ``, `$` and `\` take a backslash; then the string escape doubles every backslash,
    // and `%` (a field code) is doubled.
    QString quoted;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

QByteArray XdgAutostart::entryText() const {
    // The installed program goes by name, so the entry keeps working across upgrades; after the package is removed
    // TryExec makes the session pass the entry over.
    const bool installed = startsInstalledProgram();
    const QString exec = installed ? ApplicationIdentity::executableName : execValue(program());
    const QString tryExec = installed ? ApplicationIdentity::executableName : stringValue(program());
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Quorvel\nIcon=%1\nExec=%2\nTryExec=%3\n"
                          "Terminal=false\nX-GNOME-Autostart-enabled=true\n")
        .arg(ApplicationIdentity::desktopId, exec, tryExec)
        .toUtf8();
}

Autostart::Status XdgAutostart::status() {
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return Status::disabled;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        // Deleted, or switched off in GNOME's startup applications.
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return Status::disabled;
    }
    return Status::enabled;
}

std::optional<QString> XdgAutostart::enable() {
    const QString path = entryPath();
    const auto failure = [&path](const QString& reason) {
        return QStringLiteral("Could not add the autostart entry %1: %2.").arg(QDir::toNativeSeparators(path), reason);
    };
    const QString program = this->program();
    if (program.contains(u'\n') || program.contains(u'\r'))
        return failure(QStringLiteral("the program's path contains a line break"));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return failure(QStringLiteral("the autostart folder cannot be created"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return failure(file.errorString());
    // A short write (a full disk) must not replace a good entry with a cut one.
    const QByteArray bytes = entryText();
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failure(reason);
    }
    if (!file.commit())
        return failure(file.errorString());
    return std::nullopt;
}

std::optional<QString> XdgAutostart::disable() {
    const QString path = entryPath();
    QFile file(path);
    if (!file.exists() || file.remove())
        return std::nullopt;
    return QStringLiteral("Could not remove the autostart entry %1: %2.")
        .arg(QDir::toNativeSeparators(path), file.errorString());
}
