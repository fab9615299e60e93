// The Overview page shown while cues arrive: the main thread's cost of one cue (its record and log line, the page's
// refresh and the redraw it asks for) with 0, 32 and 128 rows in the attention card, side by side in one run and each
// page scrolled to its end (the recent cues in sight), and
// the page's refresh after a saved change of the largest document the limits allow. Drawn offscreen at 1060 × 730.
#include "BenchSupport.hpp"
#include "LargestDocument.hpp"

#include "Engine/UDPReceiver.hpp"
#include "Engine/VarnelModel.hpp"
#include "Pages/Overview/ProductOverview.hpp"
#include "Platform/Permissions/ProductPermissions.hpp"
#include "support/FakeDesktop.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>

// The model's own handling of one received event, as the receiver's stream delivers it.
struct DispatchTestAccess {
    static void receive(VarnelModel& model, const UDPReceiver::Event& event) { model.receive(event); }
};

namespace {

using Clock = std::chrono::steady_clock;

// Enabled scripts wait for approval after a launch: each is one attention row.
VarnelSettings waitingScripts(int count) {
    VarnelSettings settings;
    settings.mappings.clear();
    QList<LocalAction> scripts;
    for (int i = 0; i < count; ++i) {
        LocalAction script;
        script.setName(QStringLiteral("Cue light %1").arg(i));
        script.setAddress(QStringLiteral("/scripts/light/%1").arg(i));
        script.setSource(QStringLiteral("echo %1").arg(i));
        script.setLanguage(LocalAction::Language::shell);
        script.setEnabled(true);
        scripts.append(script);
    }
    settings.setLocalActions(scripts);
    return settings;
}

// A model over its own defaults, and its Overview shown.
struct ShownOverview {
    FakeKeyValueStore defaults;
    VarnelModel model{defaults};
    ProductPermissions permissions{[](ProductPermissions::Target) { return false; },
                                   [](ProductPermissions::Target, ProductPermissions::ProbeKind) {
                                       return ProductPermissions::Status::appNotRunning();
                                   }};
    ProductOverview page{model, permissions, [](ProductSection) {}, [](QUuid) {}};
    int next = 0;

    explicit ShownOverview(const VarnelSettings& settings) {
        model.save(settings);
        page.resize(1060, 730);
        page.show();
        settle();
        // Scrolled to the end, so that every page draws its recent cues (below a long card they are out of sight).
        QScrollBar* scroll = page.findChild<QScrollArea*>(QStringLiteral("overviewScroll"))->verticalScrollBar();
        scroll->setValue(scroll->maximum());
        settle();
    }
    int attentionRows() const {
        return page.findChild<QAbstractItemView*>(QStringLiteral("attentionList"))->model()->rowCount();
    }
    // The page's refresh without waiting for the next frame, then the layout and the redraw it asked for.
    void settle() {
        QApplication::processEvents();
        page.refreshNow();
        QApplication::processEvents();
    }
    // One unmapped cue, as the receiver delivers it: a record, its status and a log line, then the page.
    void cue() {
        const UDPReceiver::Messages messages{{OSCMessage{QStringLiteral("/bench/cue/%1").arg(next++), std::nullopt}},
                                             0};
        DispatchTestAccess::receive(model, messages);
        settle();
    }
};

// One cue at a time to each of three Overview pages in turn, so that all three meet the same load on the machine.
void BM_CueWithAttentionRows(benchmark::State& state) {
    FakeDesktop desktop;
    const std::array<int, 3> rows{0, 32, 128};
    std::array<std::unique_ptr<ShownOverview>, 3> pages;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        pages[i] = std::make_unique<ShownOverview>(waitingScripts(rows[i]));
        if (pages[i]->attentionRows() != rows[i]) {
            state.SkipWithError("the attention card does not hold the rows it should");
            return;
        }
        for (int warm = 0; warm < 10; ++warm)
            pages[i]->cue(); // the five recent rows exist and the log has lines
    }
    std::array<double, 3> total{};
    std::size_t first = 0;
    for (auto _ : state) {
        first = (first + 1) % rows.size(); // each page in turn goes first
        for (std::size_t turn = 0; turn < rows.size(); ++turn) {
            const std::size_t i = (first + turn) % rows.size();
            const auto start = Clock::now();
            pages[i]->cue();
            total[i] += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        }
    }
    const auto runs = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["rows0_us"] = total[0] / runs;
    state.counters["rows32_us"] = total[1] / runs;
    state.counters["rows128_us"] = total[2] / runs;
    state.counters["ratio128"] = total[0] > 0 ? total[2] / total[0] : 0;
}
BENCHMARK(BM_CueWithAttentionRows)->Unit(benchmark::kMillisecond);

// A saved change of the largest document seen by the shown page: counts, permissions and the attention card merged
// again (about 500 rows: every script and sequence waits, and the presentation, music and guided mappings lack their
// applications here).
void BM_SavedChangeOfTheLargestDocument(benchmark::State& state) {
    FakeDesktop desktop;
    ShownOverview page(largestDocument());
    state.counters["attention_rows"] = page.attentionRows();
    VarnelSettings settings = page.model.settings();
    bool renamed = false;
    for (auto _ : state) {
        state.PauseTiming();
        settings.mappings[0].displayName = renamed ? QStringLiteral("Mapping 0") : QStringLiteral("Renamed");
        page.model.save(settings); // the save itself is the model's, not the page's
        renamed = !renamed;
        state.ResumeTiming();
        page.settle();
    }
}
BENCHMARK(BM_SavedChangeOfTheLargestDocument)->Unit(benchmark::kMillisecond);

// The page built and shown over the largest document, up to its first frame drawn: what start-up spends on it.
void BM_ShowOverTheLargestDocument(benchmark::State& state) {
    FakeDesktop desktop;
    FakeKeyValueStore defaults;
    VarnelModel model{defaults};
    model.save(largestDocument());
    ProductPermissions permissions{[](ProductPermissions::Target) { return false; },
                                   [](ProductPermissions::Target, ProductPermissions::ProbeKind) {
                                       return ProductPermissions::Status::appNotRunning();
                                   }};
    for (auto _ : state) {
        ProductOverview page{model, permissions, [](ProductSection) {}, [](QUuid) {}};
        page.resize(1060, 730);
        page.show();
        QApplication::processEvents();
        page.refreshNow();
        page.repaint();
        state.PauseTiming();
        page.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowOverTheLargestDocument)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks<QApplication>(argc, argv);
}
