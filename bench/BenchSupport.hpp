#pragma once

#include <QCoreApplication>

#include <benchmark/benchmark.h>

// The body of every benchmark's main(): a Qt application for the main-thread event loop the code under test
// posts to, then Google Benchmark with its own command line.
inline int runBenchmarks(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
