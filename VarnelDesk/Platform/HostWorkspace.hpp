#pragma once

#include "Platform/Workspace.hpp"

// Linux has no bundle identifiers and no way to inspect or bring forward other applications, so the host knows
// no running or installed applications. Opening files and web addresses needs the desktop's default handler,
// which Platform/Gui supplies (GuiWorkspace) once the application has a screen.
class HostWorkspace : public Workspace {
public:
    std::vector<RunningApplicationRef> runningApplications() override;
    std::vector<RunningApplicationRef> runningApplications(const QString& bundleIdentifier) override;
    RunningApplicationRef frontmostApplication() override;
    std::optional<QString> applicationLocation(const QString& bundleIdentifier) override;
    QCoro::Task<RunningApplicationRef> openApplication(QString location, bool activates) override;
    std::optional<QString> openUrl(const QUrl& url) override;
    void activate(const RunningApplicationRef& application) override;
    void activateSelf() override;
    QCoro::Task<> openUrlWith(QUrl url, QString applicationLocation, bool activates) override;

    // From the process table: the start time in /proc/<pid>/stat after the boot time in /proc/stat.
    std::optional<quint64> processStartMicroseconds(pid_t pid) override;
    ProcessExistence processExistence(pid_t pid) override;
};
