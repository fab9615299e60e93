#include "Platform/Null/NullMaskSurface.hpp"

std::unique_ptr<MaskPanel> HostMaskSurface::createPanel(quint32, const QRectF&, const QString&) {
    return nullptr;
}
