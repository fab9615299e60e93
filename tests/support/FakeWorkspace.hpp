#pragma once

#include "Platform/Workspace.hpp"

#include <QHash>
#include <QList>

#include <mutex>

// A running application whose state the test sets. Any thread.
class FakeApplication final : public RunningApplication {
public:
    FakeApplication(pid_t pid, QString bundleIdentifier, QString name);

    pid_t processIdentifier() const override { return m_pid; }
    QString bundleIdentifier() const override { return m_bundleIdentifier; }
    QString name() const override { return m_name; }
    bool isActive() const override;
    bool isHidden() const override;
    bool isTerminated() const override;
    bool isFinishedLaunching() const override;

    void setActive(bool active);
    void setHidden(bool hidden);
    void setFinishedLaunching(bool finished);
    // The handle stays valid and reports isTerminated().
    void terminate();

private:
    const pid_t m_pid;
    const QString m_bundleIdentifier;
    const QString m_name;
    mutable std::mutex m_mutex;
    bool m_active = false;
    bool m_hidden = false;
    bool m_terminated = false;
    bool m_finishedLaunching = true;
};

using FakeApplicationRef = std::shared_ptr<FakeApplication>;

// Applications that a test arranges: running ones (in order), the frontmost one, installed ones that
// openApplication() launches, and a record of every opened address. Any thread.
class FakeWorkspace final : public Workspace {
public:
    // Adds a running application at the end of the platform's order; pids count up from 501.
    FakeApplicationRef addRunning(const QString& bundleIdentifier, const QString& name = {});
    void setFrontmost(const FakeApplicationRef& application); // null: none in front
    // Terminated applications stay listed (as the platform may still report them) until forgotten.
    void forget(const FakeApplicationRef& application);
    // Makes the bundle identifier installed at `location`; openApplication() at that location launches it.
    void install(const QString& bundleIdentifier, const QString& location);
    // The next openApplication() calls throw PlatformError with this text; nothing: they succeed.
    void setLaunchFailure(std::optional<QString> description);
    // Whether launched applications report finished launching at once.
    void setLaunchFinishes(bool finishes);
    // What openUrl() answers; nothing: it opens.
    void setOpenUrlFailure(std::optional<QString> failure);

    QList<QUrl> openedUrls() const;
    QList<QString> launchedLocations() const;

    std::vector<RunningApplicationRef> runningApplications() override;
    std::vector<RunningApplicationRef> runningApplications(const QString& bundleIdentifier) override;
    RunningApplicationRef frontmostApplication() override;
    std::optional<QString> applicationLocation(const QString& bundleIdentifier) override;
    QCoro::Task<RunningApplicationRef> openApplication(QString location, bool activates) override;
    std::optional<QString> openUrl(const QUrl& url) override;

private:
    mutable std::mutex m_mutex;
    std::vector<FakeApplicationRef> m_running;
    FakeApplicationRef m_frontmost;
    QHash<QString, QString> m_installed; // bundle identifier -> location
    std::optional<QString> m_launchFailure;
    bool m_launchFinishes = true;
    std::optional<QString> m_openUrlFailure;
    QList<QUrl> m_openedUrls;
    QList<QString> m_launchedLocations;
    pid_t m_nextPid = 501;
};
