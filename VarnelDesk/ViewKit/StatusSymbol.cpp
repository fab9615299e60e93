#include "ViewKit/StatusSymbol.hpp"

namespace StatusSymbol {

QString name(ProductSymbol::Tone tone) {
    switch (tone) {
    case ProductSymbol::Tone::success:
        return QStringLiteral("emblem-ok");
    case ProductSymbol::Tone::warning:
        return QStringLiteral("dialog-warning");
    case ProductSymbol::Tone::error:
        return QStringLiteral("dialog-error");
    default:
        return QStringLiteral("dialog-information");
    }
}

} // namespace StatusSymbol
