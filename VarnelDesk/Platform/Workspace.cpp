/*
 * Stands in where there is no desktop session: lookups come back empty, activation does nothing,
 * and opening throws or returns a failure, while applicationName still works because it only takes
 * text apart.
 */
#include "Platform/Workspace.hpp"

#include "Platform/PlatformError.hpp"

std::vector<RunningApplicationRef> Workspace::runningApplications() {
    return {};
}

std::vector<RunningApplicationRef> Workspace::runningApplications(const QString&) {
    return {};
}

RunningApplicationRef Workspace::frontmostApplication() {
    return nullptr;
}

std::optional<QString> Workspace::applicationLocation(const QString&) {
    return std::nullopt;
}

QString Workspace::applicationName(const QString& location) {
    QString name = location;
    // "/opt/Paint.app/" ends as "Paint"; "/" alone keeps its slash here and gives an empty name.
    while (name.size() > 1 && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    // A leading dot starts no suffix, so ".tool" stays whole.
    if (const auto dot = name.lastIndexOf(QLatin1Char('.')); dot > 0)
        name.truncate(dot);
    return name;
}

QCoro::Task<RunningApplicationRef> Workspace::openApplication(QString, bool) {
    throw PlatformError(QStringLiteral("Launching applications is not available on this system."));
    // Never reached, but it makes this function a coroutine, so the exception is kept in the task
    // and rethrown where it is awaited.
    co_return RunningApplicationRef();
}

std::optional<QString> Workspace::openUrl(const QUrl&) {
    return QStringLiteral("Opening files and web addresses is not available without a desktop session.");
}

QCoro::Task<std::optional<QString>> Workspace::openUrlAndWait(QUrl url) {
    if (openUrl(url))
        co_return QString();
    co_return std::nullopt;
}

void Workspace::activate(const RunningApplicationRef&) {}

void Workspace::activateSelf() {}

QCoro::Task<> Workspace::openUrlWith(QUrl, QString, bool) {
    throw PlatformError(QStringLiteral("Opening items with a chosen application is not available on this system."));
    co_return;
}
