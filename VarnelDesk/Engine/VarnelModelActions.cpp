#include "Engine/VarnelModel.hpp"

#include "Runtime/TaskHandle.hpp"

#include <QPointer>

// The action queue: standard mappings and guided actions, one job at a time, for OSC cues, sequence steps and manual
// tests; and the Keynote Stop paths its Stop jobs take.

namespace {

const QString mappingChanged = QStringLiteral("Mapping changed or receiver stopped.");
const QString busySentence = QStringLiteral("Quorvel is busy. Try again in a moment.");
const QString unverifiedReturn = QStringLiteral("Presentation stopped. Quorvel could not verify the "
                                                "requested return to ZEDI.");

bool isPresentationAction(Action action) {
    return action == Action::keynoteStart || action == Action::keynotePresentation || isKeynoteStop(action);
}

void mark(const std::shared_ptr<TransitionTiming>& timing, const QString& label) {
    if (timing)
        timing->mark(label);
}

QString mappingTitle(const Mapping& mapping) {
    if (mapping.displayName && !mapping.displayName->isEmpty())
        return *mapping.displayName;
    return displayTitle(mapping.action);
}

} // namespace

std::optional<Action> VarnelModel::Work::action() const {
    if (const auto* work = builtInWork())
        return work->action;
    return std::nullopt;
}

CueActivity::Status classifyActionResult(const std::optional<QString>& result) {
    if (!result)
        return CueActivity::Status::completed;
    for (const auto* marker : {"Presentation stopped", "Keynote stopped", "ZEDI returned", "ZEDI was verified"})
        if (result->contains(QLatin1String(marker)))
            return CueActivity::Status::incomplete;
    return CueActivity::Status::failed;
}

bool VarnelModel::isStillMapped(const Job& job) const {
    if (m_listener != Listener::listening)
        return false;
    if (const auto* action = job.work.visualAction()) {
        const auto* current = visualTable().find(action->address);
        return current && *current == *action;
    }
    if (!job.standardMapping)
        return false;
    const auto* current = table().find(job.standardMapping->address);
    return current && *current == *job.standardMapping;
}

void VarnelModel::runNext() {
    for (;;) {
        if (m_quitting || m_actionBusy || m_jobs.empty())
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();

        if (job.sequence && !job.sequence->valid()) {
            job.sequence->finish(mappingChanged);
            continue;
        }
        if (job.fromOSC && !job.sequence && !isStillMapped(job)) {
            updateCue(job.cueID, CueActivity::Status::skipped, mappingChanged);
            record(QStringLiteral("Skipped queued cue because its mapping changed or "
                                  "the receiver stopped · ") +
                   job.label);
            continue;
        }

        setActionBusy(true);
        const auto action = job.work.action();
        m_currentPresentationAction = action && isPresentationAction(*action) ? action : std::nullopt;
        updateCue(job.cueID, CueActivity::Status::running);
        record(QStringLiteral("Running ") + job.label + QLatin1Char('.'),
               job.sequence ? job.sequence->cueID : job.cueID);
        mark(job.timing, QStringLiteral("Impress Stop dequeued"));

        // The mask may be shown only if nothing renewed the generation between this dequeue and the job's start.
        const auto generation = m_transitionMaskGeneration;
        TaskHandle::start(
            [self = QPointer<VarnelModel>(this), job = std::move(job), generation](CancellationToken) -> QCoro::Task<> {
                if (!self)
                    co_return;
                const bool maskPermitted = self->m_transitionMaskGeneration == generation;
                auto result = co_await self->execute(job, maskPermitted);
                if (!self)
                    co_return;
                const auto status = classifyActionResult(result);
                const auto lineCue = job.sequence ? std::optional(job.sequence->cueID) : job.cueID;
                self->updateCue(job.cueID, status, result);
                self->record(result ? job.label + QStringLiteral(" failed · ") + *result
                                    : QStringLiteral("Completed ") + job.label + QLatin1Char('.'),
                             lineCue);
                const auto action = job.work.action();
                if (!result && action && isKeynoteStop(*action)) {
                    // The session closes only after a Stop that fully succeeded.
                    auto session = self->m_collaborators.presentation;
                    co_await session->finish(QStringLiteral("Stop completed"), self->logFunction());
                    if (!self)
                        co_return;
                }
                if (job.timing)
                    for (const auto& line : job.timing->lines())
                        self->record(line);
                if (job.sequence)
                    job.sequence->finish(result);
                self->m_currentPresentationAction.reset();
                self->setActionBusy(false);
                self->runNext();
            });
        return;
    }
}

QCoro::Task<std::optional<QString>> VarnelModel::execute(const Job& job, bool maskPermitted) {
    auto log = logFunction();
    if (const auto* action = job.work.visualAction()) {
        auto run = m_collaborators.runVisualAction;
        co_return co_await run(*action);
    }
    const auto& work = *job.work.builtInWork();
    // The presentation actions' requests are always the presenter's: they drive the session and the handoff.
    const auto* presentation = std::get_if<PresenterRequest>(&work.request);
    switch (work.action) {
    case Action::keynoteStart:
    case Action::keynotePresentation:
        if (presentation) {
            const bool captureOutput =
                settings().returnToZEDIAfterPresentation() && settings().restoreZEDIExternalOutput();
            auto session = m_collaborators.presentation;
            co_return co_await session->start(m_collaborators.presentationDriver(*presentation, false), captureOutput,
                                              work.action == Action::keynotePresentation, log);
        }
        break;
    case Action::keynoteStop:
    case Action::keynoteStopCompatibility:
        if (presentation)
            co_return co_await stopKeynote(*presentation, work.action, job.returnToZEDI, maskPermitted, job.timing,
                                           log);
        break;
    default:
        break;
    }
    auto run = m_collaborators.runBuiltIn;
    co_return co_await run(work.request);
}

QCoro::Task<std::optional<QString>> VarnelModel::stopKeynote(PresenterRequest stop, Action action, bool returnToZEDI,
                                                             bool maskPermitted,
                                                             std::shared_ptr<TransitionTiming> timing,
                                                             LogFunction log) {
    if (!returnToZEDI) {
        auto run = m_collaborators.runBuiltIn;
        co_return co_await run(stop);
    }
    if (!settings().restoreZEDIExternalOutput())
        co_return co_await stopFirst(std::move(stop), false, false, std::move(timing), std::move(log));
    if (action == Action::keynoteStopCompatibility)
        co_return co_await stopFirst(std::move(stop), true, true, std::move(timing), std::move(log));

    QPointer<VarnelModel> self(this);
    const DisplayHandoff::Configuration configuration{
        .settleMilliseconds = 0,
        .maskPhase = maskPermitted && settings().maskZEDIDisplayTransition() ? TransitionMaskPhase::activation
                                                                             : TransitionMaskPhase::off,
        .maskLifetime = TransitionMaskLifetime::ms850,
    };
    auto handoff = m_collaborators.preferredHandoff;
    auto mask = m_collaborators.transitionMask;
    const auto result = co_await handoff(m_collaborators.presentationDriver(stop, true), *mask, configuration, log);
    if (result.isCompleted())
        co_return std::nullopt;
    if (result.isFailed())
        co_return result.text;
    if (!self)
        co_return result.text;
    log(QStringLiteral("Return to ZEDI · Using Stop-first compatibility · ") + result.text);
    co_return co_await stopFirst(std::move(stop), true, true, std::move(timing), std::move(log));
}

// The Stop command, then the return to ZEDI; with `displayTest`, output restoration is included exactly when an
// external display is attached, and the display is observed meanwhile.
QCoro::Task<std::optional<QString>> VarnelModel::stopFirst(PresenterRequest stop, bool includeOutput, bool displayTest,
                                                           std::shared_ptr<TransitionTiming> timing, LogFunction log) {
    QPointer<VarnelModel> self(this);
    const auto collaborators = m_collaborators;
    const auto driver = collaborators.presentationDriver(stop, false);

    TaskHandle observer;
    if (displayTest) {
        includeOutput = co_await collaborators.hasExternalDisplay();
        if (!self)
            co_return unverifiedReturn;
        if (includeOutput && timing)
            observer =
                TaskHandle::start([observe = collaborators.observeDisplay, timing](
                                      CancellationToken token) -> QCoro::Task<> { co_await observe(timing, token); });
    }

    const auto& owner = collaborators.presentation->owner();
    const bool keynoteGone = owner && *owner == driver.bundleIdentifier && driver.isRunning && !driver.isRunning();
    if (keynoteGone) {
        mark(timing, QStringLiteral("Impress process absent · restoring ZEDI "
                                    "without relaunching Impress"));
    } else {
        mark(timing, QStringLiteral("Dispatching Impress Stop"));
        const auto failure = co_await collaborators.runBuiltIn(stop);
        if (failure) {
            mark(timing, QStringLiteral("Impress Stop failed"));
            observer.cancel();
            co_return failure;
        }
        mark(timing, QStringLiteral("Impress Stop returned successfully"));
    }

    const bool verified = co_await collaborators.restoreZEDI(includeOutput, timing, log);
    if (observer.isValid()) {
        observer.cancel();
        co_await observer.finished();
    }
    co_return verified ? std::nullopt : std::optional(unverifiedReturn);
}

VarnelModel::TestSubmission VarnelModel::test(const Mapping& mapping, std::optional<qint32> slide, bool returnToZEDI) {
    const auto label = QStringLiteral("Test · ") + mappingTitle(mapping);
    if (m_quitting)
        return {.label = label, .refusal = busySentence};
    const bool waitForExit = returnToZEDI && isKeynoteStop(mapping.action);
    const auto request = mapping.request(slide, waitForExit);
    if (!request) {
        const QString sentence = mapping.action == Action::keynoteGoto
                                     ? QStringLiteral("Test requires a positive slide number.")
                                     : QStringLiteral("Test requires a valid shortcut name or identifier.");
        record(sentence);
        return {.label = label, .refusal = sentence};
    }
    if (const auto* spotify = std::get_if<SpotifyRequest>(&*request)) {
        submitSpotify(mapping, *spotify, label, false, std::nullopt);
        return {.label = label};
    }
    if (actionQueueIsFull()) {
        const QString sentence = QStringLiteral("Action queue full. Test skipped.");
        record(sentence);
        return {.label = label, .refusal = sentence};
    }
    std::shared_ptr<TransitionTiming> timing;
    if (waitForExit) {
        timing = std::make_shared<TransitionTiming>();
        timing->mark(QStringLiteral("Manual Stop test queued"));
    }
    m_jobs.push_front(Job{.work = Work::builtIn(*request, mapping.action),
                          .label = label,
                          .fromOSC = false,
                          .returnToZEDI = waitForExit,
                          .timing = std::move(timing),
                          .standardMapping = std::nullopt,
                          .cueID = std::nullopt,
                          .sequence = std::nullopt});
    runNext();
    return {.label = label};
}

VarnelModel::TestSubmission VarnelModel::testVisualAction(const VisualAction& action) {
    action.validate();
    if (m_quitting || actionQueueIsFull())
        throw InvalidSettings(busySentence);
    const auto label = QStringLiteral("Test · ") + action.name;
    m_jobs.push_front(Job{.work = Work::visual(action),
                          .label = label,
                          .fromOSC = false,
                          .returnToZEDI = false,
                          .timing = nullptr,
                          .standardMapping = std::nullopt,
                          .cueID = std::nullopt,
                          .sequence = std::nullopt});
    runNext();
    return {.label = label};
}
