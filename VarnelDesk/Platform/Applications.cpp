/*
 * Fallback answers for a platform that overrides only part of the interface. Lookups come back
 * empty, the two launching coroutines fail by exception, and openUrl() fails by returning a
 * sentence.
 */
#include "Platform/Applications.hpp"

#include "Platform/PlatformError.hpp"

std::vector<RunningApplicationRef> Applications::runningApplications() {
    return {};
}

std::vector<RunningApplicationRef> Applications::runningApplications(const QString&) {
    return {};
}

RunningApplicationRef Applications::activeApplication() {
    return nullptr;
}

std::optional<QString> Applications::applicationLocation(const QString&) {
    return std::nullopt;
}

QString Applications::applicationName(const QString& location) {
    QString name = location;
    // Stopping at one character leaves "/" alone, which then yields an empty name.
    while (name.size() > 1 && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    // Only the last extension goes, so "/opt/cue.tar.gz/" gives "cue.tar"; a dot in first place is
    // kept, so ".cue" stays whole.
    if (const auto dot = name.lastIndexOf(QLatin1Char('.')); dot > 0)
        name.truncate(dot);
    return name;
}

QCoro::Task<RunningApplicationRef> Applications::openApplication(QString, bool) {
    throw PlatformError(QStringLiteral("Launching applications is not available on this system."));
    // Never reached, but it makes this a coroutine, so the exception is stored in the task and
    // surfaces when the caller awaits it.
    co_return RunningApplicationRef();
}

std::optional<QString> Applications::openUrl(const QUrl&) {
    return QStringLiteral("Opening files and web addresses is not available without a desktop session.");
}

QCoro::Task<std::optional<QString>> Applications::openUrlAndWait(QUrl url) {
    // A text from openUrl() means failure, so the test reads inverted; the call is virtual, so a
    // platform's own openUrl() decides the result here too.
    if (openUrl(url))
        co_return QString();
    co_return std::nullopt;
}

void Applications::activate(const RunningApplicationRef&) {}

void Applications::activateSelf() {}

QCoro::Task<> Applications::openUrlWith(QUrl, QString, bool) {
    throw PlatformError(QStringLiteral("Opening items with a chosen application is not available on this system."));
    co_return;
}
