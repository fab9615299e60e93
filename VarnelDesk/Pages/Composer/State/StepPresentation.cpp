#include "Pages/Composer/State/StepPresentation.hpp"

#include "Engine/MappingRow.hpp"

#include <QLocale>

namespace StepPresentation {

QString waitDuration(qint64 tenths) {
    const double seconds = static_cast<double>(tenths) / 10.0;
    return QStringLiteral("Duration · ") + QLocale().toString(seconds, 'f', QLocale::FloatingPointShortest) +
           QStringLiteral(" s");
}

QString detail(const SequenceStep& step) {
    if (const auto* wait = step.wait())
        return waitDuration(wait->tenths);
    if (const auto* script = step.script())
        return script->isApproved() ? QStringLiteral("Approved for this session") : QStringLiteral("Approval required");
    const auto row = MappingRow::fromStep(step);
    return row ? row->parameters().value_or(QString()) : QString();
}

QString symbol(const SequenceStep& step) {
    const auto row = MappingRow::fromStep(step);
    return row ? row->icon() : QStringLiteral("clock");
}

std::optional<QString> iconKey(const SequenceStep& step) {
    const auto row = MappingRow::fromStep(step);
    return row ? row->targetID() : std::nullopt;
}

QString positionLabel(qsizetype position) {
    return QStringLiteral("Action %1").arg(position);
}

} // namespace StepPresentation
