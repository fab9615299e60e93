#include "Engine/VarnelModel.hpp"

#include "Executors/SpotifyFadeController.hpp"

#include <QCoreApplication>
#include <QPointer>

// Quitting: no new work, running work cancelled or let end, the mask down and the receiver closed, then terminate.

void VarnelModel::quit() {
    if (m_quitting)
        return;
    m_quitting = true;
    // Each run leaves the registry itself when its task ends.
    for (auto& [id, running] : m_sequencesRunning)
        running.task.cancel();
    renewTransitionMaskGeneration();
    transitionMask().cancel(QStringLiteral("Quorvel is quitting"));
    // A Spotify still launching could keep the program up for its whole launch wait.
    spotify().cancelLaunchWaits();
    stop();
    m_quitTask = TaskHandle::start([self = QPointer<VarnelModel>(this)](CancellationToken) -> QCoro::Task<> {
        if (self)
            co_await self->drainForQuit();
    });
}

QCoro::Task<> VarnelModel::drainForQuit() {
    QPointer<VarnelModel> self(this);
    cancelLocalExecution();
    if (m_localWorker.isValid()) {
        const auto worker = m_localWorker;
        co_await worker.finished();
        if (!self)
            co_return;
    }
    // Not cancelled: the Spotify worker ends on its own once nothing waits (quit() ended any launch wait).
    if (spotify().hasWorker()) {
        const auto worker = spotify().worker();
        co_await worker.finished();
        if (!self)
            co_return;
    }
    if (m_collaborators.terminate)
        m_collaborators.terminate();
    else
        QCoreApplication::quit();
}

bool VarnelModel::hasDrainedForUpdates() const {
    return m_listener == Listener::stopped && !m_actionBusy && m_jobs.empty() && !m_localBusy && m_localJobs.empty() &&
           m_sequencesRunning.empty() && !spotify().hasWorker() && !presentation().owner();
}
