#pragma once

#include "Platform/Applications.hpp"

#include <QHash>
#include <QList>

#include <chrono>
#include <mutex>
#include <utility>

// A running application whose state the test sets. Any thread.
class FakeApplication final : public RunningApplication {
public:
    FakeApplication(pid_t pid, QString bundleIdentifier, QString name);

    pid_t processIdentifier() const override { return m_pid; }
    QString desktopEntryId() const override { return m_bundleIdentifier; }
    QString name() const override { return m_name; }
    bool isActive() const override;
    bool isMinimized() const override;
    bool isTerminated() const override;
    bool hasStarted() const override;

    void setActive(bool active);
    void setMinimized(bool hidden);
    void setFinishedLaunching(bool finished);
    // The handle stays valid and reports isTerminated().
    void terminate();

    // When the process started; none: it cannot be read. Each application the workspace makes gets its own.
    std::optional<quint64> startMicroseconds() const;
    void setStartMicroseconds(std::optional<quint64> start);
    // Whether raise(), hide() and unhide() are accepted (all are by default). An accepted
    // activation brings the application forward after the workspace's activation delay.
    void setActivationAccepted(bool accepted);
    void setHideAccepted(bool accepted);
    void setUnhideAccepted(bool accepted);
    bool activationAccepted() const;
    bool hideAccepted() const;
    bool unhideAccepted() const;

private:
    const pid_t m_pid;
    const QString m_bundleIdentifier;
    const QString m_name;
    mutable std::mutex m_mutex;
    bool m_active = false;
    bool m_minimized = false;
    bool m_terminated = false;
    bool m_finishedLaunching = true;
    std::optional<quint64> m_startMicroseconds;
    bool m_activationAccepted = true;
    bool m_hideAccepted = true;
    bool m_unhideAccepted = true;
};

using FakeApplicationRef = std::shared_ptr<FakeApplication>;

// Applications that a test arranges: running ones (in order), the frontmost one, installed ones that
// openApplication() launches, and a record of every opened address. Any thread.
class FakeApplications final : public Applications {
public:
    // Adds a running application at the end of the platform's order; pids count up from 501.
    FakeApplicationRef addRunning(const QString& bundleIdentifier, const QString& name = {});
    void setFrontmost(const FakeApplicationRef& application); // null: none in front
    // Terminated applications stay listed (as the platform may still report them) until forgotten.
    void forget(const FakeApplicationRef& application);
    // Makes the bundle identifier installed at `location`; openApplication() at that location launches it. With a
    // name the installation calls itself that, as a desktop entry's Name= does; without, it goes by its location.
    void install(const QString& bundleIdentifier, const QString& location, const QString& name = {});
    // The next openApplication() calls throw PlatformError with this text; nothing: they succeed.
    void setLaunchFailure(std::optional<QString> description);
    // Whether launched applications report finished launching at once.
    void setLaunchFinishes(bool finishes);
    // What openUrl() answers; nothing: it opens.
    void setOpenUrlFailure(std::optional<QString> failure);
    // What openUrlAndWait() answers once openUrl() has handed the item over: the opener's own failure; nothing:
    // it opens.
    void setOpenerFailure(std::optional<QString> failure);

    // How long a requested activation (or the activation of a launch) takes to bring the application to the
    // front, on the platform clock; none: it never comes. Zero (the default): at once.
    void setActivationDelay(std::optional<std::chrono::nanoseconds> delay);
    // How long openApplication() takes, on the platform clock (none by default).
    void setLaunchDuration(std::chrono::nanoseconds duration);
    // The next openUrlWith() calls throw PlatformError with this text; nothing: they open.
    void setOpenWithFailure(std::optional<QString> description);
    // What whyCannotActivate() answers, as a desktop that lets no program bring another forward; nothing: it can.
    void setActivationRefusal(std::optional<QString> reason);

    QList<QUrl> openedUrls() const;
    QList<QString> launchedLocations() const;
    // Process identifiers of the applications activate() was asked for, in order.
    QList<pid_t> activationRequests() const;
    int selfActivations() const;
    // Addresses opened with an application, each with that application's location.
    QList<std::pair<QUrl, QString>> openedWith() const;

    // The application quits and a new process reuses its process identifier with a later start time: the same
    // application relaunched, or (given a bundle identifier) another one. The new one runs at the end of the order.
    FakeApplicationRef relaunchReusingIdentifier(const FakeApplicationRef& application,
                                                 std::optional<QString> bundleIdentifier = std::nullopt);
    // raise() requests with their process identifiers, in order.
    QList<std::pair<pid_t, RaiseOptions>> raiseRequests() const;
    QList<pid_t> hideRequests() const;
    QList<pid_t> unhideRequests() const;

    std::vector<RunningApplicationRef> runningApplications() override;
    std::vector<RunningApplicationRef> runningApplications(const QString& bundleIdentifier) override;
    RunningApplicationRef activeApplication() override;
    std::optional<QString> applicationLocation(const QString& bundleIdentifier) override;
    QString applicationName(const QString& location) override;
    QCoro::Task<RunningApplicationRef> openApplication(QString location, bool activates) override;
    std::optional<QString> openUrl(const QUrl& url) override;
    QCoro::Task<std::optional<QString>> openUrlAndWait(QUrl url) override;
    void activate(const RunningApplicationRef& application) override;
    void activateSelf() override;
    QCoro::Task<> openUrlWith(QUrl url, QString applicationLocation, bool activates) override;

    bool raise(const RunningApplicationRef& application, RaiseOptions options) override;
    bool hide(const RunningApplicationRef& application) override;
    bool unhide(const RunningApplicationRef& application) override;
    std::optional<QString> whyCannotActivate(const RunningApplicationRef& application) override;
    RunningApplicationRef runningApplication(pid_t pid) override;
    std::optional<quint64> processStartMicroseconds(pid_t pid) override;
    ProcessExistence processExistence(pid_t pid) override;

private:
    void bringForward(const FakeApplicationRef& application);
    FakeApplicationRef makeApplicationLocked(pid_t pid, const QString& bundleIdentifier, const QString& name);
    FakeApplicationRef findLocked(const RunningApplicationRef& application) const;
    FakeApplicationRef liveLocked(pid_t pid) const;

    mutable std::mutex m_mutex;
    std::vector<FakeApplicationRef> m_running;
    FakeApplicationRef m_frontmost;
    QHash<QString, QString> m_installed; // bundle identifier -> location
    QHash<QString, QString> m_names;     // location -> the name the installation gives
    std::optional<QString> m_launchFailure;
    bool m_launchFinishes = true;
    std::optional<QString> m_openerFailure;
    std::optional<QString> m_openUrlFailure;
    QList<QUrl> m_openedUrls;
    QList<QString> m_launchedLocations;
    pid_t m_nextPid = 501;
    std::optional<std::chrono::nanoseconds> m_activationDelay{std::chrono::nanoseconds::zero()};
    std::chrono::nanoseconds m_launchDuration{0};
    std::optional<QString> m_openWithFailure;
    std::optional<QString> m_activationRefusal;
    QList<pid_t> m_activationRequests;
    int m_selfActivations = 0;
    QList<std::pair<QUrl, QString>> m_openedWith;
    quint64 m_nextStart = 1'767'268'800'000'000; // 2026-01-01 12:00 UTC, in microseconds
    QList<std::pair<pid_t, RaiseOptions>> m_raiseRequests;
    QList<pid_t> m_hideRequests;
    QList<pid_t> m_unhideRequests;
};
