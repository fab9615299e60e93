#pragma once

#include <QString>

#include <ostream>

// Sentences print as text in failures, not as UTF-16 code units.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
