#include "Platform/HostLoginItems.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

HostLoginItems::HostLoginItems(QString entryPath, QString executable)
    : m_entryPath(std::move(entryPath)), m_executable(std::move(executable)) {}

QString HostLoginItems::entryPath() const {
    if (!m_entryPath.isEmpty())
        return m_entryPath;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/quorvel.desktop");
}

QString HostLoginItems::program() const {
    return m_executable.isEmpty() ? QCoreApplication::applicationFilePath() : m_executable;
}

QString HostLoginItems::execValue(const QString& program) {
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

LoginItems::Status HostLoginItems::status() {
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return Status::notRegistered;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line == "Hidden=true")
            return Status::notRegistered;
    }
    return Status::enabled;
}

std::optional<QString> HostLoginItems::registerMainApp() {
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
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Quorvel\nExec=%1\nTerminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execValue(program));
    // A short write (a full disk) must not replace a good entry with a cut one.
    const QByteArray bytes = entry.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failure(reason);
    }
    if (!file.commit())
        return failure(file.errorString());
    return std::nullopt;
}

std::optional<QString> HostLoginItems::unregisterMainApp() {
    const QString path = entryPath();
    QFile file(path);
    if (!file.exists() || file.remove())
        return std::nullopt;
    return QStringLiteral("Could not remove the autostart entry %1: %2.")
        .arg(QDir::toNativeSeparators(path), file.errorString());
}
