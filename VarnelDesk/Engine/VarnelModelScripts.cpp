#include "Engine/VarnelModel.hpp"

#include <QPointer>

// The script queue: approved local scripts, one at a time, for script cues, sequence steps and manual tests.

namespace {

const QString approvalRequired = QStringLiteral("Script approval required.");
const QString queueFull = QStringLiteral("Local action queue full.");
const QString changedBeforeExecution = QStringLiteral("Mapping changed before execution.");
const QString executionCancelled = QStringLiteral("Local execution cancelled.");
const QString busySentence = QStringLiteral("Quorvel is busy. Try again in a moment.");

QString labelOf(const VarnelModel::LocalJob& job) {
    if (job.test)
        return QStringLiteral("Test · ") + job.action.name();
    return job.action.address() + QStringLiteral(" → ") + job.action.name();
}

std::optional<QUuid> lineCueOf(const VarnelModel::LocalJob& job) {
    return job.sequence ? std::optional(job.sequence->cueID) : job.cueID;
}

} // namespace

std::optional<QString> VarnelModel::enqueueLocal(const LocalAction& action, bool test, std::optional<QUuid> cueID,
                                                 std::optional<SequenceWork> sequence) {
    const bool plainCue = !test && !sequence;
    if (m_quitting || !action.isApproved() || (plainCue && !action.enabled())) {
        if (sequence)
            sequence->finish(approvalRequired);
        return m_quitting ? busySentence : approvalRequired;
    }
    if (m_localJobs.size() >= localQueueLimit) {
        if (sequence)
            sequence->finish(queueFull);
        updateCue(cueID, CueActivity::Status::skipped, queueFull);
        const QString line = QStringLiteral("Local action queue full · ") + action.name();
        record(line);
        return line;
    }
    LocalJob job{.action = action, .test = test, .cueID = cueID, .sequence = std::move(sequence)};
    // A test waits for the running script at most; the newest test goes first.
    if (test)
        m_localJobs.push_front(std::move(job));
    else
        m_localJobs.push_back(std::move(job));
    runNextLocal();
    return std::nullopt;
}

VarnelModel::TestSubmission VarnelModel::testLocalAction(const LocalAction& action) {
    return {.label = QStringLiteral("Test · ") + action.name(),
            .refusal = enqueueLocal(action, true, std::nullopt, std::nullopt)};
}

void VarnelModel::runNextLocal() {
    if (m_quitting || m_localWorker.isValid())
        return;
    while (!m_localJobs.empty()) {
        LocalJob job = std::move(m_localJobs.front());
        m_localJobs.pop_front();

        bool runs = true;
        if (job.sequence) {
            runs = job.sequence->valid();
        } else if (!job.test) {
            const auto* current = localTable().find(job.action.address());
            runs = current && *current == job.action;
        }
        if (!runs) {
            if (job.sequence)
                job.sequence->finish(changedBeforeExecution);
            updateCue(job.cueID, CueActivity::Status::skipped, changedBeforeExecution);
            continue;
        }

        updateCue(job.cueID, CueActivity::Status::running);
        setLocalBusy(true);
        record(QStringLiteral("Running ") + labelOf(job) + QLatin1Char('.'), lineCueOf(job));
        // Checked and stored with no suspension in between: one worker at a time.
        m_localWorker = TaskHandle::start(
            [self = QPointer<VarnelModel>(this), job = std::move(job)](CancellationToken token) -> QCoro::Task<> {
                if (self)
                    co_await self->runLocalJob(job, std::move(token));
            });
        return;
    }
}

QCoro::Task<> VarnelModel::runLocalJob(LocalJob job, CancellationToken token) {
    QPointer<VarnelModel> self(this);
    auto run = m_collaborators.runLocalScript;
    if (!run)
        run = [](LocalAction action, std::chrono::milliseconds timeout, CancellationToken cancellation) {
            return LocalScriptRunner::run(std::move(action), timeout, std::move(cancellation));
        };
    const auto result = co_await run(job.action, scriptTimeout, std::move(token));
    if (!self)
        co_return;

    const auto label = labelOf(job);
    const auto lineCue = lineCueOf(job);
    record(result.failure ? label + QStringLiteral(" failed · ") + *result.failure
                          : QStringLiteral("Completed ") + label + QLatin1Char('.'),
           lineCue);
    if (result.failure)
        updateCue(job.cueID, CueActivity::Status::failed, result.failure);
    else
        updateCue(job.cueID, CueActivity::Status::completed, result.output);
    if (!result.output.isEmpty())
        record(label + QStringLiteral(" · ") + result.output, lineCue);
    if (job.sequence)
        job.sequence->finish(result.failure);

    setLocalBusy(false);
    m_localWorker = {};
    runNextLocal();
}

void VarnelModel::cancelLocalExecution() {
    // Moved out first: a finish callback may queue work of its own.
    auto waiting = std::exchange(m_localJobs, {});
    for (auto& job : waiting)
        if (job.sequence)
            job.sequence->finish(executionCancelled);
    m_localJobs.clear();
    // The worker ends through the runner's "Cancelled." and clears itself.
    m_localWorker.cancel();
}
