// The receiver on loopback: how long a datagram takes from the sender to its cue record on the main thread, the
// highest rate the receiver sustains without losing datagrams, floods of the cues that do no work (unknown,
// disabled, refused by a full action queue) with every datagram accounted for, and real cues amid a flood. The
// cases with a `window` run again with the main window shown (offscreen, 1060 × 730) on the Overview (1), on the
// Activity page (2), or on the Overview after the Activity page was shown (3, so that both pages exist); the pages
// share the main thread with the cue engine. The document is the bench's three mappings, so the Overview's recent
// cues are in sight and redrawn (bench_Overview covers the largest document's attention card).
#include "BenchSupport.hpp"

#include "Engine/UDPReceiver.hpp"
#include "Engine/VarnelModel.hpp"
#include "Platform/KeyValueStore.hpp"
#include "Platform/Permissions/ProductPermissions.hpp"
#include "Shell/ProductWindow.hpp"

#include "support/LoopbackSocket.hpp"
#include "support/OSCBytes.hpp"

#include <QApplication>
#include <QHash>

#include "Platform/Sleep.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class MemoryDefaults final : public KeyValueStore {
public:
    std::optional<QVariant> value(const QString& key) const override {
        const auto found = m_values.constFind(key);
        return found == m_values.cend() ? std::nullopt : std::optional<QVariant>(*found);
    }
    std::optional<QString> setValue(const QString& key, const QVariant& value) override {
        m_values.insert(key, value);
        return std::nullopt;
    }
    std::optional<QString> remove(const QString& key) override {
        m_values.remove(key);
        return std::nullopt;
    }

private:
    QHash<QString, QVariant> m_values;
};

// An unmapped cue: the cheapest complete path (cue opened, marked unknown, one log line).
QByteArray datagram(int number) {
    return OSCBytes::message("/bench/" + QByteArray::number(number));
}

} // namespace

// The model's own handling of one event, reached as the tests reach it, to measure the main thread's part alone.
struct DispatchTestAccess {
    static void receive(VarnelModel& model, const UDPReceiver::Event& event) { model.receive(event); }
};

namespace {

// The cues of a flood: each opens a record and is refused before any work runs. `mixed` alternates unknown and
// disabled addresses.
enum class Flood { unknown, disabled, queueFull, mixed };

// What the main window shows meanwhile, if it is open.
enum class Window { none, overview, activity, overviewAfterActivity };

QByteArray floodDatagram(Flood flood, int number) {
    switch (flood) {
    case Flood::unknown:
        return datagram(number);
    case Flood::disabled:
        return OSCBytes::message("/bench/disabled");
    case Flood::queueFull:
        return OSCBytes::message("/bench/held");
    case Flood::mixed:
        return number % 2 == 0 ? datagram(number) : OSCBytes::message("/bench/disabled");
    }
    return {};
}

// A cue that runs: its command (which does nothing) is counted.
const QByteArray realCue = OSCBytes::message("/bench/real");

// A listening model whose collaborators never run anything (or, with `hold`, run one command until released), and
// a sender socket, with the main window shown if asked. It counts the cue records opened, the commands run and the
// drops the log reports.
struct Rig {
    MemoryDefaults defaults;
    std::shared_ptr<std::atomic<bool>> held = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> commandsRun = std::make_shared<std::atomic<int>>(0);
    VarnelModel model;
    ProductPermissions permissions{[](ProductPermissions::Target) { return false; },
                                   [](ProductPermissions::Target, ProductPermissions::ProbeKind) {
                                       return ProductPermissions::Status::appNotRunning();
                                   }};
    std::unique_ptr<ProductWindow> window;
    LoopbackSocket sender;
    quint16 port = LoopbackSocket::freePort();
    qint64 received = 0; // cues opened
    qint64 drops = 0;    // as the log reports them
    QUuid newest;
    QUuid newestLine;

    static VarnelModel::Collaborators quiet(std::shared_ptr<std::atomic<bool>> held,
                                            std::shared_ptr<std::atomic<int>> run) {
        VarnelModel::Collaborators collaborators;
        collaborators.runBuiltIn = [held, run](ActionRequest) -> QCoro::Task<std::optional<QString>> {
            ++*run;
            while (*held)
                co_await sleepFor(std::chrono::milliseconds(5));
            co_return std::nullopt;
        };
        return collaborators;
    }

    explicit Rig(Flood flood = Flood::unknown, Window shown = Window::none)
        : model(defaults, quiet(held, commandsRun)) {
        auto settings = model.settings();
        settings.port = port;
        Mapping disabled(QStringLiteral("/bench/disabled"), Action::keynoteNext);
        disabled.setEnabled(false);
        settings.mappings = {disabled, Mapping(QStringLiteral("/bench/held"), Action::keynoteNext),
                             Mapping(QStringLiteral("/bench/real"), Action::keynoteNext)};
        model.save(settings);
        if (shown != Window::none) {
            window = std::make_unique<ProductWindow>(model, permissions);
            window->setSection(shown == Window::overview ? ProductSection::overview : ProductSection::activity);
            if (shown == Window::overviewAfterActivity)
                window->setSection(ProductSection::overview);
            window->resize(1060, 730);
            window->show();
            QCoreApplication::processEvents();
        }
        QObject::connect(&model, &VarnelModel::cuesChanged, [this] {
            if (!model.cues().isEmpty() && model.cues().front().id != newest) {
                newest = model.cues().front().id;
                ++received;
            }
        });
        QObject::connect(&model, &VarnelModel::logChanged, [this] {
            if (model.log().isEmpty() || model.log().front().id == newestLine)
                return;
            newestLine = model.log().front().id;
            const QString& text = model.log().front().text;
            if (text.startsWith(QStringLiteral("Receiver busy. Dropped ")))
                drops += text.section(QLatin1Char(' '), 3, 3).toLongLong();
        });
        model.start();
        QCoreApplication::processEvents();
        if (flood == Flood::queueFull) {
            // One job runs and stays; sixteen wait behind it, so every later cue finds the queue full.
            *held = true;
            for (int i = 0; i <= static_cast<int>(VarnelModel::actionQueueLimit); ++i)
                send(floodDatagram(flood, i));
            waitFor(VarnelModel::actionQueueLimit + 1, std::chrono::milliseconds(1000));
            received = 0;
            drops = 0;
        }
    }
    ~Rig() {
        *held = false;
        model.stop();
        while (model.listener() != VarnelModel::Listener::stopped || model.isActionBusy())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }

    void send(const QByteArray& bytes) const { sender.send(bytes, port); }

    bool waitFor(qint64 count, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (received < count && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        return received >= count;
    }

    // Until every datagram is a cue record or a reported drop, or the limit passes.
    void waitForAccount(qint64 sent, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (received + drops < sent && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }

    qint64 reportedDrops() const { return drops; }
};

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// One datagram at a time, from sendto() to the moment its cue record exists on the main thread.
void BM_DatagramToCue(benchmark::State& state) {
    Rig rig(Flood::unknown, static_cast<Window>(state.range(0)));
    std::vector<double> latencies;
    int number = 0;
    for (auto _ : state) {
        const int expected = rig.received + 1;
        const auto sent = Clock::now();
        rig.send(datagram(number++));
        while (rig.received < expected)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        const auto elapsed = std::chrono::duration<double, std::micro>(Clock::now() - sent).count();
        latencies.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e6);
    }
    state.counters["p50_us"] = percentile(latencies, 0.50);
    state.counters["p99_us"] = percentile(latencies, 0.99);
}
BENCHMARK(BM_DatagramToCue)
    ->ArgName("window")
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond);

// Datagrams paced at a fixed rate from another thread for half a second while the main thread dispatches them;
// reports how many were lost (dropped by the stream and reported, or lost before it).
void BM_SustainedRate(benchmark::State& state) {
    const auto shown = static_cast<Window>(state.range(0));
    const auto rate = state.range(1);
    const auto duration = std::chrono::milliseconds(500);
    const auto count = static_cast<int>(rate * duration.count() / 1000);
    for (auto _ : state) {
        Rig rig(Flood::unknown, shown);
        std::atomic<bool> done{false};
        std::thread sender([&] {
            const auto start = Clock::now();
            for (int i = 0; i < count; ++i) {
                const auto due = start + std::chrono::nanoseconds(static_cast<qint64>(1e9 * i / double(rate)));
                while (Clock::now() < due) {
                }
                rig.send(datagram(i));
            }
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        sender.join();
        rig.waitForAccount(count, std::chrono::milliseconds(1000));
        state.counters["sent"] = count;
        state.counters["lost"] = count - rig.received;
        state.counters["reported_drops"] = static_cast<double>(rig.reportedDrops());
    }
}
BENCHMARK(BM_SustainedRate)
    ->ArgNames({"window", "rate"})
    ->ArgsProduct({{0}, {1000, 2000, 5000, 10000, 20000, 50000, 100000}})
    ->ArgsProduct({{1, 2}, {10000, 100000}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A flood of one kind of cue for one second at a paced rate (0: as fast as one sender can), then the account:
// every datagram sent is a cue record or a reported drop. `cues_per_s` is the rate at which cue records were
// opened, from the first send to the last record.
void BM_Flood(benchmark::State& state) {
    const auto flood = static_cast<Flood>(state.range(0));
    const auto rate = state.range(1);
    const auto shown = static_cast<Window>(state.range(2));
    const int count = rate > 0 ? static_cast<int>(rate) : 300000;
    for (auto _ : state) {
        Rig rig(flood, shown);
        std::atomic<bool> done{false};
        const auto start = Clock::now();
        std::thread sender([&] {
            for (int i = 0; i < count; ++i) {
                if (rate > 0) {
                    const auto due = start + std::chrono::nanoseconds(static_cast<qint64>(1e9 * i / double(rate)));
                    while (Clock::now() < due) {
                    }
                }
                rig.send(floodDatagram(flood, i));
            }
            done = true;
        });
        auto lastRecord = start;
        qint64 seen = 0;
        const auto note = [&] {
            if (rig.received != seen) {
                seen = rig.received;
                lastRecord = Clock::now();
            }
        };
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            note();
        }
        sender.join();
        const auto deadline = Clock::now() + std::chrono::seconds(3);
        while (rig.received + rig.drops < count && Clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            note();
        }
        const double seconds = std::chrono::duration<double>(lastRecord - start).count();
        state.SetIterationTime(seconds);
        state.counters["sent"] = count;
        state.counters["cues"] = static_cast<double>(rig.received);
        state.counters["reported_drops"] = static_cast<double>(rig.drops);
        state.counters["unaccounted"] = static_cast<double>(count - rig.received - rig.drops);
        state.counters["lost_pct"] = 100.0 * static_cast<double>(count - rig.received) / count;
        state.counters["cues_per_s"] = seconds > 0 ? static_cast<double>(rig.received) / seconds : 0;
    }
}
// The main thread's cost of one cue of a flood, from a decoded datagram to its cue record and log line, without the
// network: what bounds the rate the main thread can sustain.
void BM_DispatchOne(benchmark::State& state) {
    const auto flood = static_cast<Flood>(state.range(0));
    Rig rig(flood);
    std::vector<UDPReceiver::Event> events;
    for (int i = 0; i < 1000; ++i) {
        const QByteArray address = flood == Flood::unknown    ? "/bench/" + QByteArray::number(i)
                                   : flood == Flood::disabled ? QByteArray("/bench/disabled")
                                                              : QByteArray("/bench/held");
        events.push_back(UDPReceiver::Messages{{OSCMessage{QString::fromLatin1(address), std::nullopt}}, 0});
    }
    std::size_t next = 0;
    for (auto _ : state) {
        DispatchTestAccess::receive(rig.model, events[next]);
        next = (next + 1) % events.size();
    }
    state.counters["cues_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DispatchOne)->ArgName("kind")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_Flood)
    ->ArgNames({"kind", "rate", "window"})
    ->ArgsProduct({{static_cast<int>(Flood::unknown), static_cast<int>(Flood::disabled),
                    static_cast<int>(Flood::queueFull)},
                   {100000, 0},
                   {0}})
    ->ArgsProduct({{static_cast<int>(Flood::unknown), static_cast<int>(Flood::disabled)}, {100000}, {1, 2, 3}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Ten real cues, spread over one second of a flood of unknown and disabled addresses at a paced rate: how many of
// them ran (`real_ran`, of 10), and the flood's account.
void BM_RealCuesAmidFlood(benchmark::State& state) {
    const auto shown = static_cast<Window>(state.range(0));
    const auto rate = state.range(1);
    constexpr int real = 10;
    const int count = static_cast<int>(rate);
    for (auto _ : state) {
        Rig rig(Flood::mixed, shown);
        std::atomic<bool> done{false};
        const auto start = Clock::now();
        std::thread sender([&] {
            for (int i = 0; i < count; ++i) {
                const auto due = start + std::chrono::nanoseconds(static_cast<qint64>(1e9 * i / double(rate)));
                while (Clock::now() < due) {
                }
                // Every count/10-th datagram, half a step in, is a real cue instead.
                rig.send(i % (count / real) == count / real / 2 ? realCue : floodDatagram(Flood::mixed, i));
            }
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        sender.join();
        rig.waitForAccount(count, std::chrono::milliseconds(3000));
        const auto settled = Clock::now() + std::chrono::milliseconds(200); // the last real cue's command
        while (Clock::now() < settled)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        state.counters["real_ran"] = rig.commandsRun->load();
        state.counters["sent"] = count;
        state.counters["cues"] = static_cast<double>(rig.received);
        state.counters["reported_drops"] = static_cast<double>(rig.drops);
        state.counters["unaccounted"] = static_cast<double>(count - rig.received - rig.drops);
    }
}
BENCHMARK(BM_RealCuesAmidFlood)
    ->ArgNames({"window", "rate"})
    ->ArgsProduct({{0, 1, 2, 3}, {2000, 5000, 10000}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks<QApplication>(argc, argv);
}
