// The cost of one timing mark against its floor (one clock read under a lock), and of turning a full trace into
// lines; plus the activity log's insert at its 200-line cap, which every cue pays.

#include "BenchSupport.hpp"

#include "Engine/CueActivity.hpp"
#include "Handoff/TransitionTiming.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Platform.hpp"

#include <benchmark/benchmark.h>

#include <mutex>

namespace {

void BM_ClockReadUnderLock(benchmark::State& state) {
    std::mutex lock;
    const auto& clock = platform().clock();
    for (auto _ : state) {
        std::lock_guard guard(lock);
        benchmark::DoNotOptimize(clock.now());
    }
}
BENCHMARK(BM_ClockReadUnderLock);

// One pass marks an empty trace up to its capacity. The trace is built while the timer is paused,
// so the measured time holds the marks and not the construction; a trace kept across passes would
// already be full from the second one on.
void BM_Mark(benchmark::State& state) {
    const QString label = QStringLiteral("Impress Stop returned successfully");
    for (auto _ : state) {
        state.PauseTiming();
        TransitionTiming timing;
        state.ResumeTiming();
        for (std::size_t i = 0; i < TransitionTiming::capacity; ++i)
            timing.mark(label);
    }
    // An iteration is a whole trace's worth of marks, so the cost of one mark comes from the items
    // rate, not from the time per iteration.
    state.SetItemsProcessed(state.iterations() * qint64(TransitionTiming::capacity));
}
BENCHMARK(BM_Mark);

void BM_MarkOnAFullTrace(benchmark::State& state) {
    TransitionTiming timing;
    // Filled before the loop, so even the first timed call meets a trace that has already taken
    // its capacity of marks.
    for (std::size_t i = 0; i < TransitionTiming::capacity; ++i)
        timing.mark(QStringLiteral("entry"));
    const QString label = QStringLiteral("dropped");
    for (auto _ : state)
        timing.mark(label);
}
BENCHMARK(BM_MarkOnAFullTrace);

void BM_LinesOfAFullTrace(benchmark::State& state) {
    TransitionTiming timing;
    for (std::size_t i = 0; i < TransitionTiming::capacity; ++i)
        timing.mark(QStringLiteral("ZEDI output window in front on display 2"));
    for (auto _ : state)
        benchmark::DoNotOptimize(timing.lines());
}
BENCHMARK(BM_LinesOfAFullTrace);

void BM_RecordIntoAFullLog(benchmark::State& state) {
    QList<LogEntry> log;
    const auto now = QDateTime::currentDateTimeUtc();
    const QString text = QStringLiteral("Completed /keynote/next → Next slide.");
    // Brings the log to its cap before timing. Text and timestamp are made once, outside the loop,
    // so neither a clock read nor string building enters the measured insert.
    for (qsizetype i = 0; i < CueActivityLimits::logLines; ++i)
        CueActivityList::record(log, text, std::nullopt, now);
    for (auto _ : state)
        CueActivityList::record(log, text, std::nullopt, now);
}
BENCHMARK(BM_RecordIntoAFullLog);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv);
}
