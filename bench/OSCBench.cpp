#include "VarnelCore/OSC.hpp"

#include "support/OSCBytes.hpp"

#include <benchmark/benchmark.h>
#include <lo/lo.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Decodes typical cue datagrams with our decoder and, in the same run, with liblo's deserialiser, then prints how
// many times faster ours is on each. liblo checks less than we do (no address rule, no time tags, no limits).
namespace {

using namespace OSCBytes;

struct Datagram {
    const char* name;
    QByteArray bytes;
    bool bundle;
};

std::vector<Datagram> datagrams() {
    QList<QByteArray> cues;
    for (int i = 0; i < 128; ++i) {
        const QByteArray address = "/keynote/slide/" + QByteArray::number(i);
        cues.append(i % 2 ? message(address, ",i", u32(static_cast<quint32>(i))) : message(address));
    }
    // The largest datagram: a blob filling it up. 65,507 bytes cannot be aligned, so both refuse it; 65,504 is
    // the largest one that decodes.
    const QByteArray head = message("/cue/payload", ",b");
    QByteArray largest = head + u32(65504 - head.size() - 4) + QByteArray(65504 - head.size() - 4, 'x');
    QList<QByteArray> texts;
    QByteArray tags = ",";
    QByteArray arguments;
    while (str("/cue/texts").size() + str(tags + "s").size() + arguments.size() + 64 <= 65504) {
        tags += 's';
        arguments += str(QByteArray(59, 'a' + arguments.size() % 26));
    }
    return {
        {"NoArgument", message("/keynote/next"), false},
        {"Integer", message("/keynote/slide", ",i", u32(12)), false},
        {"Bundle128", bundle(1, cues), true},
        {"Datagram65507", largest + QByteArray(3, '\0'), false},
        {"Blob65504", largest, false},
        {"Strings65504", message("/cue/texts", tags, arguments), false},
    };
}

const QDateTime now = QDateTime::currentDateTimeUtc();

void decodeWithQuorvel(benchmark::State& state, const QByteArray& bytes) {
    for (auto _ : state) {
        auto decoded = OSC::decode(bytes, now);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}

int countMessage(const char*, const char*, lo_arg**, int, lo_message, void* count) {
    ++*static_cast<int*>(count);
    return 0;
}

void quiet(int, const char*, const char*) {}

void decodeWithLiblo(benchmark::State& state, const QByteArray& bytes, bool bundle) {
    // liblo reads a bundle only through a server's dispatch; a message it deserialises on its own.
    static lo_server server = [] {
        lo_server s = lo_server_new_with_proto(nullptr, LO_UDP, quiet);
        return s;
    }();
    static int count = 0;
    static bool registered = (lo_server_add_method(server, nullptr, nullptr, countMessage, &count), true);
    (void)registered;
    QByteArray copy = bytes; // liblo takes a mutable pointer
    void* data = copy.data();
    for (auto _ : state) {
        if (bundle) {
            benchmark::DoNotOptimize(lo_server_dispatch_data(server, data, static_cast<size_t>(copy.size())));
        } else {
            int result = 0;
            lo_message decoded = lo_message_deserialise(data, static_cast<size_t>(copy.size()), &result);
            benchmark::DoNotOptimize(decoded);
            if (decoded)
                lo_message_free(decoded);
        }
    }
    if (copy != bytes)
        state.SkipWithError("liblo changed the datagram in place");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}

// Prints the usual table, then one line per datagram with the ratio of liblo's time to ours.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            // With repetitions, the median stands for the benchmark.
            if (run.run_type == Run::RT_Iteration && !times.count(run.run_name.str()))
                times[run.run_name.str()] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                times[run.run_name.str()] = run.GetAdjustedRealTime();
        }
    }
    void summarise(const std::vector<Datagram>& all) {
        std::printf("\nliblo time / Quorvel time (higher is better for Quorvel):\n");
        for (const Datagram& d : all) {
            const double ours = times["OSC/Quorvel/" + std::string(d.name)];
            const double theirs = times["OSC/liblo/" + std::string(d.name)];
            if (ours > 0 && theirs > 0)
                std::printf("  %-14s %10.1f ns vs %10.1f ns  %5.2fx\n", d.name, ours, theirs, theirs / ours);
        }
    }

private:
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    const std::vector<Datagram> all = datagrams();
    for (const Datagram& d : all) {
        // Our decoder must accept exactly what this benchmark means to be valid.
        const auto decoded = OSC::decode(d.bytes, now);
        if (const auto* error = std::get_if<OSCError>(&decoded); error && d.bytes.size() % 4 == 0) {
            std::fprintf(stderr, "%s: %s\n", d.name, error->what());
            return 1;
        }
        benchmark::RegisterBenchmark(("OSC/Quorvel/" + std::string(d.name)).c_str(), decodeWithQuorvel, d.bytes);
        benchmark::RegisterBenchmark(("OSC/liblo/" + std::string(d.name)).c_str(), decodeWithLiblo, d.bytes, d.bundle);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.summarise(all);
    benchmark::Shutdown();
    return 0;
}
