// The receiver on loopback: how long a datagram takes from the sender to its cue record on the main thread, and
// the highest rate the receiver sustains without losing datagrams.
#include "BenchSupport.hpp"

#include "Engine/VarnelModel.hpp"
#include "Platform/UserDefaults.hpp"

#include "support/LoopbackSocket.hpp"
#include "support/OSCBytes.hpp"

#include <QCoreApplication>
#include <QHash>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class MemoryDefaults final : public UserDefaults {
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

// A listening model whose collaborators never run anything, and a sender socket.
struct Rig {
    MemoryDefaults defaults;
    VarnelModel model;
    LoopbackSocket sender;
    quint16 port = LoopbackSocket::freePort();
    int received = 0; // cues opened
    QUuid newest;

    static VarnelModel::Collaborators quiet() {
        VarnelModel::Collaborators collaborators;
        collaborators.runCommand = [](Command) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        return collaborators;
    }

    Rig() : model(defaults, quiet()) {
        auto settings = model.settings();
        settings.port = port;
        model.save(settings);
        QObject::connect(&model, &VarnelModel::cuesChanged, [this] {
            if (!model.cues().isEmpty() && model.cues().front().id != newest) {
                newest = model.cues().front().id;
                ++received;
            }
        });
        model.start();
        QCoreApplication::processEvents();
    }
    ~Rig() {
        model.stop();
        while (model.listener() != VarnelModel::Listener::stopped)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }

    void send(const QByteArray& bytes) const { sender.send(bytes, port); }

    bool waitFor(int count, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (received < count && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        return received >= count;
    }

    qint64 reportedDrops() const {
        qint64 total = 0;
        for (const auto& entry : model.log())
            if (entry.text.startsWith(QStringLiteral("Receiver busy. Dropped ")))
                total += entry.text.section(QLatin1Char(' '), 3, 3).toLongLong();
        return total;
    }
};

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// One datagram at a time, from sendto() to the moment its cue record exists on the main thread.
void BM_DatagramToCue(benchmark::State& state) {
    Rig rig;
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
BENCHMARK(BM_DatagramToCue)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);

// Datagrams paced at a fixed rate from another thread for half a second while the main thread dispatches them;
// reports how many were lost (dropped by the stream and reported, or lost before it).
void BM_SustainedRate(benchmark::State& state) {
    const auto rate = state.range(0);
    const auto duration = std::chrono::milliseconds(500);
    const auto count = static_cast<int>(rate * duration.count() / 1000);
    for (auto _ : state) {
        Rig rig;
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
        rig.waitFor(count, std::chrono::milliseconds(1000));
        state.counters["sent"] = count;
        state.counters["lost"] = count - rig.received;
        state.counters["reported_drops"] = static_cast<double>(rig.reportedDrops());
    }
}
BENCHMARK(BM_SustainedRate)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(50000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv);
}
