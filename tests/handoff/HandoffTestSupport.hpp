#pragma once

#include "Handoff/TransitionTiming.hpp"

#include <QRegularExpression>
#include <QStringList>

#include <deque>

// The trace's labels without their "Transition timing · +… ms · Δ… ms · " prefixes, in order.
inline QStringList timingLabels(const TransitionTiming& timing) {
    static const QRegularExpression prefix(QStringLiteral("^Transition timing · \\+[0-9.]+ ms · Δ[0-9.]+ ms · "));
    QStringList labels;
    for (auto line : timing.lines())
        labels.append(line.remove(prefix));
    return labels;
}

// A scripted answer: the queue's next one, or `fallback` once it is empty.
template <class T> T takeFront(std::deque<T>& queue, T fallback) {
    if (queue.empty())
        return fallback;
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
}
