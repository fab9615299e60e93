/*
 * Builds the count captions of the cards, with one shared formatter behind the mapping and
 * sequence wordings.
 */
#include "Pages/Mappings/State/WorkspaceCard.hpp"

namespace {
QString countsLine(int count, const char* one, const char* many, int enabled) {
    // Zero takes the plural: 0 and 0 give "0 mappings · 0 enabled".
    return QStringLiteral("%1 %2 \u00B7 %3 enabled")
        .arg(count)
        .arg(QLatin1String(count == 1 ? one : many))
        .arg(enabled);
}
} // namespace

QString mappingCountsLine(int count, int enabled) {
    return countsLine(count, "mapping", "mappings", enabled);
}

QString sequenceCountsLine(int count, int enabled) {
    return countsLine(count, "sequence", "sequences", enabled);
}
