#pragma once

#include <QString>

#include <cstddef>
#include <string>

// A table case's name, as ctest and --gtest_filter show it, from a text that tells the case: ASCII letters and digits
// kept, every other run of characters one underscore, at most 60 characters; "Empty" for nothing left.
inline std::string caseName(const QString& text) {
    std::string name;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
            name += char(u);
        else if (!name.empty() && name.back() != '_')
            name += '_';
        if (name.size() >= 60)
            break;
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name.empty() ? std::string("Empty") : name;
}

// For tables whose texts read alike once cut to letters and digits ("-1" and "1"): the case's place, then its text.
inline std::string caseName(std::size_t index, const QString& text) {
    return std::to_string(index) + '_' + caseName(text);
}
