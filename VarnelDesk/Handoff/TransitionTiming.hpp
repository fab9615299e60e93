#pragma once

#include "Platform/Clock.hpp"

#include <QString>
#include <QStringList>

#include <chrono>
#include <mutex>
#include <vector>

// The trace of one Keynote transition: labelled moments, each stamped with the time since the trace was made.
// Shared by reference between the main thread, the output-restoration queue and the display sampler, so every
// operation holds the trace's own lock. Capped so a long loop cannot grow it; a final mark always finds room.
class TransitionTiming {
public:
    using Duration = std::chrono::nanoseconds;

    static constexpr std::size_t capacity = 40;

    TransitionTiming();
    TransitionTiming(const TransitionTiming&) = delete;
    TransitionTiming& operator=(const TransitionTiming&) = delete;

    // Appends (label, elapsed) while fewer than `capacity` entries are held; otherwise does nothing.
    void mark(const QString& label);
    // Always appends; on a full trace it replaces the last entry.
    void markFinal(const QString& label);

    // "Transition timing · +<elapsed> ms · Δ<since previous> ms · <label>", one per entry, in order.
    QStringList lines() const;

    // Milliseconds with one decimal and a full stop whatever the locale; no unit.
    static QString milliseconds(Duration duration);

private:
    struct Entry {
        QString label;
        Duration elapsed;
    };

    Duration elapsedLocked() const;

    // The platform clock at creation: fake time in tests, the continuous clock otherwise.
    const Clock& m_clock;
    const Instant m_start;
    mutable std::mutex m_lock;
    std::vector<Entry> m_entries;
};
