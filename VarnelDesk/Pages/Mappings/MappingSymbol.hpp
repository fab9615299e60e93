#pragma once

#include "ViewKit/ProductSymbol.hpp"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

class SymbolView;
class QWidget;

// The page's symbols: the row kinds' and the layouts' symbol names ("music.note", "list.number", ...) as the icon
// theme names them, drawn through the view kit.
namespace MappingSymbol {

QString themeName(const QString& symbol);
QIcon icon(const QString& symbol, ProductSymbol::Tone tone, const QWidget* owner);
QPixmap pixmap(const QString& symbol, QSize size, const QColor& colour, qreal devicePixelRatio = 1.0);
// A symbol on its own, in its tone.
SymbolView* view(const QString& symbol, int size, ProductSymbol::Tone tone, QWidget* parent);

} // namespace MappingSymbol
