/*
 * Stamps labels with the time since construction, reading the clock inside the lock so that
 * entries are stored in the order of their times, and prints each with its gap to the one before.
 */
#include "Handoff/TransitionTiming.hpp"

#include "Platform/Platform.hpp"

#include <charconv>

TransitionTiming::TransitionTiming() : m_clock(platform().clock()), m_start(m_clock.now()) {
    m_entries.reserve(capacity);
}

TransitionTiming::Duration TransitionTiming::elapsedLocked() const {
    return m_clock.now() - m_start;
}

void TransitionTiming::mark(const QString& label) {
    std::lock_guard guard(m_lock);
    if (m_entries.size() < capacity)
        m_entries.push_back({label, elapsedLocked()});
}

// On a full trace the 40th entry makes way, so the size stays at 40 and a later final mark
// replaces this one in turn.
void TransitionTiming::markFinal(const QString& label) {
    std::lock_guard guard(m_lock);
    if (m_entries.size() == capacity)
        m_entries.pop_back();
    m_entries.push_back({label, elapsedLocked()});
}

// Whole seconds and the rest are converted apart: 1234567890 ns becomes 1000 + 234.56789 and
// prints as 1234.6.
QString TransitionTiming::milliseconds(Duration duration) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    const auto rest = duration - seconds;
    const double value = double(seconds.count()) * 1000.0 + double(rest.count()) / 1e6;
    // Rounds like "%.1f" (an exact tie goes to the even digit, where QString::number rounds up), and unlike
    // printf it ignores the C locale.
    char text[32];
    const auto end = std::to_chars(std::begin(text), std::end(text), value, std::chars_format::fixed, 1).ptr;
    return QString::fromLatin1(text, end - text);
}

QStringList TransitionTiming::lines() const {
    std::lock_guard guard(m_lock);
    QStringList result;
    result.reserve(qsizetype(m_entries.size()));
    // Starting at zero makes the first entry's gap equal its elapsed time.
    Duration previous{0};
    for (const auto& entry : m_entries) {
        result.append(QStringLiteral("Transition timing · +") + milliseconds(entry.elapsed) +
                      QStringLiteral(" ms · Δ") + milliseconds(entry.elapsed - previous) + QStringLiteral(" ms · ") +
                      entry.label);
        previous = entry.elapsed;
    }
    return result;
}
