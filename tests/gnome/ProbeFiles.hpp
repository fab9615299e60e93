#pragma once

#include <QString>

#include <time.h>

// What the GNOME tests and benchmarks share with the Python programs they start: where those are, and the clock they
// stamp what they receive with.
namespace ProbeFiles {

// A program of the GNOME tests' own, beside their sources.
inline QString path(const QString& name) {
    return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/gnome/") + name;
}

// Now, as Python's time.monotonic() reads it.
inline double monotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace ProbeFiles
