#include "Platform/HostWorkspace.hpp"

#include "Platform/PlatformError.hpp"

std::vector<RunningApplicationRef> HostWorkspace::runningApplications() {
    return {};
}

std::vector<RunningApplicationRef> HostWorkspace::runningApplications(const QString&) {
    return {};
}

RunningApplicationRef HostWorkspace::frontmostApplication() {
    return nullptr;
}

std::optional<QString> HostWorkspace::applicationLocation(const QString&) {
    return std::nullopt;
}

QCoro::Task<RunningApplicationRef> HostWorkspace::openApplication(QString, bool) {
    throw PlatformError(QStringLiteral("Launching applications is not available on this system."));
    co_return RunningApplicationRef();
}

std::optional<QString> HostWorkspace::openUrl(const QUrl&) {
    return QStringLiteral("Opening files and web addresses is not available without a desktop session.");
}

void HostWorkspace::activate(const RunningApplicationRef&) {}

void HostWorkspace::activateSelf() {}

QCoro::Task<> HostWorkspace::openUrlWith(QUrl, QString, bool) {
    throw PlatformError(QStringLiteral("Opening items with a chosen application is not available on this system."));
    co_return;
}
