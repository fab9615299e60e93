#include "Platform/Gui/GuiWorkspace.hpp"

#include <QDesktopServices>

std::optional<QString> GuiWorkspace::openUrl(const QUrl& url) {
    if (QDesktopServices::openUrl(url))
        return std::nullopt;
    return QStringLiteral("No application of this desktop could open %1.")
        .arg(url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded));
}
