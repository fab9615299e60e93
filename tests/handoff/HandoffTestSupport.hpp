#pragma once

#include "Handoff/TransitionTiming.hpp"

#include "support/ScriptedAnswers.hpp"

#include <QRegularExpression>
#include <QStringList>

// The trace's labels without their "Transition timing · +… ms · Δ… ms · " prefixes, in order.
inline QStringList timingLabels(const TransitionTiming& timing) {
    static const QRegularExpression prefix(QStringLiteral("^Transition timing · \\+[0-9.]+ ms · Δ[0-9.]+ ms · "));
    QStringList labels;
    for (auto line : timing.lines())
        labels.append(line.remove(prefix));
    return labels;
}
