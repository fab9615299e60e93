#pragma once

#include "ViewKit/ProductSymbol.hpp"

#include <QString>

// The symbol that stands before a status in the tone of its words: a check for success, a triangle for a warning, a
// crossed circle for an error and an "i" for anything else.
namespace StatusSymbol {

QString name(ProductSymbol::Tone tone);

} // namespace StatusSymbol
