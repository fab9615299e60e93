// Reading a whole menu bar of a real Qt 6 and a real GTK 3 application over the accessibility bus, at the size the
// reader keeps (250 items): its time against the 4-second budget, and the requests it sends. Run it under xvfb-run;
// it starts its own session and accessibility buses (see tests/atspi/PrivateBus.hpp).

#include "BenchSupport.hpp"
#include "atspi/MenuApps.hpp"
#include "atspi/PrivateBus.hpp"

#include "Executors/MenuReader.hpp"
#include "Platform/AtSpi/AtSpiAccessibility.hpp"
#include "Platform/Platform.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstring>

namespace {

using namespace std::chrono_literals;

constexpr int items = 246; // with the four of File and Edit: 250, as many as a reading keeps

std::optional<ChildProcess> start(const QString& executable, const QStringList& arguments) {
    ChildProcess::Launch launch;
    launch.executable = executable;
    launch.arguments = arguments;
    auto child = ChildProcess::start(launch);
    if (!std::holds_alternative<ChildProcess>(child))
        return std::nullopt;
    return std::move(std::get<ChildProcess>(child));
}

// Reads the application's menus until it is on the bus, then reads them again and again.
void readMenus(benchmark::State& state, std::optional<ChildProcess> application) {
    if (!application) {
        state.SkipWithError("the application did not start");
        return;
    }
    AtSpiAccessibility accessibility;
    platform().setAccessibility(accessibility);
    const pid_t pid = application->pid();
    MenuAutomation::Discovery discovery;
    for (const auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;
         QThread::msleep(100)) {
        try {
            discovery = MenuAutomation::readNow(pid);
            if (discovery.choices.size() >= 250)
                break;
        } catch (const std::exception&) {
        }
    }
    if (discovery.choices.size() < 250) {
        state.SkipWithError("the application's menus could not be read");
        return;
    }
    const qint64 before = accessibility.requestCount();
    for (auto _ : state) {
        discovery = MenuAutomation::readNow(pid);
        benchmark::DoNotOptimize(discovery.choices.size());
    }
    state.counters["items"] = double(discovery.choices.size());
    state.counters["requests_per_item"] =
        double(accessibility.requestCount() - before) / double(state.iterations() * discovery.choices.size());
    application->signal(SIGTERM);
    application->waitForExit(std::chrono::steady_clock::now() + 5s);
    application->reap();
}

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

void BM_ReadQtMenuBar(benchmark::State& state) {
    readMenus(state, start(QCoreApplication::applicationFilePath(),
                           {QString::fromLatin1(MenuApps::qtFlag), folder().filePath("qt.txt"),
                            QStringLiteral("QuorvelQtMenus"), QString::number(items)}));
}
BENCHMARK(BM_ReadQtMenuBar)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ReadGtkMenuBar(benchmark::State& state) {
    readMenus(state,
              start(QStringLiteral("/usr/bin/python3"), {MenuApps::gtkScript(), folder().filePath("gtk.txt"),
                                                         QStringLiteral("QuorvelGtkMenus"), QString::number(items)}));
}
BENCHMARK(BM_ReadGtkMenuBar)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], MenuApps::qtFlag) == 0)
        return MenuApps::runQt(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_MenuBus needs an X server: run it under xvfb-run -a\n");
        return 1;
    }
    PrivateBus bus;
    const auto started = bus.start();
    return runBenchmarks(argc, argv, [&] {
        const auto failure = started ? started : bus.waitUntilReady();
        if (failure) {
            std::fprintf(stderr, "bench_MenuBus: %s\n", qPrintable(*failure));
            return 1;
        }
        PrivateBus::setAccessibilityEnabled(true);
        return 0;
    });
}
