#pragma once

#include <QFont>

// The text styles the pages use, at fixed pixel sizes over the application's font family.
namespace ProductFont {

enum Style {
    body,       // 13
    headline,   // 13 semibold
    callout,    // 12
    caption,    // 10
    title3,     // 15
    title2,     // 17
    title,      // 22
    largeTitle, // 26
    pageTitle,  // 29 semibold, the page heading
};

QFont font(Style style);
// A fixed-width font at the body size, for addresses and script text.
QFont monospaced(int pixelSize = 12);

} // namespace ProductFont
