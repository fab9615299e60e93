// The Mappings page with the largest document the limits allow: one keystroke in the search (filter and the list's
// refresh) and one model change (rows and cards derived again), each against a 16 ms frame.
#include "BenchSupport.hpp"
#include "Engine/MappingRow.hpp"
#include "Engine/VarnelModel.hpp"
#include "Pages/Mappings/ProductMappings.hpp"
#include "Pages/Mappings/State/MappingsPageState.hpp"
#include "support/FakeDesktop.hpp"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

VarnelSettings largestDocument() {
    VarnelSettings settings;
    settings.mappings.clear();
    ApplicationWorkspace workspace;
    QList<VisualAction> visual;
    QList<LocalAction> scripts;
    QList<SequenceMapping> sequences;
    for (int i = 0; i < VarnelSettings::mappingLimit; ++i) {
        const Action action = i % 2 == 0 ? Action::keynoteNext : Action::keynoteStart;
        Mapping mapping(QStringLiteral("/show/cue/%1").arg(i), action);
        mapping.displayName = QStringLiteral("Cue %1 Caf\u00E9").arg(i);
        settings.mappings.append(mapping);
        const QString app = QStringLiteral("org.example.App%1").arg(i % 24);
        workspace.include(app, QStringLiteral("App %1").arg(i % 24));
        visual.append(VisualAction(QStringLiteral("Key %1").arg(i), QStringLiteral("/app/key/%1").arg(i), app,
                                   VisualAction::Keyboard{RecordedShortcut{124, 0, QStringLiteral("\u2192")}}));
        LocalAction script;
        script.setName(QStringLiteral("Script %1").arg(i));
        script.setAddress(QStringLiteral("/script/%1").arg(i));
        script.setSource(QStringLiteral("echo %1").arg(i));
        script.setLanguage(LocalAction::Language::shell);
        scripts.append(script);
        SequenceMapping sequence;
        sequence.name = QStringLiteral("Sequence %1").arg(i);
        sequence.address = QStringLiteral("/sequence/%1").arg(i);
        for (int step = 0; step < SequenceMapping::actionLimit; ++step)
            sequence.steps.append(Mapping(QStringLiteral("/s/%1/%2").arg(i).arg(step), Action::keynoteNext));
        sequences.append(sequence);
    }
    settings.setVisualActions(visual);
    settings.setLocalActions(scripts);
    settings.setSequences(sequences);
    settings.setWorkspace(workspace);
    return settings;
}

struct Page {
    FakeDesktop desktop;
    std::unique_ptr<VarnelModel> model;
    std::unique_ptr<ProductPermissions> permissions;
    std::unique_ptr<ProductMappings> page;

    explicit Page(bool grouped) {
        desktop.userDefaults().setData(VarnelModel::settingsKey, largestDocument().toJson());
        desktop.userDefaults().setValue(MappingsPageState::groupedKey, grouped);
        model = std::make_unique<VarnelModel>(desktop.userDefaults());
        permissions = std::make_unique<ProductPermissions>(
            [](ProductPermissions::Target) { return false; },
            [](ProductPermissions::Target, bool) { return ProductPermissions::Status::allowed(); });
        page = std::make_unique<ProductMappings>(
            *model, *permissions, [](MappingRow) {}, [](std::optional<QString>) {}, [] {});
        page->resize(1060, 730);
        page->show();
        QCoreApplication::processEvents();
    }
};

// One keystroke in the flat list: the filter over every row and the list showing the result.
void BM_SearchKeystroke(benchmark::State& run) {
    Page page(false);
    if (MappingRow::all(page.model->settings()).size() != 4 * VarnelSettings::mappingLimit) {
        run.SkipWithError("the document did not load");
        return;
    }
    bool longer = false;
    for (auto _ : run) {
        page.page->state().setQuery(longer ? QStringLiteral("cafe 12") : QStringLiteral("cafe 1"));
        page.page->refreshNow(); // the page's one refresh for the change, without waiting for the next frame
        QCoreApplication::processEvents();
        longer = !longer;
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// One model change seen by the card layout: rows, filtered rows and cards derived again.
void BM_DeriveRowsAndCards(benchmark::State& run) {
    Page page(true);
    for (auto _ : run) {
        auto& state = page.page->state();
        benchmark::DoNotOptimize(state.rows());
        benchmark::DoNotOptimize(state.filtered());
        benchmark::DoNotOptimize(state.cards());
    }
}
BENCHMARK(BM_DeriveRowsAndCards)->Unit(benchmark::kMillisecond);

// The same change as the user sees it: a row switched off, saved, and the grid refreshed once.
void BM_ModelChangeRefresh(benchmark::State& run) {
    Page page(true);
    const QUuid id = page.model->settings().mappings.first().id;
    bool enabled = false;
    for (auto _ : run) {
        run.PauseTiming();
        page.model->setMappingEnabled(enabled, id); // the save itself is the model's, not the page's
        run.ResumeTiming();
        page.page->refreshNow();
        QCoreApplication::processEvents();
        enabled = !enabled;
    }
}
BENCHMARK(BM_ModelChangeRefresh)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks<QApplication>(argc, argv);
}
