// The preferred Keynote Stop handoff's happy path on the fake desktop with real timers, against the sum of the waits
// it is made of (the virtual time the same run takes on the fake clock). The difference is what the run itself
// costs: the hops to the output-restoration queue, the samples and the trace.

#include "Platform/HostClock.hpp"

#include "support/HandoffStage.hpp"

#include "BenchSupport.hpp"

#include <chrono>

namespace {

using namespace std::chrono_literals;

double milliseconds(std::chrono::nanoseconds duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

TransitionMaskPhase phase(const benchmark::State& state) {
    return state.range(0) ? TransitionMaskPhase::activation : TransitionMaskPhase::off;
}

double sumOfWaits(TransitionMaskPhase maskPhase) {
    FakeDesktop desktop;
    HandoffStage stage(desktop);
    const Instant start = desktop.clock().now();
    stage.run(maskPhase);
    return milliseconds(desktop.clock().now() - start);
}

// Argument: 0 without the mask, 1 with the mask over the audience display.
void BM_HandoffHappyPath(benchmark::State& state) {
    const double waits = sumOfWaits(phase(state));
    double total = 0;
    for (auto _ : state) {
        FakeDesktop desktop;
        HostClock clock;
        Platform services = desktop.services();
        services.setClock(clock);
        ScopedPlatform realTime(services);
        HandoffStage stage(desktop);

        const auto start = std::chrono::steady_clock::now();
        const auto result = stage.run(phase(state), {}, {.timeout = 15'000ms, .autoAdvance = false});
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (!result.isCompleted() || stage.stops != 1) {
            state.SkipWithError("the handoff did not complete with one Stop");
            return;
        }
        total += milliseconds(elapsed);
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
    state.counters["waits_ms"] = waits;
    state.counters["overhead_ms"] = total / double(state.iterations()) - waits;
}
BENCHMARK(BM_HandoffHappyPath)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv);
}
