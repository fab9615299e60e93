// The Keynote Stop's ways back to ZEDI on the fake desktop with real timers, against the sum of the waits each is made
// of (the virtual time the same run takes on the fake clock). The difference is what the run itself costs: the hops
// to the output-restoration queue, the samples and the trace.

#include "Engine/VarnelModel.hpp"
#include "Handoff/ZEDIForeground.hpp"
#include "Platform/Gui/GuiApplications.hpp"
#include "Platform/Linux/BootTimeClock.hpp"
#include "Platform/Sleep.hpp"
#include "Platform/X11/X11Applications.hpp"

#include "support/FakePresenter.hpp"
#include "support/HandoffStage.hpp"

#include "BenchSupport.hpp"

#include <QGuiApplication>

#include <chrono>
#include <map>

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
        BootTimeClock clock;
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

// A Keynote Stop as a cue runs it with the settings' defaults (the return to ZEDI on, output restoration off): the
// presenter's waiting stop, a stand-in taking 50 ms as the Impress helper's does, then the Stop-first return. What
// it holds the action queue for, split by its trace into the stop and the return, against the waits it is made of.
// Argument: 0 with no ZEDI running, 1 with ZEDI running behind Impress's editor, 2 with no ZEDI on the windows of a
// real X server (run under xvfb-run with QT_QPA_PLATFORM=xcb), where every discovery reads the server.
class StopFirstRun {
public:
    static constexpr auto presenterStop = 50ms;

    explicit StopFirstRun(FakeDesktop& desktop, bool zediRunning) : m_desktop(desktop) {
        desktop.applications().addRunning(keynoteBundleIdentifier, QStringLiteral("Impress"));
        if (zediRunning)
            desktop.applications().addRunning(ZEDIForeground::zediBundleIdentifier, QStringLiteral("SOLOstudio PRO"));
        VarnelModel::Collaborators collaborators;
        collaborators.presenter = std::make_shared<FakePresenter>();
        collaborators.runBuiltIn = [](ActionRequest) -> QCoro::Task<std::optional<QString>> {
            co_await sleepFor(presenterStop);
            co_return std::nullopt;
        };
        m_model = std::make_unique<VarnelModel>(desktop.keyValueStore(), std::move(collaborators));
    }

    // Runs one Stop to its end; `virtualTime` moves the fake clock on to each wait's end instead of waiting.
    bool run(bool virtualTime) {
        m_model->test(Mapping(QStringLiteral("/stop"), Action::keynoteStop), std::nullopt, true);
        return waitUntil(
            [&] {
                if (virtualTime)
                    m_desktop.clock().advanceToNextDeadline();
                return !m_model->isActionBusy();
            },
            15'000ms);
    }

    // Milliseconds since the Stop was queued at each label of its trace, from the log.
    std::map<QString, double> marks() const {
        std::map<QString, double> found;
        for (const auto& entry : m_model->log()) {
            if (!entry.text.startsWith(QStringLiteral("Transition timing · +")))
                continue;
            const QString elapsed = entry.text.section(QStringLiteral(" · "), 1, 1);
            found.emplace(entry.text.section(QStringLiteral(" · "), 3), elapsed.mid(1).chopped(3).toDouble());
        }
        return found;
    }

private:
    FakeDesktop& m_desktop;
    std::unique_ptr<VarnelModel> m_model;
};

void BM_StopFirstHold(benchmark::State& state) {
    const bool zediRunning = state.range(0) == 1;
    std::unique_ptr<GuiApplications> x11;
    if (state.range(0) == 2) {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            state.SkipWithError("needs an X server: run under xvfb-run with QT_QPA_PLATFORM=xcb");
            return;
        }
        x11 = std::make_unique<GuiApplications>(std::make_unique<X11Applications>(qgetenv("DISPLAY")));
    }
    double waits = 0;
    {
        FakeDesktop desktop;
        StopFirstRun virtualRun(desktop, zediRunning);
        const Instant start = desktop.clock().now();
        if (!virtualRun.run(true)) {
            state.SkipWithError("the Stop did not end on the fake clock");
            return;
        }
        waits = milliseconds(desktop.clock().now() - start);
    }
    double hold = 0, stop = 0, back = 0;
    for (auto _ : state) {
        FakeDesktop desktop;
        BootTimeClock clock;
        Platform services = desktop.services();
        services.setClock(clock);
        if (x11)
            services.setApplications(*x11);
        ScopedPlatform realTime(services);
        StopFirstRun run(desktop, zediRunning);

        const auto start = std::chrono::steady_clock::now();
        if (!run.run(false)) {
            state.SkipWithError("the Stop did not end");
            return;
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        auto marks = run.marks();
        hold += milliseconds(elapsed);
        stop += marks[QStringLiteral("Impress Stop returned successfully")] -
                marks[QStringLiteral("Dispatching Impress Stop")];
        back += marks[QStringLiteral("Return and optional output restoration completed")] -
                marks[QStringLiteral("Impress Stop returned successfully")];
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
    const double runs = double(state.iterations());
    state.counters["waits_ms"] = waits;
    state.counters["overhead_ms"] = hold / runs - waits;
    state.counters["stop_ms"] = stop / runs;
    state.counters["return_ms"] = back / runs;
}
BENCHMARK(BM_StopFirstHold)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks<QGuiApplication>(argc, argv);
}
