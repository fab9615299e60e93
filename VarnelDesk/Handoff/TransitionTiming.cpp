#include "Handoff/TransitionTiming.hpp"

#include <ctime>

namespace {

// The continuous clock: keeps counting while the machine sleeps.
TransitionTiming::Duration continuousNow() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

TransitionTiming::TransitionTiming() : m_start(continuousNow()) {
    m_entries.reserve(capacity);
}

TransitionTiming::Duration TransitionTiming::elapsedLocked() const {
    return continuousNow() - m_start;
}

void TransitionTiming::mark(const QString& label) {
    std::lock_guard guard(m_lock);
    if (m_entries.size() < capacity)
        m_entries.push_back({label, elapsedLocked()});
}

void TransitionTiming::markFinal(const QString& label) {
    std::lock_guard guard(m_lock);
    if (m_entries.size() == capacity)
        m_entries.pop_back();
    m_entries.push_back({label, elapsedLocked()});
}

QString TransitionTiming::milliseconds(Duration duration) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    const auto rest = duration - seconds;
    const double value = double(seconds.count()) * 1000.0 + double(rest.count()) / 1e6;
    return QString::number(value, 'f', 1);
}

QStringList TransitionTiming::lines() const {
    std::lock_guard guard(m_lock);
    QStringList result;
    result.reserve(qsizetype(m_entries.size()));
    Duration previous{0};
    for (const auto& entry : m_entries) {
        result.append(QStringLiteral("Transition timing · +") + milliseconds(entry.elapsed) +
                      QStringLiteral(" ms · Δ") + milliseconds(entry.elapsed - previous) + QStringLiteral(" ms · ") +
                      entry.label);
        previous = entry.elapsed;
    }
    return result;
}
