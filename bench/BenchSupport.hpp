#pragma once

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <functional>
#include <type_traits>

// The body of every benchmark's main(): a Qt application for the main-thread event loop the code under test
// posts to, then Google Benchmark with its own command line. Benchmarks that draw widgets pass QApplication, which
// draws offscreen unless QT_QPA_PLATFORM names another platform. `prepare`, where given, runs once the application
// exists; an exit status other than 0 ends the run with it.
template <class Application = QCoreApplication>
int runBenchmarks(int argc, char** argv, const std::function<int()>& prepare = {}) {
    if (!std::is_same_v<Application, QCoreApplication> && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    if (prepare)
        if (const int status = prepare(); status != 0)
            return status;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
