// The Activity page with the log and the cue records at their caps (200 each, every text at the log's 1,200
// characters): one keystroke in the search field, and one new cue arriving, each up to the page drawn again. The
// goal is one frame, 16 ms.
#include "BenchSupport.hpp"
#include "Pages/Activity/ProductActivity.hpp"

#include "Engine/VarnelModel.hpp"
#include "support/FakeDesktop.hpp"

#include <QApplication>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QString longText(const QString& start) {
    QString text = start;
    while (text.size() < CueActivityLimits::textCharacters)
        text += QStringLiteral(" Receiver busy, the cue waited \u00B7 caf\u00E9 lights");
    return text.left(CueActivityLimits::textCharacters);
}

struct Page {
    FakeDesktop desktop;
    VarnelModel model{desktop.keyValueStore()};
    std::unique_ptr<ProductActivity> page;

    Page() {
        for (int i = 0; i < CueActivityLimits::logLines; ++i)
            model.record(longText(QStringLiteral("Line %1").arg(i)));
        for (int i = 0; i < CueActivityLimits::cues; ++i)
            addCue(i);
        page = std::make_unique<ProductActivity>(model);
        page->resize(1100, 760);
        page->show();
        settle();
    }

    void addCue(int i) {
        const auto id =
            model.receiveCue(QStringLiteral("/show/cue/%1").arg(i), longText(QStringLiteral("Cue %1").arg(i)));
        model.updateCue(id, CueActivity::Status::failed, longText(QStringLiteral("Detail")));
    }

    // The coalesced refresh (without waiting for the next frame) and the paint it asks for.
    void settle() {
        QApplication::processEvents();
        page->refreshNow();
        page->repaint();
    }
};

void BM_SearchKeystroke(benchmark::State& state) {
    Page fixture;
    auto* search = fixture.page->findChild<QLineEdit*>(QStringLiteral("activitySearch"));
    int i = 0;
    for (auto _ : state) {
        // Each keystroke changes what matches: "c", "ca", "caf", back to "c".
        search->setText(QStringLiteral("caf").left(1 + i++ % 3));
        fixture.settle();
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_NewCueArrives(benchmark::State& state) {
    Page fixture;
    int i = CueActivityLimits::cues;
    for (auto _ : state) {
        fixture.addCue(i++);
        fixture.settle();
    }
}
BENCHMARK(BM_NewCueArrives)->Unit(benchmark::kMillisecond);

// The filters and the export alone, without drawing.
void BM_FilterAndExport(benchmark::State& state) {
    Page fixture;
    ActivityPageState filters;
    filters.setQuery(QStringLiteral("caf"));
    for (auto _ : state) {
        const auto shown = filters.shown(fixture.model.log(), fixture.model.cues());
        benchmark::DoNotOptimize(filters.exportText(shown));
    }
}
BENCHMARK(BM_FilterAndExport)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks<QApplication>(argc, argv);
}
