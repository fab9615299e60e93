#pragma once

#include "Platform/Backend/ApplicationTracker.hpp"
#include "Platform/Backend/DesktopSwitches.hpp"
#include "Platform/Xdg/XdgApplications.hpp"

#include <memory>

// Opens files and web addresses through the desktop's default handler (QDesktopServices). With the session's
// applications (X11Applications, WaylandApplications) it also knows the running applications, the one in front,
// brings them forward, hides them and launches installed ones by their desktop entries; without (offscreen) those
// stay unavailable. Where the session tells desktop switches (DesktopSwitches), currentDesktopChanged() passes them on.
// Main thread, lookups from any thread.
class GuiApplications final : public XdgApplications {
public:
    // The session's applications and desktop switches, as selectBackends() picks them; null: none known.
    explicit GuiApplications(std::unique_ptr<ApplicationTracker> applications,
                             std::unique_ptr<DesktopSwitches> desktopSwitches = nullptr);
    ~GuiApplications() override;

    std::optional<QString> openUrl(const QUrl& url) override;
    // Through the desktop's opener run as a watched child (DesktopOpener), which reports its own failure; where the
    // system has none, as openUrl().
    QCoro::Task<std::optional<QString>> openUrlAndWait(QUrl url) override;

    std::vector<RunningApplicationRef> runningApplications() override;
    std::vector<RunningApplicationRef> runningApplications(const QString& bundleIdentifier) override;
    RunningApplicationRef activeApplication() override;
    ApplicationsSnapshot snapshot(const QString& bundleIdentifier) override;
    RunningApplicationRef runningApplication(pid_t pid) override;
    // Starts the entry when no process of it runs, then waits (up to 30 seconds) for its first window; a start whose
    // process failed and left nothing running fails at once.
    QCoro::Task<RunningApplicationRef> openApplication(QString location, bool activates) override;
    QCoro::Task<> openUrlWith(QUrl url, QString applicationLocation, bool activates) override;
    void activate(const RunningApplicationRef& application) override;
    void activateSelf() override;
    bool raise(const RunningApplicationRef& application, RaiseOptions options) override;
    bool hide(const RunningApplicationRef& application) override;
    bool unhide(const RunningApplicationRef& application) override;
    std::optional<QString> whyCannotActivate(const RunningApplicationRef& application) override;
    bool lookupsWaitOnOthers() const override { return m_apps && m_apps->lookupsWaitOnOthers(); }

private:
    std::unique_ptr<ApplicationTracker> m_apps;
    std::unique_ptr<DesktopSwitches> m_desktopSwitches;
    Notice::Subscription m_passingSwitchesOn;
};
