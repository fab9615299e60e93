#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// The page's symbols: the row kinds' and the layouts' symbol names ("music.note", "list.number", ...) as the icon
// theme names them, drawn through the view kit.
namespace MappingSymbol {

QString themeName(const QString& symbol);
QIcon icon(const QString& symbol, const QColor& colour, QSize size = QSize(16, 16));
QPixmap pixmap(const QString& symbol, QSize size, const QColor& colour, qreal devicePixelRatio = 1.0);

} // namespace MappingSymbol
