// Validating and encoding the largest settings document the limits allow: 128 entries in each of the four lists,
// every sequence holding 16 steps of all four kinds. The model does both on every save, on the main thread.
#include "LargestDocument.hpp"

#include <benchmark/benchmark.h>

namespace {
void validateAll(const VarnelSettings& settings) {
    QSet<QString> reserved = settings.validatedMappings().addresses();
    reserved.unite(settings.validatedLocalActions(reserved).addresses());
    reserved.unite(settings.validatedVisualActions(reserved).addresses());
    benchmark::DoNotOptimize(settings.validatedSequences(reserved));
}

void BM_ValidateAndEncodeLargestDocument(benchmark::State& state) {
    const VarnelSettings settings = largestDocument();
    validateAll(settings); // throws if the document were not valid
    for (auto _ : state) {
        validateAll(settings);
        benchmark::DoNotOptimize(settings.toJson());
    }
    state.counters["bytes"] = double(settings.toJson().size());
}
BENCHMARK(BM_ValidateAndEncodeLargestDocument)->Unit(benchmark::kMillisecond);

void BM_ValidateLargestDocument(benchmark::State& state) {
    const VarnelSettings settings = largestDocument();
    for (auto _ : state)
        validateAll(settings);
}
BENCHMARK(BM_ValidateLargestDocument)->Unit(benchmark::kMillisecond);

void BM_EncodeLargestDocument(benchmark::State& state) {
    const VarnelSettings settings = largestDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(settings.toJson());
}
BENCHMARK(BM_EncodeLargestDocument)->Unit(benchmark::kMillisecond);

void BM_DecodeLargestDocument(benchmark::State& state) {
    const QByteArray json = largestDocument().toJson();
    for (auto _ : state)
        benchmark::DoNotOptimize(VarnelSettings::fromJson(json));
}
BENCHMARK(BM_DecodeLargestDocument)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
