#include "Engine/VarnelModel.hpp"

#include "Executors/SpotifyFadeController.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Applications.hpp"
#include "Platform/Permissions/ProductPermissions.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Sleep.hpp"
#include "Platform/SyntheticKeyboard.hpp"
#include "Runtime/Completion.hpp"
#include "VarnelCore/Text.hpp"

#include <algorithm>
#include <limits>

#include <QPointer>

// The sequence runner: each sequence checked whole before anything runs, then its steps one after another through
// the queue that runs that kind of work everywhere else.

namespace {

using Status = CueActivity::Status;

const QString refused = QStringLiteral("This sequence is already running or the sequence limit was reached.");
const QString changedOrStopped = QStringLiteral("Mapping changed or receiver stopped.");
const QString mayHaveCompleted = QStringLiteral("An external action already started may have completed.");
const QString waitCancelled = QStringLiteral("Wait cancelled.");
const QString parametersIncomplete = QStringLiteral("Action parameters are incomplete.");
const QString actionQueueFull = QStringLiteral("Action queue full.");

// The Spotify controller's answers end a step as cancelled, or incomplete, rather than failed.
Status stepStatusFor(const QString& text) {
    if (text.startsWith(QLatin1String("Superseded")) || text == QLatin1String("Already running") ||
        SpotifyFadeController::isQuitting(text))
        return Status::cancelled;
    return SpotifyFadeController::isWithoutFade(text) ? Status::incomplete : Status::failed;
}

std::optional<QString> preflightGuided(const VisualAction& action) {
    if (!action.bundleID.isEmpty() && !platform().applications().applicationLocation(action.bundleID))
        return QStringLiteral("The application for ") + action.name + QStringLiteral(" is unavailable.");
    if (std::holds_alternative<VisualAction::Keyboard>(action.operation)) {
        if (platform().syntheticKeyboard().unavailableReason())
            return QStringLiteral("Keyboard automation approval required.");
    } else if (std::holds_alternative<VisualAction::Menu>(action.operation)) {
        if (!platform().accessibility().isEnabled())
            return QStringLiteral("Accessibility approval required.");
    }
    return std::nullopt;
}

} // namespace

QUuid VarnelModel::testSequence(const SequenceMapping& sequence, std::optional<qint32> slide) {
    const auto cueID = receiveCue(sequence.address, sequence.name);
    startSequence(sequence, slide, false, cueID);
    return cueID;
}

void VarnelModel::startSequence(const SequenceMapping& sequence, std::optional<qint32> slide, bool fromOSC,
                                QUuid cueID) {
    if (m_quitting || m_sequencesRunning.contains(sequence.id) || m_sequencesRunning.size() >= sequenceLimit) {
        updateCue(cueID, Status::skipped, refused);
        return;
    }
    for (auto& cue : m_cues) {
        if (cue.id != cueID)
            continue;
        cue.steps.clear();
        for (const auto& step : sequence.steps)
            cue.steps.append({.id = step.id(), .title = step.title(), .status = Status::received, .detail = {}});
        emit cuesChanged();
        break;
    }

    try {
        sequence.validate();
    } catch (const InvalidSettings& error) {
        finishSequenceSteps(cueID, 0, Status::skipped);
        updateCue(cueID, Status::blocked, error.message());
        return;
    }
    // Nothing has run yet: one failing check anywhere blocks the whole sequence.
    for (qsizetype index = 0; index < sequence.steps.size(); ++index) {
        if (const auto reason = preflight(sequence.steps[index], slide)) {
            finishSequenceSteps(cueID, 0, Status::skipped);
            setSequenceStep(cueID, index, Status::blocked, reason);
            updateCue(cueID, Status::blocked, reason);
            return;
        }
    }

    updateCue(cueID, Status::running);

    const QPointer<VarnelModel> model(this);
    const auto id = sequence.id;
    std::function<bool()> valid = [model, id, fromOSC] {
        if (!model || model->m_quitting)
            return false;
        const auto entry = model->m_sequencesRunning.find(id);
        if (entry == model->m_sequencesRunning.end() || entry->second.task.isCancelled())
            return false;
        if (!fromOSC)
            return true;
        if (model->m_listener != Listener::listening)
            return false;
        const auto* current = model->sequenceTable().find(entry->second.sequence.address);
        return current && *current == entry->second.sequence;
    };
    // The task starts on a later turn, so the entry below exists before the run's first check. A wait that comes
    // first counts from now.
    const Instant accepted = platform().clock().now();
    auto task = TaskHandle::start(
        [model, sequence, slide, fromOSC, cueID, valid, accepted](CancellationToken token) -> QCoro::Task<> {
            if (!model)
                co_return;
            co_await model->runSequence(sequence, slide, fromOSC, cueID, valid, std::move(token), accepted);
            if (model)
                model->m_sequencesRunning.erase(sequence.id);
        });
    m_sequencesRunning.emplace(id, RunningSequence{.sequence = sequence, .task = std::move(task), .fromOSC = fromOSC});
}

QCoro::Task<> VarnelModel::runSequence(SequenceMapping sequence, std::optional<qint32> slide, bool fromOSC, QUuid cueID,
                                       std::function<bool()> valid, CancellationToken token, Instant accepted) {
    QPointer<VarnelModel> self(this);
    const auto count = sequence.steps.size();
    Instant previousEnd = accepted;
    for (qsizetype index = 0; index < count; ++index) {
        if (!valid()) {
            finishSequenceSteps(cueID, index, Status::cancelled);
            updateCue(cueID, Status::cancelled, changedOrStopped);
            co_return;
        }
        setSequenceStep(cueID, index, Status::running);
        const auto end =
            co_await performSequenceStep(sequence.steps[index], slide, fromOSC, cueID, valid, token, previousEnd);
        if (!self)
            co_return;
        const auto& result = end.text;
        previousEnd = end.at;
        // Whatever the step answered, a run that is no longer wanted ends as cancelled.
        if (!valid()) {
            setSequenceStep(cueID, index, Status::cancelled, mayHaveCompleted);
            finishSequenceSteps(cueID, index + 1, Status::skipped);
            updateCue(cueID, Status::cancelled, changedOrStopped);
            co_return;
        }
        if (result) {
            const auto status = stepStatusFor(*result);
            setSequenceStep(cueID, index, status, result);
            finishSequenceSteps(cueID, index + 1, Status::skipped);
            updateCue(cueID, status, result);
            co_return;
        }
        setSequenceStep(cueID, index, Status::completed);
    }
    updateCue(cueID, Status::completed);
}

QCoro::Task<VarnelModel::StepEnd> VarnelModel::performSequenceStep(SequenceStep step, std::optional<qint32> slide,
                                                                   bool fromOSC, QUuid cueID,
                                                                   std::function<bool()> valid, CancellationToken token,
                                                                   Instant after) {
    Clock& clock = platform().clock();
    if (const auto* wait = step.wait()) {
        // Counted from the end of the step before, not from this later turn: the gap between the two steps around it
        // is the wait asked for and the next step's own start.
        const Instant until = after + std::chrono::milliseconds(wait->tenths * 100);
        if (co_await sleepUntil(until, token) == SleepResult::cancelled)
            co_return StepEnd{waitCancelled, clock.now()};
        co_return StepEnd{std::nullopt, until};
    }

    // Whichever queue takes the work answers it once; the answer resumes this step on a later turn, and notes when
    // it came.
    Completion<StepEnd> done;
    SequenceWork work{.cueID = cueID, .valid = valid, .finish = [done](std::optional<QString> text) {
                          done.complete(StepEnd{std::move(text), platform().clock().now()});
                      }};

    if (const auto* action = step.visual()) {
        enqueueSequenceJob(Job{.work = Work::visual(*action),
                               .label = step.title(),
                               .fromOSC = fromOSC,
                               .returnToZEDI = false,
                               .timing = nullptr,
                               .standardMapping = std::nullopt,
                               .cueID = std::nullopt,
                               .sequence = std::nullopt},
                           work);
    } else if (const auto* script = step.script()) {
        // A hand-started run's scripts go to the front of the script queue, as tests.
        enqueueLocal(*script, !fromOSC, std::nullopt, work);
    } else if (const auto* mapping = step.standard()) {
        const bool waitForKeynoteExit = isKeynoteStop(mapping->action) && settings().returnToZEDIAfterPresentation();
        const auto request = mapping->request(slide, waitForKeynoteExit);
        if (!request)
            co_return StepEnd{parametersIncomplete, clock.now()};
        if (const auto* spotifyRequest = std::get_if<SpotifyRequest>(&*request)) {
            const int tenths =
                int(std::clamp<qint64>(mapping->spotifyFadeTenths(), 0, std::numeric_limits<int>::max()));
            spotify().submit(*spotifyRequest, tenths, fromOSC, valid, work.finish);
        } else {
            enqueueSequenceJob(Job{.work = Work::builtIn(*request, mapping->action),
                                   .label = step.title(),
                                   .fromOSC = fromOSC,
                                   .returnToZEDI = waitForKeynoteExit,
                                   .timing = waitForKeynoteExit ? std::make_shared<TransitionTiming>() : nullptr,
                                   .standardMapping = std::nullopt,
                                   .cueID = std::nullopt,
                                   .sequence = std::nullopt},
                               work);
        }
    }
    co_return co_await done;
}

void VarnelModel::enqueueSequenceJob(Job job, const SequenceWork& work) {
    if (m_quitting || actionQueueIsFull()) {
        work.finish(actionQueueFull);
        return;
    }
    job.sequence = work;
    m_jobs.push_back(std::move(job));
    runNext();
}

std::optional<QString> VarnelModel::preflight(const SequenceStep& step, std::optional<qint32> slide) const {
    if (const auto* action = step.visual())
        return preflightGuided(*action);
    if (const auto* script = step.script()) {
        if (!script->isApproved())
            return QStringLiteral("Approve ") + script->name() +
                   QStringLiteral(" in the editor before running "
                                  "this sequence.");
        return std::nullopt;
    }
    const auto* mapping = step.standard();
    if (!mapping)
        return std::nullopt;
    if (!mapping->request(slide, false))
        return QStringLiteral("Supply a positive slide number.");
    if (mapping->action == Action::shortcut)
        return std::nullopt;
    const bool forSpotify = isSpotify(mapping->action);
    const auto& permissions = m_collaborators.permissions ? *m_collaborators.permissions : ProductPermissions::shared();
    const auto status = permissions.statuses().find(forSpotify ? ProductPermissions::Target::spotify
                                                               : ProductPermissions::Target::keynote);
    if (status != permissions.statuses().end() && status->second.isProblem())
        return forSpotify ? QStringLiteral("Automation approval required for Spotify.")
                          : QStringLiteral("Automation approval required for Impress.");
    return std::nullopt;
}

void VarnelModel::setSequenceStep(const QUuid& cueID, qsizetype index, CueActivity::Status status,
                                  std::optional<QString> detail) {
    for (auto& cue : m_cues) {
        if (cue.id != cueID)
            continue;
        if (index < 0 || index >= cue.steps.size())
            return;
        auto& result = cue.steps[index];
        result.status = status;
        result.detail =
            detail ? std::optional(Text::prefixCharacters(*detail, CueActivityLimits::textCharacters)) : std::nullopt;
        emit cuesChanged();
        return;
    }
}

void VarnelModel::finishSequenceSteps(const QUuid& cueID, qsizetype from, CueActivity::Status status) {
    for (auto& cue : m_cues) {
        if (cue.id != cueID)
            continue;
        for (qsizetype index = std::max<qsizetype>(from, 0); index < cue.steps.size(); ++index)
            cue.steps[index].status = status;
        emit cuesChanged();
        return;
    }
}
