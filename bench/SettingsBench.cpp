// Validating and encoding the largest settings document the limits allow: 128 entries in each of the four lists,
// every sequence holding 16 steps of all four kinds. The model does both on every save, on the main thread.
#include "VarnelCore/VarnelSettings.hpp"

#include <benchmark/benchmark.h>

namespace {
VarnelSettings largestDocument() {
    const qsizetype limit = VarnelSettings::mappingLimit;
    VarnelSettings settings;
    settings.mappings.clear();
    const Action actions[] = {Action::keynoteNext, Action::keynoteGoto, Action::spotifyPlay, Action::shortcut};
    for (qsizetype i = 0; i < limit; ++i) {
        Mapping mapping(QStringLiteral("/mapping/%1").arg(i), actions[i % 4], QStringLiteral("Shortcut %1").arg(i));
        mapping.displayName = QStringLiteral("Mapping %1").arg(i);
        if (mapping.action == Action::spotifyPlay)
            mapping.fadeTenths = 20;
        settings.mappings.append(mapping);
    }
    const auto script = [](const QString& address, qsizetype i) {
        LocalAction action;
        action.setName(QStringLiteral("Script %1").arg(i));
        action.setAddress(address);
        action.setSource(QStringLiteral("tell application \"Finder\" to activate -- %1").arg(i));
        action.setEnabled(true);
        return action;
    };
    const auto guided = [](const QString& address, qsizetype i) {
        return VisualAction(QStringLiteral("Guided %1").arg(i), address, QStringLiteral("com.example.app"),
                            VisualAction::Menu{{QStringLiteral("File"), QStringLiteral("Export…")}});
    };
    QList<LocalAction> scripts;
    QList<VisualAction> guidedActions;
    QList<SequenceMapping> sequences;
    for (qsizetype i = 0; i < limit; ++i) {
        scripts.append(script(QStringLiteral("/script/%1").arg(i), i));
        guidedActions.append(guided(QStringLiteral("/guided/%1").arg(i), i));
        SequenceMapping sequence;
        sequence.name = QStringLiteral("Sequence %1").arg(i);
        sequence.address = QStringLiteral("/sequence/%1").arg(i);
        for (qsizetype s = 0; s < SequenceMapping::actionLimit; s += 4) {
            sequence.steps.append(Mapping(QStringLiteral("/step/%1").arg(s), Action::keynoteNext));
            sequence.steps.append(guided(QStringLiteral("/step/%1").arg(s + 1), s));
            sequence.steps.append(script(sequence.address, s));
            sequence.steps.append(SequenceStep::Wait{QUuid::createUuid(), 5});
        }
        sequences.append(sequence);
    }
    settings.setLocalActions(scripts);
    settings.setVisualActions(guidedActions);
    settings.setSequences(sequences);
    return settings;
}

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
