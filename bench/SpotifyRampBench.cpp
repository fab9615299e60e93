// A one-second Spotify fade on real timers, through a transport whose every call runs on its own serial queue and
// takes a little time there, as a player on the session bus does. Reports how far the ramp's length is from its
// target (the Part allows one 50 ms tick) and how many volume changes it sent in any one second (at most 20).
#include "BenchSupport.hpp"

#include "Executors/SpotifyFadeController.hpp"
#include "Executors/SpotifyTransport.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Platform.hpp"
#include "Runtime/MainThread.hpp"
#include "Runtime/SerialQueue.hpp"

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
constexpr auto callCost = 2ms; // what one round trip to Spotify takes

// Spotify's side of the calls, on the transport queue's thread.
class BenchTransport final : public SpotifyTransport {
    static SerialQueue& queue() { return SerialQueue::named(QStringLiteral("bench.spotify.events")); }
    // One call as Spotify answers it: after its cost, under the lock.
    template <typename F> auto call(F body) {
        std::this_thread::sleep_for(callCost);
        std::lock_guard lock(m_mutex);
        return body();
    }

public:
    struct Change {
        Instant at;
        int volume;
    };

    QCoro::Task<qint32> prepare(CancellationToken) override { co_return spotifyPid; }
    QCoro::Task<bool> isPlaying(qint32) override {
        auto work = [this] {
            return call([this] {
                if (m_playing && !m_rampStart)
                    m_rampStart = platform().clock().now();
                return m_playing;
            });
        };
        co_return co_await queue().run(work);
    }
    QCoro::Task<int> volume(qint32) override {
        auto work = [this] { return call([this] { return m_volume; }); };
        co_return co_await queue().run(work);
    }
    QCoro::Task<> setVolume(int volume, qint32) override {
        auto work = [this, volume] {
            call([this, volume] {
                m_volume = volume;
                m_changes.push_back({platform().clock().now(), volume});
                return 0;
            });
        };
        co_await queue().run(work);
    }
    QCoro::Task<> setPlaying(bool playing, qint32) override {
        auto work = [this, playing] {
            call([this, playing] {
                m_playing = playing;
                return 0;
            });
        };
        co_await queue().run(work);
    }
    QCoro::Task<bool> canSetVolume(qint32) override { co_return true; }
    QCoro::Task<std::optional<QString>> perform(SpotifyRequest, std::optional<qint32>, CancellationToken) override {
        co_return std::nullopt;
    }

    void reset() {
        std::lock_guard lock(m_mutex);
        m_volume = 100;
        m_playing = false;
        m_changes.clear();
        m_rampStart.reset();
    }
    std::vector<Change> changes() const {
        std::lock_guard lock(m_mutex);
        return m_changes;
    }
    Instant rampStart() const {
        std::lock_guard lock(m_mutex);
        return m_rampStart.value_or(Instant{});
    }

private:

    mutable std::mutex m_mutex;
    int m_volume = 100;
    bool m_playing = false;
    std::vector<Change> m_changes;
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
    auto transport = std::make_shared<BenchTransport>();

    double worstErrorMs = 0;
    double totalErrorMs = 0;
    int mostPerSecond = 0;
    double shortestGapMs = 1e9;
    int sent = 0;
    {
        Load load(Load::Kind(state.range(0)));
        for (auto _ : state) {
            transport->reset();
            SpotifyFadeController controller(transport, nullptr);
            controller.submit(SpotifyRequest{}, fadeTenths, false, {}, {});
            while (controller.hasWorker())
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);

            const auto changes = transport->changes(); // the first one silences Spotify before playback
            std::vector<Instant> ramp;
            for (std::size_t i = 1; i < changes.size(); ++i)
                ramp.push_back(changes[i].at);
            if (ramp.empty() || changes.back().volume != 100) {
                state.SkipWithError("The fade did not end at its target volume.");
                return;
            }
            const double lengthMs = duration<double, std::milli>(ramp.back() - transport->rampStart()).count();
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
