#pragma once

#include "VarnelCore/SequenceMapping.hpp"

#include <QString>

#include <optional>

// What the step preview, the step labels and the step icons show of one step. Pure.
namespace StepPresentation {

// The caption under a step's title: a wait's duration, a script's approval, or the parameter summary (possibly
// empty) of any other step.
QString detail(const SequenceStep& step);
// "Duration · 0.5 s": seconds in the locale's number format, without trailing zeros.
QString waitDuration(qint64 tenths);
// The symbol shown while no application icon is known: the row's, or "clock" for a wait.
QString symbol(const SequenceStep& step);
// The bundle identifier whose application icon the step shows; none for waits and scripts.
std::optional<QString> iconKey(const SequenceStep& step);
// "Action <n>", the accessible name of a position number.
QString positionLabel(qsizetype position);

} // namespace StepPresentation
