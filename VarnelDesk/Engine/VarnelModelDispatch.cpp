#include "Engine/VarnelModel.hpp"

#include "Executors/SpotifyFadeController.hpp"

// Cue dispatch: each received message opens a cue, is looked up in the sequence, guided-action, script and
// standard-mapping tables in that order, checked and routed; and the discard of OSC work when the receiver stops.

namespace {

const QString arrow = QStringLiteral(" → ");
const QString queueFull = QStringLiteral("Action queue full.");
const QString receiverStopped = QStringLiteral("Receiver stopped.");

bool isPresentationAction(Action action) {
    return action == Action::keynoteStart || action == Action::keynotePresentation || isKeynoteStop(action);
}

QString mappingName(const Mapping& mapping) {
    return mapping.displayName ? *mapping.displayName : displayTitle(mapping.action);
}

} // namespace

void VarnelModel::dispatch(const QList<OSCMessage>& messages) {
    int missingSlides = 0;
    int unmapped = 0;
    int queueFullSkips = 0;
    const auto skippedForAFullQueue = [&](const QUuid& cueID) {
        if (!actionQueueIsFull())
            return false;
        updateCue(cueID, CueActivity::Status::skipped, queueFull);
        ++queueFullSkips;
        return true;
    };

    for (const auto& message : messages) {
        const auto* sequence = sequenceTable().find(message.address);
        const auto* visual = sequence ? nullptr : visualTable().find(message.address);
        const auto* local = sequence || visual ? nullptr : localTable().find(message.address);
        const auto* mapping = sequence || visual || local ? nullptr : table().find(message.address);

        std::optional<QString> name;
        if (sequence)
            name = sequence->name;
        else if (visual)
            name = visual->name;
        else if (local)
            name = local->name();
        else if (mapping)
            name = mappingName(*mapping);
        const QUuid cueID = receiveCue(message.address, name);

        if (sequence) {
            if (!sequence->enabled) {
                updateCue(cueID, CueActivity::Status::disabled);
                continue;
            }
            // Copied: starting may change the tables' neighbours, never this entry, but the copy keeps that moot.
            startSequence(SequenceMapping(*sequence), message.singleInteger, true, cueID);
            continue;
        }

        if (visual) {
            if (!visual->enabled) {
                updateCue(cueID, CueActivity::Status::disabled);
                record(QStringLiteral("Mapping disabled · ") + visual->name, cueID);
                continue;
            }
            if (skippedForAFullQueue(cueID))
                continue;
            m_jobs.push_back(Job{.work = Work::visual(*visual),
                                 .label = visual->name,
                                 .fromOSC = true,
                                 .returnToZEDI = false,
                                 .timing = {},
                                 .standardMapping = {},
                                 .cueID = cueID,
                                 .sequence = {}});
            runNext();
            continue;
        }

        if (local) {
            if (!local->enabled()) {
                updateCue(cueID, CueActivity::Status::disabled);
                record(QStringLiteral("Mapping disabled · ") + message.address);
                continue;
            }
            if (!local->isApproved()) {
                updateCue(cueID, CueActivity::Status::approval);
                record(QStringLiteral("Mapping awaiting approval · ") + message.address);
                continue;
            }
            enqueueLocal(LocalAction(*local), false, cueID, std::nullopt);
            continue;
        }

        if (!mapping) {
            // An entry the stored show holds but that was not loaded at the start: the cue says why.
            if (const auto notLoaded = m_store.notLoadedAt(message.address)) {
                const QString detail = SettingsStore::partTitle(notLoaded->part) +
                                       QStringLiteral(" not loaded \u00B7 ") + notLoaded->reason;
                updateCue(cueID, CueActivity::Status::blocked, detail);
                record(message.address + QStringLiteral(" \u00B7 ") + detail, cueID);
                continue;
            }
            updateCue(cueID, CueActivity::Status::unknown);
            ++unmapped;
            continue;
        }

        if (!mapping->enabled()) {
            updateCue(cueID, CueActivity::Status::disabled);
            record(QStringLiteral("Mapping disabled · ") + message.address);
            continue;
        }
        const bool returnToZEDI = isKeynoteStop(mapping->action) && settings().returnToZEDIAfterPresentation();
        const auto request = mapping->request(message.singleInteger, returnToZEDI);
        if (!request) {
            updateCue(cueID, CueActivity::Status::failed,
                      QStringLiteral("Supply a positive OSC integer slide number."));
            ++missingSlides;
            continue;
        }
        const QString label = message.address + arrow + *name;
        if (const auto* spotify = std::get_if<SpotifyRequest>(&*request)) {
            submitSpotify(*mapping, *spotify, label, true, cueID);
            continue;
        }
        if (skippedForAFullQueue(cueID))
            continue;
        std::shared_ptr<TransitionTiming> timing;
        if (returnToZEDI) {
            timing = std::make_shared<TransitionTiming>();
            timing->mark(QStringLiteral("OSC Stop cue queued"));
        }
        if (ignoreDuplicatePresentation(*mapping, label)) {
            updateCue(cueID, CueActivity::Status::skipped, QStringLiteral("Coalesced duplicate presentation cue."));
            continue;
        }
        m_jobs.push_back(Job{.work = Work::builtIn(*request, mapping->action),
                             .label = label,
                             .fromOSC = true,
                             .returnToZEDI = returnToZEDI,
                             .timing = std::move(timing),
                             .standardMapping = *mapping,
                             .cueID = cueID,
                             .sequence = {}});
        runNext();
    }

    if (missingSlides > 0)
        record(QStringLiteral("Skipped %1 Impress jump cues. Supply one positive OSC int32 slide number.")
                   .arg(missingSlides));
    if (unmapped > 0)
        record(messages.size() == 1 ? QStringLiteral("Unknown OSC address · ") + messages.front().address
                                    : QStringLiteral("%1 unmapped OSC messages in bundle.").arg(unmapped));
    if (queueFullSkips > 0)
        record(QStringLiteral("Action queue full. Skipped %1 OSC cues.").arg(queueFullSkips));
}

bool VarnelModel::ignoreDuplicatePresentation(const Mapping& mapping, const QString& label) {
    if (mapping.action == Action::keynotePresentation)
        return false;
    // The newest waiting presentation job that still stands for its mapping; OSC jobs whose mapping has since
    // changed are passed over.
    std::optional<Action> reference;
    for (auto job = m_jobs.rbegin(); job != m_jobs.rend(); ++job) {
        const auto action = job->work.action();
        if (!action || !isPresentationAction(*action))
            continue;
        if (job->fromOSC) {
            if (!job->standardMapping)
                continue;
            const auto* current = table().find(job->standardMapping->address);
            if (!current || !(*current == *job->standardMapping))
                continue;
        }
        reference = action;
        break;
    }
    if (!reference)
        reference = m_currentPresentationAction;
    if (!reference || *reference != mapping.action)
        return false;
    record(QStringLiteral("Display handoff · Coalesced duplicate request · ") + label);
    return true;
}

void VarnelModel::discardOSCJobs() {
    for (auto& [id, running] : m_sequencesRunning)
        if (running.fromOSC)
            running.task.cancel();

    std::deque<Job> kept;
    std::size_t removed = 0;
    // Moved out first: a finish callback may queue work of its own.
    auto waiting = std::exchange(m_jobs, {});
    for (auto& job : waiting) {
        if (!job.fromOSC) {
            kept.push_back(std::move(job));
            continue;
        }
        ++removed;
        if (job.sequence)
            job.sequence->finish(receiverStopped);
        updateCue(job.cueID, CueActivity::Status::skipped, receiverStopped);
    }
    for (auto& job : m_jobs)
        kept.push_back(std::move(job));
    m_jobs = std::move(kept);

    auto& controller = spotify();
    if (controller.pending() && controller.pending()->fromOSC) {
        auto cue = controller.takePending();
        if (cue && cue->completed)
            cue->completed(QStringLiteral("Discarded because the receiver stopped"));
    }

    std::deque<LocalJob> tests;
    auto scripts = std::exchange(m_localJobs, {});
    for (auto& job : scripts) {
        if (job.test) {
            tests.push_back(std::move(job));
            continue;
        }
        if (job.sequence)
            job.sequence->finish(receiverStopped);
        updateCue(job.cueID, CueActivity::Status::skipped, receiverStopped);
    }
    for (auto& job : m_localJobs)
        tests.push_back(std::move(job));
    m_localJobs = std::move(tests);

    if (removed > 0)
        record(QStringLiteral("Discarded %1 queued OSC actions.").arg(removed));
}
