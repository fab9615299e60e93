#pragma once

#include <QString>

// The composer speaks of symbols by the names the model gives rows ("terminal", "play.rectangle", ...); the view
// kit draws freedesktop icon names. This is the one translation.
namespace ComposerSymbol {

// The freedesktop name for one of the composer's symbol names; an unknown name passes through unchanged.
QString iconName(const QString& symbol);

} // namespace ComposerSymbol
