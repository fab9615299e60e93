#include "Pages/Composer/ComposerSymbol.hpp"

#include <QHash>

namespace ComposerSymbol {

QString iconName(const QString& symbol) {
    static const QHash<QString, QString> names{
        {QStringLiteral("square.stack"), QStringLiteral("view-paged")},
        {QStringLiteral("list.number"), QStringLiteral("view-list-ordered")},
        {QStringLiteral("plus"), QStringLiteral("list-add")},
        {QStringLiteral("line.3.horizontal"), QStringLiteral("list-drag-handle")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("view-more-horizontal")},
        {QStringLiteral("arrow.down"), QStringLiteral("go-down")},
        {QStringLiteral("clock"), QStringLiteral("preferences-system-time")},
        {QStringLiteral("terminal"), QStringLiteral("utilities-terminal")},
        {QStringLiteral("music.note"), QStringLiteral("audio-x-generic")},
        {QStringLiteral("play.rectangle"), QStringLiteral("x-office-presentation")},
        {QStringLiteral("macwindow"), QStringLiteral("window-new")},
        {QStringLiteral("bolt"), QStringLiteral("system-run")},
    };
    return names.value(symbol, symbol);
}

} // namespace ComposerSymbol
