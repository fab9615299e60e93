/*
 * Translates the page's symbol names into icon theme names and passes them on to the view kit's
 * drawing. The icon, pixmap and view helpers all go through themeName, so one table decides what a
 * symbol looks like. Code that hands a name straight to a view kit widget has to call themeName
 * itself first.
 */
#include "Pages/Mappings/MappingSymbol.hpp"

#include "ViewKit/ProductSymbol.hpp"
#include "ViewKit/State/ProductSection.hpp"
#include "ViewKit/SymbolView.hpp"

#include <QHash>

namespace MappingSymbol {

// A name without an entry comes back unchanged, so a theme name may be passed as well: "edit-copy"
// stays "edit-copy", while "doc.on.doc" becomes it.
QString themeName(const QString& symbol) {
    // Built once, on the first call. Several symbols may share a theme name, as the three "plus"
    // ones share "list-add", so the table cannot be read backwards. The last entry takes its name
    // from the mappings section, which keeps the two the same.
    static const QHash<QString, QString> names{
        {QStringLiteral("music.note"), QStringLiteral("audio-x-generic")},
        {QStringLiteral("play.rectangle"), QStringLiteral("x-office-presentation")},
        {QStringLiteral("macwindow"), QStringLiteral("window-new")},
        {QStringLiteral("terminal"), QStringLiteral("utilities-terminal")},
        {QStringLiteral("list.number"), QStringLiteral("view-list-ordered")},
        {QStringLiteral("bolt"), QStringLiteral("system-run")},
        {QStringLiteral("app"), QStringLiteral("application-x-executable")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("xmark.circle"), QStringLiteral("edit-clear")},
        {QStringLiteral("plus"), QStringLiteral("list-add")},
        {QStringLiteral("plus.circle"), QStringLiteral("list-add")},
        {QStringLiteral("plus.app"), QStringLiteral("list-add")},
        {QStringLiteral("chevron.left"), QStringLiteral("go-previous")},
        {QStringLiteral("chevron.right"), QStringLiteral("go-next")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("view-more-horizontal")},
        {QStringLiteral("star.fill"), QStringLiteral("starred")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning")},
        {QStringLiteral("checkmark"), QStringLiteral("object-select")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy")},
        {QStringLiteral("arrow.left.arrow.right"), QStringLiteral("media-playlist-repeat")},
        {QStringLiteral("square.stack"), symbolName(ProductSection::mappings)},
    };
    return names.value(symbol, symbol);
}

QIcon icon(const QString& symbol, ProductSymbol::Tone tone, const QWidget* owner) {
    return ProductSymbol::icon(themeName(symbol), tone, owner);
}

QPixmap pixmap(const QString& symbol, QSize size, const QColor& colour, qreal devicePixelRatio) {
    return ProductSymbol::pixmap(themeName(symbol), size, colour, devicePixelRatio);
}

// The view is allocated here and handed the parent, which owns it in the usual Qt way.
SymbolView* view(const QString& symbol, int size, ProductSymbol::Tone tone, QWidget* parent) {
    return new SymbolView(themeName(symbol), size, tone, parent);
}

} // namespace MappingSymbol
