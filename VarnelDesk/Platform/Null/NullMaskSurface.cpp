/*
 * Refuses each panel request with null, so callers must check.
 */
#include "Platform/Null/NullMaskSurface.hpp"

std::unique_ptr<MaskPanel> NullMaskSurface::createPanel(quint32, const QRectF&, const QString&) {
    return nullptr;
}
