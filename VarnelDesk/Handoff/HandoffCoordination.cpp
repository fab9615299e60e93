// The core of the preferred Keynote Stop handoff: the presentation Stop goes out only once ZEDI is frontmost with
// its exact captured output visible, at most once, and ZEDI's complete state is brought back afterwards.
#include "Handoff/DisplayHandoff.hpp"

#include "Platform/Platform.hpp"
#include "Platform/Sleep.hpp"

namespace DisplayHandoff {

namespace {

using namespace std::chrono_literals;

// Bounds the sampling before the Stop and the recovery after it separately: each computes its own
// deadline from this when it begins.
constexpr auto window = 2s;
// The second bound on both loops; whichever is reached first ends them. With a 10 ms interval and
// instant samples, 40 samples end a loop after about 0.4 s, well inside the 2 s window.
constexpr int sampleCap = 40;
// Counted in samples, not time: ZEDI is activated at index 0, 13, 26 or 39, and only if that very
// sample finds it in the background.
constexpr int activationCadenceBeforeStop = 13;
// Denser than before the Stop: index 0, 7, 14, 21, 28 and 35 are the samples that may activate
// ZEDI again.
constexpr int activationCadenceAfterStop = 7;
constexpr int completeInARow = 3;

// Starts with a space because it is appended to a finished sentence. Only exits ahead of
// operations.stop() may use it; after that call the claim would be false.
const QString notSent = QStringLiteral(" No presentation Stop was sent. Use Impress Stop (Compatibility) if needed.");

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

Instant now() {
    return platform().clock().now();
}

// One call's sampling memory: the previous sample (to mark only changes) and the first confirmation, both kept
// across every phase of the call.
class Sampler {
public:
    // Keeps references only, so both arguments must outlive the sampler; coordinate() holds them
    // in its own coroutine frame.
    Sampler(const Operations& operations, TransitionTiming& timing) : m_operations(operations), m_timing(timing) {}

    QCoro::Task<Snapshot> sample(bool includeControl) {
        const Snapshot snapshot = co_await m_operations.snapshot(includeControl);
        if (snapshot.outputVisible && !m_confirmed) {
            m_timing.mark(QStringLiteral("First confirmation of the exact captured ZEDI output"));
            m_confirmed = true;
        }
        // Read after the snapshot's wait, so a change of foreground alone, with the three flags
        // equal, still counts as a change and gets a line.
        const QString description = m_operations.foregroundDescription();
        const Previous current{snapshot, description};
        // The first sample is always marked, since there is no previous one to equal.
        if (!m_previous || !(*m_previous == current)) {
            m_timing.mark(QStringLiteral("Foreground ") + description + QStringLiteral(" · ZEDI foreground=") +
                          flag(snapshot.zediForeground) + QStringLiteral(" · control visible=") +
                          (includeControl ? flag(snapshot.controlVisible) : QStringLiteral("not sampled")) +
                          QStringLiteral(" · exact output visible=") + flag(snapshot.outputVisible));
        }
        m_previous = current;
        co_return snapshot;
    }

private:
    struct Previous {
        Snapshot snapshot;
        QString description;
        bool operator==(const Previous&) const = default;
    };

    const Operations& m_operations;
    TransitionTiming& m_timing;
    std::optional<Previous> m_previous;
    bool m_confirmed = false;
};

// An interrupted sleep is not an error: the loop's next test reads the cancellation.
QCoro::Task<void> pause(Instant until, const CancellationToken& token) {
    co_await sleepUntil(until, token);
}

// Samples ZEDI and repairs one missing part per round: focus first, then the output, then the
// control window. Answers none once three complete samples in a row are seen, otherwise the
// failure sentence. Its references belong to the awaiting coordinate(), whose frame stays alive
// throughout.
QCoro::Task<std::optional<QString>> recover(const Operations& operations, Sampler& sampler, TransitionTiming& timing,
                                            std::chrono::nanoseconds interval,
                                            // By value: callers pass a lambda, whose temporary wrapper would not
                                            // outlive the first suspension.
                                            std::function<void(TransitionMaskPhase)> markPhase,
                                            const CancellationToken& token) {
    const Instant deadline = now() + window;
    // Evaluated afresh on each call, because the deadline, the token and the permission can all
    // change while the loop is suspended.
    const auto mayGoOn = [&] { return now() < deadline && !token.isCancelled() && operations.mayActivate(); };
    if (mayGoOn()) {
        markPhase(TransitionMaskPhase::recovery);
        int consecutive = 0;
        bool outputRequested = false;
        bool controlRequested = false;
        // No condition here: the tests sit after the pause at the bottom, so a permitted recovery
        // takes at least one sample.
        for (int index = 0;;) {
            const Snapshot sample = co_await sampler.sample(true);
            if (!sample.zediForeground) {
                if (index % activationCadenceAfterStop == 0) {
                    timing.mark(QStringLiteral("Recovering ZEDI focus after Stop"));
                    operations.activate(true);
                }
                consecutive = 0;
            } else if (sample.controlVisible && sample.outputVisible) {
                // A count held at 3 while acting was not allowed only grows: an incomplete sample must restart it.
                if (++consecutive == completeInARow && operations.mayActivate()) {
                    // Reached only on an unbroken run: complete, complete, incomplete, complete
                    // gives counts 1, 2, 0, 1, so two more complete samples are still needed.
                    timing.markFinal(QStringLiteral(
                        "Final state verified · Presentation stopped · ZEDI foreground · control visible · exact "
                        "output visible"));
                    co_return std::nullopt;
                }
            } else if (sample.outputVisible) {
                // Tried once per recovery, and only with the output already visible; later rounds
                // just watch whether it worked.
                if (!controlRequested) {
                    timing.mark(QStringLiteral("Attempting to raise the unambiguous ZEDI control window"));
                    co_await operations.raiseControl();
                    controlRequested = true;
                }
                consecutive = 0;
            } else {
                if (!outputRequested) {
                    timing.mark(QStringLiteral("Recovering captured output after Stop"));
                    // The bool answer is not used: the following samples decide whether the output
                    // came back. The flag below keeps this to one request per recovery.
                    co_await operations.selectOutput();
                    outputRequested = true;
                }
                consecutive = 0;
            }
            // Counted from the end of the round's work, so the time between samples is the
            // interval plus whatever sampling and repairs took.
            co_await pause(now() + interval, token);
            if (++index == sampleCap || !mayGoOn())
                break;
        }
    }
    // Taken even when the loop was skipped or cancelled, to report the state left behind. It
    // cannot turn the outcome into success, even if all three flags are true, because one sample
    // is not a run of three.
    const Snapshot last = co_await sampler.sample(true);
    timing.markFinal(QStringLiteral("Final state incomplete · ZEDI foreground=") + flag(last.zediForeground) +
                     QStringLiteral(" · control visible=") + flag(last.controlVisible) +
                     QStringLiteral(" · exact output visible=") + flag(last.outputVisible));
    co_return QStringLiteral(
        "Presentation stopped, but ZEDI was not verified on both displays. Use Impress Stop (Compatibility) to retry "
        "the handoff.");
}

} // namespace

// Runs one handoff: read playback, sample until ZEDI is ready, settle, check the gate, send the
// Stop, recover. Answers none when the final state was verified, otherwise the sentence for the
// failure. The parameters are taken by value so that they live in the coroutine frame across every
// suspension.
QCoro::Task<std::optional<QString>> coordinate(Operations operations, int settleMilliseconds,
                                               std::shared_ptr<TransitionTiming> timingRef,
                                               std::chrono::nanoseconds sampleInterval,
                                               std::function<void(TransitionMaskPhase)> markPhase,
                                               CancellationToken token) {
    TransitionTiming& timing = *timingRef;
    Sampler sampler(operations, timing);
    // Lets the steps below report a phase without testing for an empty callback each time.
    const auto phase = [&markPhase](TransitionMaskPhase p) {
        if (markPhase)
            markPhase(p);
    };
    // Each call gets a fresh window but shares the sampler, so unchanged state is not marked again
    // and the first confirmation is marked once for the whole run.
    const auto recovery = [&]() { return recover(operations, sampler, timing, sampleInterval, phase, token); };
    const QString foregroundChanged = QStringLiteral("Foreground changed or the transition was cancelled.") + notSent;

    const Playback initial = co_await operations.playback();
    timing.mark(QStringLiteral("Initial playback state · ") + caseName(initial));
    if (initial == Playback::unknown)
        co_return QStringLiteral("Presentation playback could not be verified.") + notSent;
    // With nothing to stop, the pre-Stop sampling and the gate are skipped, and only ZEDI's state
    // is restored.
    if (initial == Playback::stopped) {
        timing.mark(QStringLiteral("Presentation already stopped · restoring ZEDI without sending Stop"));
        co_return co_await recovery();
    }

    // Pre-Stop sampling: until ZEDI is frontmost with its exact output visible.
    bool ready = false;
    // Set only when the output was confirmed and a positive settle time was configured. After a
    // timeout both flags stay false and the gate refuses the Stop.
    bool settle = false;
    {
        const Instant deadline = now() + window;
        bool selectionRequested = false;
        bool confirmed = false;
        for (int index = 0; index < sampleCap; ++index) {
            if (!(now() < deadline && !token.isCancelled() && operations.mayActivate()))
                break;
            const Snapshot sample = co_await sampler.sample(false);
            if (!sample.zediForeground) {
                if (index % activationCadenceBeforeStop == 0) {
                    phase(TransitionMaskPhase::activation);
                    operations.activate(false);
                }
            } else if (sample.outputVisible) {
                // Tested again because the token or the permission may have changed while the
                // sample was awaited.
                if (token.isCancelled() || !operations.mayActivate())
                    co_return foregroundChanged;
                confirmed = true;
                break;
            } else if (!selectionRequested) {
                // Reached only with ZEDI frontmost and its output missing. Selection is requested
                // once, and later samples show whether it worked.
                phase(TransitionMaskPhase::activation);
                timing.mark(QStringLiteral("Selecting captured external output before Stop"));
                co_await operations.selectOutput();
                selectionRequested = true;
            }
            co_await pause(now() + sampleInterval, token);
        }
        if (confirmed) {
            settle = settleMilliseconds > 0;
            // Without a settle time the confirmation is enough; with one, the settle loop below
            // decides readiness.
            ready = !settle;
        } else if (token.isCancelled() || !operations.mayActivate()) {
            // Separates an interruption from a plain timeout, which goes on to the gate and is
            // refused there with its own sentence.
            co_return foregroundChanged;
        }
    }

    if (settle) {
        timing.mark(QStringLiteral("Observing configured settle interval"));
        // Assumed until a bad sample withdraws it. A cancellation leaves it true, which is why the
        // gate tests the token and the permission itself.
        ready = true;
        const Instant settleDeadline = now() + std::chrono::milliseconds(settleMilliseconds);
        while (now() < settleDeadline && !token.isCancelled() && operations.mayActivate()) {
            // The clamp keeps the last pause from passing the deadline: 250 ms of settling at a
            // 100 ms interval pauses for 100, 100 and 50 ms if sampling takes no time.
            co_await pause(std::min(now() + sampleInterval, settleDeadline), token);
            const Snapshot sample = co_await sampler.sample(false);
            if (!sample.zediForeground || !sample.outputVisible) {
                ready = false;
                break;
            }
        }
    }

    // The Stop gate.
    const Playback atGate = co_await operations.playback();
    // Sampled after the playback query, so the decision rests on ZEDI's state following that wait,
    // not on the earlier confirmation.
    const Snapshot gate = co_await sampler.sample(false);
    timing.mark(QStringLiteral("Stop gate · Presentation ") + caseName(atGate) + QStringLiteral(" · ready=") +
                flag(ready) + QStringLiteral(" · output=") + flag(gate.outputVisible));
    if (atGate == Playback::unknown)
        co_return QStringLiteral("Presentation playback became unknown.") + notSent;
    if (atGate == Playback::stopped)
        co_return co_await recovery();
    // Every condition is tested together, with no co_await between here and the call to stop(), so
    // no suspension in this coroutine can make the answers stale.
    if (token.isCancelled() || !ready || !operations.mayActivate() || !gate.zediForeground || !gate.outputVisible)
        co_return QStringLiteral("ZEDI foreground and fullscreen output were not confirmed during playback.") + notSent;

    phase(TransitionMaskPhase::stop);
    timing.mark(QStringLiteral("Dispatching fixed Presentation Stop"));
    const std::optional<QString> stopError = co_await operations.stop();
    // No error is taken as proof that playback ended, so the presenter is not asked again.
    if (!stopError) {
        timing.mark(QStringLiteral("Stop returned successfully"));
        timing.mark(QStringLiteral("Post-Stop Presentation state · stopped"));
    } else {
        timing.mark(QStringLiteral("Stop returned an error · ") + *stopError);
        // An error does not show that the Stop had no effect. Playback is read again, and only a
        // confirmed stopped state goes on to recovery; playing and unknown both end the run
        // without a second Stop.
        const Playback after = co_await operations.playback();
        timing.mark(QStringLiteral("Post-Stop Presentation state · ") + caseName(after));
        if (after != Playback::stopped)
            co_return QStringLiteral("Presentation Stop dispatched, but playback exit could not be verified. Use "
                                     "Impress Stop (Compatibility) if needed.");
    }
    co_return co_await recovery();
}

} // namespace DisplayHandoff
