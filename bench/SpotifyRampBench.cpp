// A one-second Spotify fade on real timers, through the real Apple Event transport and its queue, against a
// simulated Spotify that takes a little time per event. Reports how far the ramp's length is from its target
// (the Part allows one 50 ms tick) and how many volume events it sent in any one second (at most 20).
#include "BenchSupport.hpp"

#include "Executors/SpotifyEvents.hpp"
#include "Executors/SpotifyFadeController.hpp"
#include "Platform/AppleEvents.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainThread.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <QCoreApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono;

namespace {

constexpr qint32 spotifyPid = 777;
constexpr int fadeTenths = 10;
constexpr auto eventCost = 2ms; // what one Apple Event round trip to Spotify takes

class BenchSpotify final : public RunningApplication {
public:
    pid_t processIdentifier() const override { return spotifyPid; }
    QString bundleIdentifier() const override { return SpotifyEvents::bundleIdentifier; }
    QString name() const override { return QStringLiteral("Spotify"); }
    bool isActive() const override { return false; }
    bool isHidden() const override { return false; }
    bool isTerminated() const override { return false; }
    bool isFinishedLaunching() const override { return true; }
};

class BenchWorkspace final : public Workspace {
public:
    std::vector<RunningApplicationRef> runningApplications() override { return {m_spotify}; }
    std::vector<RunningApplicationRef> runningApplications(const QString&) override { return {m_spotify}; }
    QCoro::Task<RunningApplicationRef> openApplication(QString, bool) override { co_return m_spotify; }
    std::optional<QString> openUrl(const QUrl&) override { return std::nullopt; }
    QCoro::Task<> openUrlWith(QUrl, QString, bool) override { co_return; }

private:
    RunningApplicationRef m_spotify = std::make_shared<BenchSpotify>();
};

// Spotify's side of the events, on the events queue's thread.
class BenchAppleEvents final : public AppleEvents {
public:
    struct Event {
        Instant at;
        int volume; // -1 for anything but a volume change
    };

    qint32 automationPermission(const QString&, bool) override { return permissionGranted; }

    AppleEventReply send(const AppleEventRequest& request) override {
        std::this_thread::sleep_for(eventCost);
        std::lock_guard lock(m_mutex);
        AppleEventReply reply;
        const Instant now = platform().clock().now();
        if (request.eventClass == fourCharCode("spfy")) {
            m_playing = request.eventID == fourCharCode("Play");
        } else if (request.data) {
            m_volume = *request.data;
            m_events.push_back({now, m_volume});
        } else if (request.property == fourCharCode("pVol")) {
            reply.result = AppleEventValue{std::nullopt, m_volume};
        } else {
            reply.result = AppleEventValue{m_playing ? fourCharCode("kPSP") : fourCharCode("kPSp"), std::nullopt};
            if (m_playing && !m_rampStart)
                m_rampStart = now;
        }
        return reply;
    }

    void reset() {
        std::lock_guard lock(m_mutex);
        m_volume = 100;
        m_playing = false;
        m_events.clear();
        m_rampStart.reset();
    }
    std::vector<Event> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    Instant rampStart() const {
        std::lock_guard lock(m_mutex);
        return m_rampStart.value_or(Instant{});
    }

private:
    mutable std::mutex m_mutex;
    int m_volume = 100;
    bool m_playing = false;
    std::vector<Event> m_events;
    std::optional<Instant> m_rampStart;
};

// Load on the machine while the ramp runs: every core spinning, or the main thread busy in long chunks.
class Load {
public:
    enum Kind { none, cores, mainThread };

    explicit Load(Kind kind) {
        if (kind == cores) {
            for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
                m_threads.emplace_back([this] {
                    while (!m_stop)
                        benchmark::DoNotOptimize(m_spin++);
                });
        } else if (kind == mainThread) {
            // 20 ms of main-thread work every 40 ms: wake-ups come late and values are skipped.
            m_timer.setInterval(40);
            QObject::connect(&m_timer, &QTimer::timeout, [] {
                const auto until = steady_clock::now() + 20ms;
                while (steady_clock::now() < until) {
                }
            });
            m_timer.start();
        }
    }
    ~Load() {
        m_stop = true;
        for (auto& thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_spin{0};
    std::vector<std::thread> m_threads;
    QTimer m_timer;
};

void BM_SpotifyFadeRamp(benchmark::State& state) {
    BenchWorkspace workspace;
    BenchAppleEvents appleEvents;
    Platform services = Platform::host();
    services.setWorkspace(workspace);
    services.setAppleEvents(appleEvents);
    ScopedPlatform scope(services);

    double worstErrorMs = 0;
    double totalErrorMs = 0;
    int mostPerSecond = 0;
    double shortestGapMs = 1e9;
    int sent = 0;
    {
        Load load(Load::Kind(state.range(0)));
        for (auto _ : state) {
            appleEvents.reset();
            SpotifyFadeController controller(std::make_shared<SpotifyEvents>(), nullptr,
                                             [](Command) -> QCoro::Task<std::optional<QString>> { co_return {}; });
            controller.submit(Action::spotifyPlay, fadeTenths, Command{}, false, {}, {});
            while (controller.hasWorker())
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);

            const auto events = appleEvents.events(); // the first one silences Spotify before playback
            std::vector<Instant> ramp;
            for (std::size_t i = 1; i < events.size(); ++i)
                ramp.push_back(events[i].at);
            if (ramp.empty() || events.back().volume != 100) {
                state.SkipWithError("The fade did not end at its target volume.");
                return;
            }
            const double lengthMs = duration<double, std::milli>(ramp.back() - appleEvents.rampStart()).count();
            const double errorMs = std::abs(lengthMs - fadeTenths * 100.0);
            worstErrorMs = std::max(worstErrorMs, errorMs);
            totalErrorMs += errorMs;
            sent += int(ramp.size());
            for (std::size_t i = 0; i < ramp.size(); ++i) {
                const auto last = std::upper_bound(ramp.begin() + i, ramp.end(), ramp[i] + 1s - 1ns);
                mostPerSecond = std::max(mostPerSecond, int(last - (ramp.begin() + i)));
                if (i > 0)
                    shortestGapMs =
                        std::min(shortestGapMs, duration<double, std::milli>(ramp[i] - ramp[i - 1]).count());
            }
        }
    }
    state.counters["length_error_ms"] = benchmark::Counter(totalErrorMs, benchmark::Counter::kAvgIterations);
    state.counters["worst_error_ms"] = worstErrorMs;
    state.counters["events"] = benchmark::Counter(sent, benchmark::Counter::kAvgIterations);
    state.counters["most_per_second"] = mostPerSecond;
    state.counters["shortest_gap_ms"] = shortestGapMs;
    state.counters["within_one_tick"] = worstErrorMs <= 50.0 ? 1 : 0;
}
BENCHMARK(BM_SpotifyFadeRamp)
    ->ArgName("load")
    ->Arg(Load::none)
    ->Arg(Load::cores)
    ->Arg(Load::mainThread)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv);
}
