#include "Shell/State/SoftwareUpdates.hpp"

#include "Engine/VarnelModel.hpp"

SoftwareUpdates::SoftwareUpdates(VarnelModel& model) : m_model(model) {}

void SoftwareUpdates::startController(SoftwareUpdater& updater) {
    if (m_controller)
        return;
    m_controller = &updater;
    updater.start(this);
}

bool SoftwareUpdates::isGateOpen() const {
    return m_model.hasDrainedForUpdates() && !m_model.isQuitting();
}

void SoftwareUpdates::check() {
    if (!isGateOpen()) {
        if (m_alerts)
            m_alerts->showNotice(QStringLiteral("Check for updates after the show"),
                                 QStringLiteral("Stop the OSC receiver and let any running actions finish first."));
        return;
    }
    if (m_resumeInstallation) {
        if (!m_alerts)
            return;
        m_alerts->askToInstall(QStringLiteral("Install the verified update?"),
                               QStringLiteral("Quorvel will quit and reopen to finish installing the update."),
                               [this](bool install) {
                                   // The alert may have stood open while the show went on.
                                   if (!install || !isGateOpen() || !m_resumeInstallation)
                                       return;
                                   const auto resume = std::move(m_resumeInstallation);
                                   m_resumeInstallation = nullptr;
                                   resume();
                               });
        return;
    }
    if (m_controller && m_controller->canCheckForUpdates())
        m_controller->checkForUpdates();
}

bool SoftwareUpdates::mayTerminateApplication() {
    if (m_model.isQuitting())
        return true;
    if (!m_controller || !m_controller->sessionInProgress() || m_model.hasDrainedForUpdates())
        return true;
    m_model.record(terminationRefused);
    return false;
}

std::optional<QString> SoftwareUpdates::mayPerformUpdateCheck() {
    if (isGateOpen())
        return std::nullopt;
    return refusedCheck;
}

bool SoftwareUpdates::shouldPostponeRelaunch(std::function<void()> resume) {
    if (isGateOpen())
        return false;
    m_resumeInstallation = std::move(resume);
    m_model.record(updateReady);
    return true;
}
