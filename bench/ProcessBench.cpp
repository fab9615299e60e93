// How quickly a cancellation or a time limit ends a child, against the plain start-to-reap cost of a child that
// exits at once, and what the watching loop costs in processor time while a script prints nothing.

#include "Executors/ActionRunner.hpp"
#include "Executors/LocalScriptRunner.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <time.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const QString shell = QStringLiteral("/bin/sh");

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

std::chrono::nanoseconds threadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Baseline: start a script that exits at once and collect it.
void BM_ScriptStartToReap(benchmark::State& state) {
    const LocalScriptRunner::CancellationFlag flag;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(LocalScriptRunner::execute(shell, {"-c", "exit 0"}, 5s, flag));
        state.SetIterationTime(seconds(Clock::now() - start));
    }
}
BENCHMARK(BM_ScriptStartToReap)->UseManualTime()->Unit(benchmark::kMillisecond);

// From setting the flag to the runner's return; arg 1: the script ignores SIGTERM and waits for the kill.
void BM_ScriptCancelToExit(benchmark::State& state) {
    const QString script = state.range(0) ? QStringLiteral("trap '' TERM; sleep 30") : QStringLiteral("sleep 30");
    for (auto _ : state) {
        LocalScriptRunner::CancellationFlag flag;
        std::atomic<Clock::time_point> ended{};
        std::thread runner([&] {
            benchmark::DoNotOptimize(LocalScriptRunner::execute(shell, {"-c", script}, 60s, flag));
            ended = Clock::now();
        });
        std::this_thread::sleep_for(30ms); // the child is running
        const auto cancelled = Clock::now();
        flag.set();
        runner.join();
        state.SetIterationTime(seconds(ended.load() - cancelled));
    }
}
BENCHMARK(BM_ScriptCancelToExit)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// From the deadline to the runner's return.
void BM_ScriptTimeoutToExit(benchmark::State& state) {
    const LocalScriptRunner::CancellationFlag flag;
    constexpr auto limit = 20ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(LocalScriptRunner::execute(shell, {"-c", "sleep 30"}, limit, flag));
        state.SetIterationTime(seconds(Clock::now() - start - limit));
    }
}
BENCHMARK(BM_ScriptTimeoutToExit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The command runner's deadline to return: SIGTERM, and the wait for the exit it causes.
void BM_CommandTimeoutToExit(benchmark::State& state) {
    constexpr auto limit = 20ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(ActionRunner::execute(shell, {"-c", "exec sleep 30"},
                                                       {.timeout = limit, .terminateGrace = 1s, .killWait = 1s}));
        state.SetIterationTime(seconds(Clock::now() - start - limit));
    }
}
BENCHMARK(BM_CommandTimeoutToExit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Processor time of the watching thread per second of a script that prints nothing; arg 1: its output is closed.
void BM_WatchLoopCpuOverSilentScript(benchmark::State& state) {
    const QString script = state.range(0) ? QStringLiteral("exec >&- 2>&-; sleep 1") : QStringLiteral("sleep 1");
    const LocalScriptRunner::CancellationFlag flag;
    std::chrono::nanoseconds cpu{};
    Clock::duration wall{};
    for (auto _ : state) {
        const auto cpuStart = threadCpuTime();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(LocalScriptRunner::execute(shell, {"-c", script}, 10s, flag));
        wall += Clock::now() - start;
        cpu += threadCpuTime() - cpuStart;
    }
    state.counters["cpu_ms_per_s"] = std::chrono::duration<double, std::milli>(cpu).count() / seconds(wall);
}
BENCHMARK(BM_WatchLoopCpuOverSilentScript)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
