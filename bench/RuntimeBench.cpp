// Serial-queue round trips and sleep wake-up accuracy on real timers.
#include "BenchSupport.hpp"

#include "Platform/Clock.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Sleep.hpp"
#include "Runtime/MainThread.hpp"
#include "Runtime/SerialQueue.hpp"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace std::chrono;

namespace {

void pumpUntil(const bool& done) {
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Baseline: one posted turn of the main thread's event loop, no thread hop.
void BM_PostToMainTurn(benchmark::State& state) {
    for (auto _ : state) {
        bool done = false;
        postToMain([&done] { done = true; });
        pumpUntil(done);
    }
}
BENCHMARK(BM_PostToMainTurn);

// A main-thread coroutine hands a job to a queue's worker and is resumed with its result.
void BM_SerialQueueRoundTrip(benchmark::State& state) {
    auto& queue = SerialQueue::named("bench.round-trip");
    for (auto _ : state) {
        bool done = false;
        int result = 0;
        [](SerialQueue& queue, bool& done, int& result) -> QCoro::Task<> {
            result = co_await queue.run([] { return 42; });
            done = true;
        }(queue, done, result);
        pumpUntil(done);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_SerialQueueRoundTrip);

// How late a sleep wakes up after its deadline, on the host's precise timers.
void BM_SleepWakeUpLateness(benchmark::State& state) {
    const milliseconds duration(state.range(0));
    Clock& clock = platform().clock();
    double totalLateMicroseconds = 0;
    double worstLateMicroseconds = 0;
    for (auto _ : state) {
        bool done = false;
        const Instant deadline = clock.now() + duration;
        Instant woke;
        [](Instant deadline, Instant& woke, bool& done) -> QCoro::Task<> {
            co_await sleepUntil(deadline);
            woke = platform().clock().now();
            done = true;
        }(deadline, woke, done);
        pumpUntil(done);
        const double late = duration_cast<nanoseconds>(woke - deadline).count() / 1000.0;
        totalLateMicroseconds += late;
        worstLateMicroseconds = std::max(worstLateMicroseconds, late);
    }
    state.counters["late_us"] = benchmark::Counter(totalLateMicroseconds, benchmark::Counter::kAvgIterations);
    state.counters["worst_late_us"] = worstLateMicroseconds;
}
BENCHMARK(BM_SleepWakeUpLateness)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv);
}
