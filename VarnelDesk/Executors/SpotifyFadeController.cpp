/*
 * Runs Spotify cues one after another and fades the application volume around starting, playing
 * and pausing. submit() keeps one waiting cue, a newer one replacing an older, and starts a worker
 * whose drain() loop executes cues until the slot is empty. Between its steps a running cue calls
 * checkForNewCue(), which throws when a valid cue waits; the fade state then stays for the next
 * cue to continue from. That state is the baseline, the volume to return to, plus a copy in the
 * key-value store that can outlive the program.
 */
#include "Executors/SpotifyFadeController.hpp"

#include "Executors/SpotifyRamp.hpp"
#include "Platform/Clock.hpp"
#include "Platform/KeyValueStore.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Sleep.hpp"

#include <algorithm>
#include <exception>

namespace {

const QString supersededText = QStringLiteral("Superseded by a newer Spotify cue");
const QString alreadyRunningText = QStringLiteral("Already running");
const QString skippedText = QStringLiteral("Skipped queued cue because its mapping changed or the receiver stopped");
const QString recoveryFailedText = QStringLiteral(" Volume recovery failed: ");
const QString notRestoredText = QStringLiteral("Spotify could not restore its intended application volume.");
const QString noPlaybackText = QStringLiteral("Spotify did not start playback.");
const QString noPauseText = QStringLiteral("Spotify did not pause.");
// The cue did what it was for, without the fade it asked for: never reported as a fade that happened.
const QString withoutFadeText = QStringLiteral(" without the fade: it ignores volume changes from other programs.");

using Kind = SpotifyRequest::Kind;

// Each text ends in withoutFadeText, which isWithoutFade() looks for; a text with another ending
// would no longer be recognised.
QString withoutFade(Kind kind) {
    switch (kind) {
    case Kind::pause:
        return QStringLiteral("Spotify paused") + withoutFadeText;
    case Kind::track:
        return QStringLiteral("Spotify started the track") + withoutFadeText;
    case Kind::playlist:
        return QStringLiteral("Spotify started the playlist") + withoutFadeText;
    case Kind::play:
        break;
    }
    return QStringLiteral("Spotify played") + withoutFadeText;
}

// A track or playlist: the request's own content starts instead of a plain play or pause.
bool startsContent(const SpotifyRequest& request) {
    return request.kind == Kind::track || request.kind == Kind::playlist;
}

// Thrown at a step when a newer valid cue waits; it ends the running cue as superseded.
struct Preempted : std::exception {
    const char* what() const noexcept override { return "Superseded by a newer Spotify cue"; }
};

// Thrown at a step once the controller has been destroyed. Every step passes it on as it does a pre-emption; the
// worker then ends without a word.
struct Closed : Preempted {
    const char* what() const noexcept override { return "The Spotify cue queue was closed"; }
};

// Rethrows to look at the type; Closed derives from Preempted and so counts too.
bool isPreempted(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Preempted&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString errorText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const InvalidSettings& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("The Spotify cue failed.");
    }
}

void complete(const SpotifyFadeController::Cue& cue, std::optional<QString> outcome) {
    if (cue.completed)
        cue.completed(std::move(outcome));
}

// A cue without a check of its own counts as valid.
bool isValid(const SpotifyFadeController::Cue& cue) {
    return !cue.stillValid || cue.stillValid();
}

// The origin and the callbacks are left out: the same request with the same fade length is the
// same work wherever it came from.
bool sameWork(const SpotifyFadeController::Cue& a, const SpotifyRequest& request, int tenths) {
    return a.request == request && a.tenths == tenths;
}

} // namespace

struct SpotifyFadeController::State {
    std::shared_ptr<SpotifyTransport> m_spotify;
    // Not owned. May be null, and then no recovery volume is carried over to the next run. The
    // functions of this state that use it call throwIfClosed() first, so it is not touched after
    // the controller has gone.
    KeyValueStore* m_defaults = nullptr;
    RequestRunner m_runRequest;
    std::optional<Cue> m_pending;
    // execute() and the steps below it hold references into this slot, so it must stay filled and
    // unmoved until the cue has ended. Submissions fill m_pending instead.
    std::optional<Cue> m_active;
    TaskHandle m_worker;
    // The process being faded and the volume to return to. It survives a pre-emption, so the next
    // cue aims at this level and not at a half-faded one.
    std::optional<Baseline> m_baseline;
    // Above 0 when set. It mirrors the value under recoveryKey, which serves a fade cut short by
    // the end of the program.
    std::optional<int> m_recoveryVolume;
    // Cancelled when the controller goes: sleeps end at once and the next step throws Closed.
    CancellationToken m_closed;
    // Cancelled when the program quits, or the controller goes: a wait for a launching Spotify ends.
    CancellationToken m_quitting;

    // The ways out of the worker; each refuses once the controller has gone.
    void throwIfClosed() const {
        if (m_closed.isCancelled())
            throw Closed();
    }
    SpotifyTransport& spotify() const {
        throwIfClosed();
        return *m_spotify;
    }
    // The cue's own work, addressed to the Spotify it runs against once it has one.
    QCoro::Task<> runRequest(const Cue& cue, std::optional<qint32> pid) const;

    QCoro::Task<> drain();
    // None when done as asked; otherwise a remark on what was left out, for its completion.
    QCoro::Task<std::optional<QString>> execute(const Cue& cue);
    QCoro::Task<std::optional<QString>> executeWithoutVolume(const Cue& cue, qint32 pid);
    QCoro::Task<> executeSpecific(const Cue& cue, qint32 pid);
    QCoro::Task<> executePlay(const Cue& cue, qint32 pid);
    QCoro::Task<> executePause(const Cue& cue, qint32 pid);
    QCoro::Task<> recover(Baseline baseline);
    void checkForNewCue();
    void dropInvalidPending();
    std::optional<Cue> takePending() { return std::exchange(m_pending, std::nullopt); }

    QCoro::Task<> ramp(int from, int to, int tenths, qint32 pid);
    QCoro::Task<> verifyVolume(int target, qint32 pid);
    QCoro::Task<> restoreVolume(int volume, qint32 pid);
    QCoro::Task<> waitForPlayback(bool playing, qint32 pid);

    void recordBaseline(qint32 pid, int volume);
    void clearFadeState();
};

bool SpotifyFadeController::isWithoutFade(const QString& completion) {
    return completion.endsWith(withoutFadeText);
}

bool SpotifyFadeController::isQuitting(const QString& completion) {
    // Tests the start and not the whole text, because drain() may append the error of a failed
    // recovery.
    return completion.startsWith(SpotifyTransport::quittingText);
}

SpotifyFadeController::SpotifyFadeController(std::shared_ptr<SpotifyTransport> spotify, KeyValueStore* defaults,
                                             RequestRunner runRequest)
    : m_state(std::make_shared<State>()) {
    m_state->m_spotify = std::move(spotify);
    m_state->m_defaults = defaults;
    m_state->m_runRequest = std::move(runRequest);
    // A missing value reads as 0 and is ignored like one out of range. Whether an accepted level
    // still applies is decided in execute(), once Spotify's volume can be read.
    const qint64 stored = defaults ? defaults->integer(recoveryKey).value_or(0) : 0;
    if (stored >= 1 && stored <= SpotifyRamp::maximumVolume)
        m_state->m_recoveryVolume = int(stored);
}

SpotifyFadeController::~SpotifyFadeController() {
    // The waiting cue is dropped without a completion. Closing ends the sleeps of a running cue
    // and makes its next step throw; the worker's own hold on the state keeps it alive until then.
    m_state->m_pending.reset();
    m_state->m_closed.cancel();
    m_state->m_quitting.cancel();
}

void SpotifyFadeController::cancelLaunchWaits() {
    m_state->m_quitting.cancel();
}

const TaskHandle& SpotifyFadeController::worker() const {
    return m_state->m_worker;
}

const std::optional<SpotifyFadeController::Cue>& SpotifyFadeController::pending() const {
    return m_state->m_pending;
}

std::optional<SpotifyFadeController::Cue> SpotifyFadeController::takePending() {
    return m_state->takePending();
}

bool SpotifyFadeController::isActive() const {
    return m_state->m_active.has_value();
}

const std::optional<SpotifyFadeController::Baseline>& SpotifyFadeController::baseline() const {
    return m_state->m_baseline;
}

std::optional<int> SpotifyFadeController::recoveryVolume() const {
    return m_state->m_recoveryVolume;
}

void SpotifyFadeController::submit(SpotifyRequest request, int tenths, bool fromOSC, std::function<bool()> stillValid,
                                   std::function<void(std::optional<QString>)> completed) {
    State& state = *m_state;
    Cue cue{std::move(request), tenths, fromOSC, std::move(stillValid), std::move(completed)};
    // A repeat of the running cue is answered at once, but only while nothing waits. With a pause
    // running and a play waiting, another pause must replace the play, or the older wish would
    // win.
    if (!state.m_pending && state.m_active && sameWork(*state.m_active, cue.request, cue.tenths)) {
        complete(cue, alreadyRunningText);
        return;
    }
    if (state.m_pending) {
        const Cue replaced = std::move(*state.m_pending);
        // The new cue takes the slot before the old one's completion runs, so a callback that
        // looks at pending() already sees the new cue.
        state.m_pending = std::move(cue);
        complete(replaced, supersededText);
    } else {
        state.m_pending = std::move(cue);
    }
    // The worker starts on the next turn, so its handle is stored before it can look at the slot. It holds the
    // state while it runs; a controller gone before its first turn leaves nothing to run.
    if (!state.m_worker.isValid()) {
        state.m_worker = TaskHandle::start([weak = std::weak_ptr<State>(m_state)](CancellationToken) -> QCoro::Task<> {
            const auto held = weak.lock();
            if (held && !held->m_closed.isCancelled())
                co_await held->drain();
        });
    }
}

QCoro::Task<> SpotifyFadeController::State::drain() {
    while (m_pending) {
        Cue cue = std::move(*m_pending);
        // Emptied before the cue starts; otherwise the first checkForNewCue() would find a filled
        // slot and end the cue as superseded by itself.
        m_pending.reset();
        if (!isValid(cue)) {
            complete(cue, skippedText);
            continue;
        }
        m_active = std::move(cue);
        // The failure is carried out of the handler because co_await is not permitted inside one,
        // and the recovery below has to wait for Spotify.
        std::exception_ptr failure;
        std::optional<QString> remark;
        try {
            remark = co_await execute(*m_active);
        } catch (...) {
            failure = std::current_exception();
        }
        if (m_closed.isCancelled())
            break; // its owner is gone: no completion, no recovery
        std::optional<QString> outcome;
        if (!failure) {
            dropInvalidPending();
            // Even a cue that finished its work is reported as superseded when a valid newer one
            // waits.
            outcome = m_pending ? std::optional(supersededText) : remark;
        } else if (isPreempted(failure)) {
            outcome = supersededText; // the fade state stays for the cue that follows
        } else {
            const QString text = errorText(failure);
            outcome = text;
            dropInvalidPending();
            // Recovery runs when no cue follows; a waiting one inherits the baseline and takes
            // over from there. A recovery that fails keeps the baseline, since clearing it is its
            // last step, so a later cue can try again.
            if (!m_pending && m_baseline) {
                std::exception_ptr recoveryFailure;
                try {
                    co_await recover(*m_baseline);
                } catch (...) {
                    recoveryFailure = std::current_exception();
                }
                if (m_closed.isCancelled())
                    break;
                if (recoveryFailure && !isPreempted(recoveryFailure))
                    outcome = text + recoveryFailedText + errorText(recoveryFailure);
            }
        }
        const auto completed = m_active->completed;
        if (completed)
            completed(outcome);
        // Reset after the completion, so isActive() is still true inside the callback. A different
        // cue submitted from there lands in the slot and is picked up by the loop condition.
        m_active.reset();
    }
    // No suspension since the slot was found empty: a submission either landed above or starts a new worker.
    m_worker = TaskHandle();
}

void SpotifyFadeController::State::dropInvalidPending() {
    if (m_pending && !isValid(*m_pending))
        complete(*takePending(), skippedText);
}

void SpotifyFadeController::State::checkForNewCue() {
    throwIfClosed();
    // A waiting cue that is no longer valid is removed before the slot is tested, so it cannot
    // interrupt the running one.
    dropInvalidPending();
    if (m_pending)
        throw Preempted();
}

void SpotifyFadeController::State::recordBaseline(qint32 pid, int volume) {
    throwIfClosed();
    m_baseline = Baseline{pid, volume};
    // A level of 0 is not stored: the constructor reads 0 as nothing stored, and there would be no
    // sound to bring back.
    if (volume > 0) {
        m_recoveryVolume = volume;
        if (m_defaults)
            m_defaults->setInteger(recoveryKey, volume);
    }
}

void SpotifyFadeController::State::clearFadeState() {
    throwIfClosed();
    m_baseline.reset();
    m_recoveryVolume.reset();
    if (m_defaults)
        m_defaults->remove(recoveryKey);
}

QCoro::Task<> SpotifyFadeController::State::runRequest(const Cue& cue, std::optional<qint32> pid) const {
    // Needed here because neither route below goes through spotify(). A returned failure text is
    // thrown, so it reaches drain() like any other error.
    throwIfClosed();
    std::optional<QString> failure;
    if (m_runRequest)
        failure = co_await m_runRequest(cue.request);
    else
        failure = co_await m_spotify->perform(cue.request, pid, m_quitting);
    if (failure)
        throw InvalidSettings(*failure);
}

QCoro::Task<std::optional<QString>> SpotifyFadeController::State::execute(const Cue& cue) {
    // With no fade asked for and none left over, the request runs directly, without preparing
    // Spotify or reading its volume. A leftover baseline or recovery level forces the long way
    // even at 0 tenths, so that the volume can be brought back.
    if (cue.tenths == 0 && !m_baseline && !m_recoveryVolume) {
        co_await runRequest(cue, std::nullopt);
        co_return std::nullopt;
    }
    const qint32 pid = co_await spotify().prepare(m_quitting);
    if (!co_await spotify().canSetVolume(pid))
        co_return co_await executeWithoutVolume(cue, pid);
    // A baseline counts for one process. After a restart of Spotify the id differs, and the
    // recovery level is weighed again against the new process's volume.
    if (!m_baseline || m_baseline->pid != pid) {
        m_baseline.reset();
        if (m_recoveryVolume) {
            // A stored volume from an interrupted fade is only trusted while Spotify is still silent.
            const int current = co_await spotify().volume(pid);
            if (current != 0)
                clearFadeState();
            else
                m_baseline = Baseline{pid, *m_recoveryVolume};
        }
    }
    checkForNewCue();
    if (startsContent(cue.request))
        co_await executeSpecific(cue, pid);
    else if (cue.request.kind == Kind::pause)
        co_await executePause(cue, pid);
    else
        co_await executePlay(cue, pid);
    co_return std::nullopt;
}

// A player that keeps its own volume whatever it is sent: the cue does its work without touching the volume, so
// nothing is faded, recorded or restored, and says so when it asked for a fade.
QCoro::Task<std::optional<QString>> SpotifyFadeController::State::executeWithoutVolume(const Cue& cue, qint32 pid) {
    checkForNewCue();
    if (startsContent(cue.request)) {
        co_await runRequest(cue, pid);
    } else {
        const bool play = cue.request.kind != Kind::pause;
        // A player already in the wanted state is left alone and needs no wait.
        if (co_await spotify().isPlaying(pid) != play) {
            checkForNewCue();
            co_await spotify().setPlaying(play, pid);
            co_await waitForPlayback(play, pid);
        }
    }
    co_return cue.tenths > 0 ? std::optional(withoutFade(cue.request.kind)) : std::nullopt;
}

QCoro::Task<> SpotifyFadeController::State::executeSpecific(const Cue& cue, qint32 pid) {
    const int current = co_await spotify().volume(pid);
    checkForNewCue();
    // After an interrupted fade the current volume is a passing value. If a pause from 80 was cut
    // off at 30, a track with a fade starts silent and rises to the baseline 80, not to 30.
    const int target = m_baseline ? m_baseline->volume : current;
    const bool fades = cue.tenths > 0;
    if (fades) {
        // Recorded before the volume drops to 0, so that an error or the program's end in between
        // still leaves the level to return to.
        recordBaseline(pid, target);
        if (current != 0)
            co_await spotify().setVolume(0, pid);
        checkForNewCue();
    }
    co_await runRequest(cue, pid);
    checkForNewCue();
    if (fades) {
        co_await ramp(0, target, cue.tenths, pid);
        co_await verifyVolume(target, pid);
    } else if (m_baseline) {
        co_await restoreVolume(m_baseline->volume, pid);
    }
    clearFadeState();
}

QCoro::Task<> SpotifyFadeController::State::executePlay(const Cue& cue, qint32 pid) {
    const bool playing = co_await spotify().isPlaying(pid);
    checkForNewCue();
    // Already playing with no earlier fade to finish: nothing to do, even if the cue asks for a
    // fade.
    if (playing && !m_baseline)
        co_return;
    const int current = co_await spotify().volume(pid);
    checkForNewCue();
    const int target = m_baseline ? m_baseline->volume : current;
    // The 2 tenths matter for a playing Spotify with a leftover baseline, which is eased back
    // rather than jumped. When it is not playing, a cue with 0 tenths ends up with start equal to
    // target, and ramp() returns at once.
    const int tenths = cue.tenths > 0 ? cue.tenths : 2;
    int start = current;
    if (playing) {
        co_await ramp(current, target, tenths, pid);
    } else {
        // With a fade, the volume goes to 0 before playback begins, so no loud moment precedes the
        // rise. A current volume of 0 needs no write, since start is then 0 already. Without a
        // fade, a leftover half-faded level is put right first.
        if (cue.tenths > 0 && current != 0) {
            recordBaseline(pid, target);
            co_await spotify().setVolume(0, pid);
            checkForNewCue();
            start = 0;
        } else if (cue.tenths == 0 && current != target) {
            co_await restoreVolume(target, pid);
            checkForNewCue();
            start = target;
        }
        co_await spotify().setPlaying(true, pid);
        co_await waitForPlayback(true, pid);
        checkForNewCue();
        co_await ramp(start, target, tenths, pid);
    }
    // Where start equals target, ramp() sent nothing, so there is nothing to verify.
    if (start != target)
        co_await verifyVolume(target, pid);
    clearFadeState();
}

QCoro::Task<> SpotifyFadeController::State::executePause(const Cue& cue, qint32 pid) {
    const bool playing = co_await spotify().isPlaying(pid);
    checkForNewCue();
    // Not playing: a leftover fade is finished by putting its level back directly, with nothing to
    // fade.
    if (!playing) {
        if (m_baseline)
            co_await restoreVolume(m_baseline->volume, pid);
        clearFadeState();
        co_return;
    }
    if (cue.tenths > 0) {
        const int current = co_await spotify().volume(pid);
        checkForNewCue();
        // An existing baseline is kept. If a play fade towards 80 was cut off at 30, recording now
        // would make 30 the level restored after the pause.
        if (!m_baseline)
            recordBaseline(pid, current);
        co_await ramp(current, 0, cue.tenths, pid);
    }
    checkForNewCue();
    co_await spotify().setPlaying(false, pid);
    co_await waitForPlayback(false, pid);
    checkForNewCue();
    // A paused Spotify is left at its volume from before the fade.
    if (m_baseline)
        co_await restoreVolume(m_baseline->volume, pid);
    clearFadeState();
}

// Brings the volume back after a failed cue: a ramp of 2 tenths while Spotify plays, a direct
// write otherwise or when the ramp fails.
QCoro::Task<> SpotifyFadeController::State::recover(Baseline baseline) {
    bool playing = false;
    try {
        playing = co_await spotify().isPlaying(baseline.pid);
    } catch (...) {
        // An unknown state is handled as not playing. A Closed caught here is not lost, as
        // checkForNewCue() throws it again.
        playing = false;
    }
    checkForNewCue();
    bool restored = false;
    if (playing) {
        std::exception_ptr failure;
        try {
            const int current = co_await spotify().volume(baseline.pid);
            co_await ramp(current, baseline.volume, 2, baseline.pid);
            co_await verifyVolume(baseline.volume, baseline.pid);
            restored = true;
        } catch (...) {
            failure = std::current_exception();
        }
        // A pre-emption must not fall through to the direct write, because the next cue continues
        // from the present level.
        if (failure && isPreempted(failure))
            std::rethrow_exception(failure);
    }
    if (!restored)
        co_await restoreVolume(baseline.volume, baseline.pid);
    clearFadeState();
}

QCoro::Task<> SpotifyFadeController::State::ramp(int from, int to, int tenths, qint32 pid) {
    checkForNewCue();
    if (from == to)
        co_return;
    Clock& clock = platform().clock();
    const auto start = clock.now();
    const auto end = start + SpotifyRamp::length(tenths);
    int last = from;
    for (;;) {
        // The last sleep is cut to the end time, so the fade does not run up to one tick too long.
        // A new cue does not wake the sleep; it is noticed at the check that follows.
        co_await sleepUntil(std::min<Instant>(clock.now() + SpotifyRamp::tick, end), m_closed);
        checkForNewCue();
        // Read from the time actually elapsed: a late wake-up skips values rather than stretching the fade.
        const double progress = SpotifyRamp::progress(clock.now() - start, tenths);
        const int value = SpotifyRamp::value(from, to, progress);
        // Repeated values are not sent. The volume is taken to be at from already, so a first
        // value equal to it is skipped too.
        if (value != last) {
            co_await spotify().setVolume(value, pid);
            last = value;
        }
        if (progress >= 1.0)
            co_return;
    }
}

// Returns only when a reading equals the target: one reading, then at most one correction with a
// second reading. Otherwise it throws, and restoreVolume() uses that to try again.
QCoro::Task<> SpotifyFadeController::State::verifyVolume(int target, qint32 pid) {
    checkForNewCue();
    const int actual = co_await spotify().volume(pid);
    if (actual == target)
        co_return;
    // Spotify may land one step short; stepping once past the target on the far side brings it there.
    if (const auto corrected = SpotifyRamp::correction(target, actual)) {
        checkForNewCue();
        co_await spotify().setVolume(*corrected, pid);
        if (co_await spotify().volume(pid) == target)
            co_return;
    }
    throw InvalidSettings(notRestoredText);
}

QCoro::Task<> SpotifyFadeController::State::restoreVolume(int volume, qint32 pid) {
    checkForNewCue();
    Clock& clock = platform().clock();
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr failure;
        try {
            co_await spotify().setVolume(volume, pid);
            co_await verifyVolume(volume, pid);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            co_return;
        // A pre-emption leaves at once, since the newer cue takes over the volume. Other failures
        // are repeated after a pause until restoreTries is reached, and then the last one is
        // thrown.
        if (isPreempted(failure) || attempt == SpotifyRamp::restoreTries)
            std::rethrow_exception(failure);
        co_await sleepUntil(clock.now() + SpotifyRamp::restorePause, m_closed);
        checkForNewCue();
    }
}

QCoro::Task<> SpotifyFadeController::State::waitForPlayback(bool playing, qint32 pid) {
    Clock& clock = platform().clock();
    const auto deadline = clock.now() + SpotifyRamp::playbackWait;
    // Newer cues are not looked for while polling: one that arrives waits until the state is
    // reached or the deadline passes. The deadline is tested after a reading, so at least one is
    // made. Once the controller has gone, the call to spotify() ends the loop.
    for (;;) {
        if (co_await spotify().isPlaying(pid) == playing)
            co_return;
        if (clock.now() >= deadline)
            throw InvalidSettings(playing ? noPlaybackText : noPauseText);
        co_await sleepUntil(clock.now() + SpotifyRamp::playbackPoll, m_closed);
    }
}
