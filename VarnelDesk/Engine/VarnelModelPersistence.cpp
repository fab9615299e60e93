#include "Engine/VarnelModel.hpp"

// Settings persistence: every edit ends in one save that the settings store validates and writes whole; the model
// then ends the cue-started runs it changed and tells the pages. All or nothing: on any error nothing changes.

void VarnelModel::save(const VarnelSettings& settings, bool persistUnchanged) {
    if (m_listener != Listener::stopped && settings.port != this->settings().port)
        throw InvalidSettings(QStringLiteral("Stop the receiver before changing its port."));
    const auto previousPort = this->settings().port;
    if (!m_store.save(settings, persistUnchanged))
        return;

    // Cue-started runs whose definition changed end at their next check; runs started by hand go on.
    for (auto& [id, running] : m_sequencesRunning) {
        if (!running.fromOSC)
            continue;
        const auto* current = sequenceTable().find(running.sequence.address);
        if (!current || !(*current == running.sequence))
            running.task.cancel();
    }

    const bool portMoved = settings.port != previousPort;
    if (portMoved)
        emit portChanged(settings.port);
    emit settingsChanged();
    if (portMoved)
        record(QStringLiteral("UDP port changed to %1.").arg(settings.port));
}

void VarnelModel::useUnsaved(const VarnelSettings& settings) {
    if (m_listener != Listener::stopped && settings.port != this->settings().port)
        throw InvalidSettings(QStringLiteral("Stop the receiver before changing its port."));
    const auto previousPort = this->settings().port;
    if (!m_store.useUnsaved(settings))
        return;
    if (settings.port != previousPort)
        emit portChanged(settings.port);
    emit settingsChanged();
}
