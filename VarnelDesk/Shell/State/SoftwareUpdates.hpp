#pragma once

#include "Platform/SoftwareUpdater.hpp"

#include <QString>

#include <functional>
#include <optional>

class VarnelModel;

// The two questions "Check for Updates…" may put to the user. The window side shows them as message boxes opened
// without a nested event loop; each answer arrives later, once.
class UpdateAlerts {
public:
    virtual ~UpdateAlerts() = default;
    // A message with one default button.
    virtual void showNotice(const QString& message, const QString& informative) = 0;
    // "Install Update" (the default) or "Later"; `answer` gets true for the installation.
    virtual void askToInstall(const QString& message, const QString& informative,
                              std::function<void(bool install)> answer) = 0;
};

// Keeps updates away from a running show: no check, installation or relaunch while the receiver listens or cue work
// runs, and no update may close the application then. It is the updater's delegate and the one entry of "Check for
// Updates…", and it answers the application's termination question. Main thread.
class SoftwareUpdates final : public SoftwareUpdater::Delegate {
public:
    static inline const QString errorDomain = QStringLiteral("local.quorvel.updates");
    static constexpr int refusedCheckCode = 1;
    static inline const QString refusedCheck =
        QStringLiteral("Stop the OSC receiver and finish running actions first.");
    static inline const QString updateReady =
        QStringLiteral("Update ready. Stop the receiver and finish running actions, then choose Check for Updates.");
    static inline const QString terminationRefused =
        QStringLiteral("Update could not close Quorvel while the receiver or an action was active.");

    explicit SoftwareUpdates(VarnelModel& model);

    void setAlerts(UpdateAlerts* alerts) { m_alerts = alerts; }
    // The updater this object is the delegate of, started once by the launch task.
    void startController(SoftwareUpdater& updater);
    bool hasController() const { return m_controller != nullptr; }
    bool hasPostponedInstallation() const { return static_cast<bool>(m_resumeInstallation); }

    // Open while the model has drained its work and is not quitting.
    bool isGateOpen() const;
    void check();
    // A quit that came through the model's own quit has drained already and is never held back; otherwise an
    // update session in progress holds a termination back until the work has drained.
    bool mayTerminateApplication();

    // SoftwareUpdater::Delegate
    std::optional<QString> mayPerformUpdateCheck() override;
    bool shouldPostponeRelaunch(std::function<void()> resume) override;

private:
    VarnelModel& m_model;
    SoftwareUpdater* m_controller = nullptr;
    std::function<void()> m_resumeInstallation;
    UpdateAlerts* m_alerts = nullptr;
};
