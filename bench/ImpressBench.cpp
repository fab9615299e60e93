// Presentation cues against a real LibreOffice Impress: each cue's time from the command's start until Impress has
// taken it (the call has returned; Start once the show runs, Stop once it has ended), through the program's presenter
// with its kept connection. The baselines are the least programs that do the same: a python3 child per cue that
// connects, moves the show and exits, and one kept direct connection that starts or ends the show. Run it under xvfb-run; it starts its own LibreOffice with a temporary profile
// and a session bus of its own (tests/impress/ImpressStage.hpp).

#include "BenchSupport.hpp"
#include "impress/ImpressStage.hpp"

#include "Platform/Office/Impress/ImpressPresenter.hpp"
#include "support/RunTask.hpp"

#include <QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using Kind = PresenterRequest::Kind;
using namespace std::chrono_literals;

ImpressStage* stage = nullptr;
ImpressPresenter* presenter = nullptr;

PresenterRequest request(Kind kind, qint32 slide = 0, QString path = {}) {
    return {.kind = kind, .slide = slide, .path = std::move(path)};
}

bool ask(benchmark::State& state, Kind kind, qint32 slide = 0, QString path = {}) {
    if (const auto failure = presenter->performNow(request(kind, slide, std::move(path)))) {
        state.SkipWithError(failure->toUtf8().constData());
        return false;
    }
    return true;
}

bool presentFromFirstSlide(benchmark::State& state) {
    return ask(state, Kind::stopAndWait) && ask(state, Kind::goToSlide, 1) && ask(state, Kind::start);
}

// Next and Previous in turn, between slides 1 and 2 (neither has effects).
void BM_NextAndPrevious(benchmark::State& state) {
    if (!presentFromFirstSlide(state))
        return;
    bool forward = true;
    for (auto _ : state) {
        if (!ask(state, forward ? Kind::next : Kind::previous))
            return;
        forward = !forward;
    }
}

void BM_GoToSlide(benchmark::State& state) {
    if (!presentFromFirstSlide(state))
        return;
    bool five = true;
    for (auto _ : state) {
        if (!ask(state, Kind::goToSlide, five ? 5 : 2))
            return;
        five = !five;
    }
}

void BM_GoToHiddenSlideRefused(benchmark::State& state) {
    if (!presentFromFirstSlide(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(presenter->performNow(request(Kind::goToSlide, 4)));
}

void BM_PlayingProbe(benchmark::State& state) {
    if (!presentFromFirstSlide(state))
        return;
    for (auto _ : state)
        if (!ask(state, Kind::playingProbe))
            return;
}

// Each timed cue's own time, so that the report carries the median beside the mean the library gives: one slow cue
// on a loaded machine pulls the mean of ten far from what a cue usually takes.
class CueTimes {
public:
    template <typename Cue> bool time(Cue&& cue) {
        const auto begin = std::chrono::steady_clock::now();
        const bool done = cue();
        m_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        return done;
    }
    void report(benchmark::State& state) {
        if (m_ms.empty())
            return;
        std::sort(m_ms.begin(), m_ms.end());
        const std::size_t middle = m_ms.size() / 2;
        state.counters["median_ms"] = m_ms.size() % 2 ? m_ms[middle] : (m_ms[middle - 1] + m_ms[middle]) / 2;
    }

private:
    std::vector<double> m_ms;
};

// Start from the editor until the show takes input, then the waiting Stop until it has ended: timed apart.
void BM_StartThenWaitingStop(benchmark::State& state, bool start) {
    if (!ask(state, Kind::stopAndWait))
        return;
    CueTimes times;
    for (auto _ : state) {
        if (!start) {
            state.PauseTiming();
            const bool started = ask(state, Kind::start);
            state.ResumeTiming();
            if (!started || !times.time([&] { return ask(state, Kind::stopAndWait); }))
                return;
            continue;
        }
        if (!times.time([&] { return ask(state, Kind::start); }))
            return;
        state.PauseTiming();
        const bool stopped = ask(state, Kind::stopAndWait);
        state.ResumeTiming();
        if (!stopped)
            return;
    }
    times.report(state);
}

void BM_StartSpecificPresentationOpen(benchmark::State& state) {
    const QString deck = stage->deck(QStringLiteral("bench.odp"));
    for (auto _ : state)
        if (!ask(state, Kind::openAndStart, 0, deck))
            return;
    ask(state, Kind::stopAndWait);
}

// The least program that does a Next: a python3 child that connects over the pipe, moves the show and exits.
void BM_BaselineChildPerNext(benchmark::State& state) {
    if (!presentFromFirstSlide(state))
        return;
    const QString script =
        QStringLiteral("import os,sys,uno\n"
                       "l=uno.getComponentContext()\n"
                       "r=l.ServiceManager.createInstanceWithContext('com.sun.star.bridge.UnoUrlResolver',l)\n"
                       "c=r.resolve('uno:pipe,name=%1;urp;StarOffice.ComponentContext')\n"
                       "d=c.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop',c)\n"
                       "p=d.getCurrentComponent().getPresentation().getController()\n"
                       "p.gotoNextEffect() if sys.argv[1]=='next' else p.gotoPreviousEffect()\n"
                       "os._exit(0)\n")
            .arg(stage->pipeName());
    bool forward = true;
    for (auto _ : state) {
        QProcess child;
        child.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-I"), QStringLiteral("-c"), script,
                     forward ? QStringLiteral("next") : QStringLiteral("previous")});
        if (!child.waitForFinished(10'000) || child.exitCode() != 0) {
            state.SkipWithError("the baseline child failed");
            return;
        }
        forward = !forward;
    }
}

// The least a kept UNO connection does for a Start or a Stop: one python3 process that starts the show and waits
// until the office says it runs and its first slide came in (the slide show listener's first effect or the slide's
// animations ending, as the presenter's Start waits for), or ends it and waits until the office says it ended. Without
// the wait for the slide, the baseline would stop timing before the audience sees anything.
class DirectConnection {
public:
    bool open() {
        const QString script =
            QStringLiteral("import sys,time,threading,uno,unohelper\n"
                           "from com.sun.star.presentation import XSlideShowListener\n"
                           "l=uno.getComponentContext()\n"
                           "r=l.ServiceManager.createInstanceWithContext('com.sun.star.bridge.UnoUrlResolver',l)\n"
                           "c=r.resolve('uno:pipe,name=%1;urp;StarOffice.ComponentContext')\n"
                           "d=c.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop',c)\n"
                           "p=d.getCurrentComponent().getPresentation()\n"
                           "shown=threading.Event()\n"
                           "class L(unohelper.Base,XSlideShowListener):\n"
                           " def beginEvent(s,n): shown.set()\n"
                           " def slideAnimationsEnded(s): shown.set()\n"
                           " def slideTransitionStarted(s): shown.clear()\n"
                           "for n in ('endEvent','repeat','paused','resumed','slideTransitionEnded','slideEnded',"
                           "'hyperLinkClicked','disposing'): setattr(L,n,lambda s,*a: None)\n"
                           "def running():\n"
                           " k=p.getController()\n"
                           " return p.isRunning() and k is not None and k.isRunning()\n"
                           "for line in sys.stdin:\n"
                           " start=line.startswith('start')\n"
                           " shown.clear()\n"
                           " p.start() if start else p.end()\n"
                           " while start and p.getController() is None: time.sleep(0.002)\n"
                           " if start: p.getController().addSlideShowListener(L())\n"
                           " while running()!=start: time.sleep(0.002)\n"
                           " ok=not start or shown.wait(10)\n"
                           " sys.stdout.write('ok\\n' if ok else 'unseen\\n'); sys.stdout.flush()\n")
                .arg(stage->pipeName());
        m_child.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-I"), QStringLiteral("-c"), script});
        return m_child.waitForStarted(10'000);
    }
    bool ask(const char* what) {
        m_child.write(what);
        m_child.write("\n");
        while (!m_child.canReadLine())
            if (!m_child.waitForReadyRead(10'000))
                return false;
        return m_child.readLine() == "ok\n";
    }
    ~DirectConnection() {
        m_child.closeWriteChannel();
        if (!m_child.waitForFinished(5000))
            m_child.kill();
    }

private:
    QProcess m_child;
};

// Start and Stop through the kept direct connection, timed apart, as the presenter's pair above.
void BM_BaselineDirectStartThenStop(benchmark::State& state, bool start) {
    DirectConnection direct;
    if (!ask(state, Kind::stopAndWait) || !direct.open()) {
        state.SkipWithError("the direct connection did not start");
        return;
    }
    CueTimes times;
    for (auto _ : state) {
        if (!start)
            state.PauseTiming();
        const bool started = start ? times.time([&] { return direct.ask("start"); }) : direct.ask("start");
        if (!start)
            state.ResumeTiming();
        else
            state.PauseTiming();
        const bool stopped = started && (start ? direct.ask("stop") : times.time([&] { return direct.ask("stop"); }));
        if (start)
            state.ResumeTiming();
        if (!stopped) {
            state.SkipWithError("the direct connection failed");
            return;
        }
    }
    times.report(state);
}

BENCHMARK(BM_BaselineChildPerNext)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_NextAndPrevious)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_GoToSlide)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_GoToHiddenSlideRefused)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_PlayingProbe)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_StartThenWaitingStop, Start, true)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_StartThenWaitingStop, WaitingStop, false)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_BaselineDirectStartThenStop, Start, true)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_BaselineDirectStartThenStop, Stop, false)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartSpecificPresentationOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    std::unique_ptr<ImpressStage> ownStage;
    std::unique_ptr<ImpressPresenter> ownPresenter;
    return runBenchmarks(argc, argv, [&] {
        if (const auto why = ImpressStage::missing()) {
            std::fprintf(stderr, "bench_Impress: %s\n", qPrintable(*why));
            return 1;
        }
        ownStage = std::make_unique<ImpressStage>();
        if (!ownStage->prepare()) {
            std::fprintf(stderr, "bench_Impress: %s\n", qPrintable(ownStage->error()));
            return 1;
        }
        stage = ownStage.get();
        ImpressPresenter::Options options;
        options.pipeName = stage->pipeName();
        options.sofficeArguments = stage->profileArguments();
        ownPresenter = std::make_unique<ImpressPresenter>(options);
        presenter = ownPresenter.get();
        // Opened as a user opens it; the first request adds the acceptor and connects.
        if (!stage->startOffice(stage->deck(QStringLiteral("deck.odp"))) ||
            !waitUntil([] { return !presenter->performNow(request(Kind::goToSlide, 1)).has_value(); }, 60s)) {
            std::fprintf(stderr, "bench_Impress: LibreOffice did not come up\n");
            return 1;
        }
        // The first show of a freshly opened deck can stall and be started again, seconds later: every case, the
        // baselines too, meets an office that has shown the deck once.
        if (presenter->performNow(request(Kind::start)) || presenter->performNow(request(Kind::stopAndWait))) {
            std::fprintf(stderr, "bench_Impress: the first slide show did not start and end\n");
            return 1;
        }
        return 0;
    });
}
