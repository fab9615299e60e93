#include "ViewKit/ProductFont.hpp"

#include <QApplication>
#include <QFontDatabase>

namespace ProductFont {

QFont font(Style style) {
    QFont result = QApplication::font();
    int size = 13;
    QFont::Weight weight = QFont::Normal;
    switch (style) {
    case body:
        break;
    case headline:
        weight = QFont::DemiBold;
        break;
    case callout:
        size = 12;
        break;
    case caption:
        // The smallest text a desktop reader is asked to read: hints and captions under a control.
        size = 11;
        break;
    case title3:
        size = 15;
        break;
    case title2:
        size = 17;
        break;
    case title:
        size = 22;
        break;
    case largeTitle:
        size = 26;
        break;
    case pageTitle:
        size = 29;
        weight = QFont::DemiBold;
        break;
    }
    result.setPixelSize(size);
    result.setWeight(weight);
    return result;
}

QFont monospaced(int pixelSize) {
    QFont result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    result.setPixelSize(pixelSize);
    return result;
}

} // namespace ProductFont
