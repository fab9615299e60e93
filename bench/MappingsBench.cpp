// The Mappings page with the largest document the limits allow, every script 16 KB: one keystroke in the search
// (filter and the list's refresh) and one model change (rows and cards derived again), each against a 16 ms frame.
#include "BenchSupport.hpp"
#include "LargestDocument.hpp"

#include "Engine/MappingRow.hpp"
#include "Engine/VarnelModel.hpp"
#include "Pages/Mappings/ProductMappings.hpp"
#include "Pages/Mappings/State/MappingsPageState.hpp"
#include "support/FakeDesktop.hpp"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr qsizetype scriptBytes = 16384;
constexpr int workspaceApplications = 24;

struct Page {
    FakeDesktop desktop;
    std::unique_ptr<VarnelModel> model;
    std::unique_ptr<ProductPermissions> permissions;
    std::unique_ptr<ProductMappings> page;

    explicit Page(bool grouped) {
        desktop.keyValueStore().setData(VarnelModel::settingsKey,
                                        largestDocument(scriptBytes, workspaceApplications).toJson());
        desktop.keyValueStore().setValue(MappingsPageState::groupedKey, grouped);
        model = std::make_unique<VarnelModel>(desktop.keyValueStore());
        permissions =
            std::make_unique<ProductPermissions>([](ProductPermissions::Target) { return false; },
                                                 [](ProductPermissions::Target, ProductPermissions::ProbeKind) {
                                                     return ProductPermissions::Status::allowed();
                                                 });
        page = std::make_unique<ProductMappings>(
            *model, *permissions, [](MappingRow) {}, [](std::optional<QString>) {}, [] {});
        page->resize(1060, 730);
        page->show();
        settle();
    }

    // The page's one refresh for a change, without waiting for the next frame, and the paint it asks for.
    void settle() {
        page->refreshNow();
        QCoreApplication::processEvents();
        page->repaint();
    }
};

// One keystroke in the flat list: the filter over every row and the list showing the result. The rows' texts were
// folded at the first keystroke; this one folds only the query.
void BM_SearchKeystroke(benchmark::State& run) {
    Page page(false);
    if (MappingRow::all(page.model->settings()).size() != 4 * VarnelSettings::mappingLimit) {
        run.SkipWithError("the document did not load");
        return;
    }
    page.page->state().setQuery(QStringLiteral("cafe"));
    page.settle();
    bool longer = false;
    for (auto _ : run) {
        page.page->state().setQuery(longer ? QStringLiteral("cafe 12") : QStringLiteral("cafe 1"));
        page.settle();
        longer = !longer;
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// The first keystroke on a page just built: every row's texts folded once, 2 MB of script among them.
void BM_FirstKeystroke(benchmark::State& run) {
    for (auto _ : run) {
        run.PauseTiming();
        auto page = std::make_unique<Page>(false);
        run.ResumeTiming();
        page->page->state().setQuery(QStringLiteral("cafe"));
        page->settle();
        run.PauseTiming();
        page.reset();
        run.ResumeTiming();
    }
}
BENCHMARK(BM_FirstKeystroke)->Unit(benchmark::kMillisecond)->Iterations(5);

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

// The same change as the user sees it: a row switched off, saved, and the page refreshed once, in the card grid
// (grouped 1) or the flat list (grouped 0), which is told of that row alone.
void BM_ModelChangeRefresh(benchmark::State& run) {
    Page page(run.range(0) != 0);
    const QUuid id = page.model->settings().mappings.first().id;
    bool enabled = false;
    for (auto _ : run) {
        run.PauseTiming();
        page.model->setMappingEnabled(enabled, id); // the save itself is the model's, not the page's
        run.ResumeTiming();
        page.settle();
        enabled = !enabled;
    }
}
BENCHMARK(BM_ModelChangeRefresh)->ArgName("grouped")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks<QApplication>(argc, argv);
}
