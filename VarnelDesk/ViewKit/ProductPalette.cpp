#include "ViewKit/ProductPalette.hpp"

#include <QWidget>

namespace ProductPalette {
namespace {

struct Pair {
    QRgb light;
    QRgb dark;
};

Pair pair(Colour colour) {
    switch (colour) {
    case canvas:
        return {0xF4F3FA, 0x101420};
    case surface:
        return {0xFFFFFF, 0x191F30};
    case border:
        return {0xE1DCED, 0x343C55};
    case secondary:
        return {0x58536A, 0xB4BBD1};
    case violetWash:
        return {0xEEE7FA, 0x28213C};
    case selection:
        return {0xE9DFF7, 0x3A2B55};
    case violet:
        return {0x6735BB, 0xC3A5FF};
    case success:
        return {0x216543, 0x8AE4B0};
    case warning:
        return {0x8B470D, 0xFFC078};
    case error:
        return {0xA02540, 0xFFA4AF};
    case attentionWash:
        return {0xFFFAF3, 0x24202A};
    case segmentTint:
        // Lighter in the dark scheme, where the light scheme's violet would not stand out from the surfaces
        // (2.1:1); white text on it still reads at 4.6:1.
        return {QColor::fromRgbF(0.40f, 0.22f, 0.68f).rgb(), 0x845AE4};
    case controlEdge:
        break;
    }
    return {0x857F96, 0x7D849C};
}

// The colours Qt's own roles take beyond the named ones.
struct Roles {
    QColor text;
    QColor disabledText;
    QColor placeholder;
    QColor button;
    QColor base;
};

Roles roles(bool dark) {
    if (dark)
        return {QColor(0xEDEEF5), QColor(0x8D93A9), QColor(0x9CA3BA), QColor(0x242B40), QColor(0x20263A)};
    return {QColor(0x1D1B26), QColor(0x6F6A82), QColor(0x6A657D), QColor(0xFBFAFE), QColor(0xFFFFFF)};
}

} // namespace

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5;
}

QColor color(Colour colour, bool dark) {
    const Pair values = pair(colour);
    return QColor(dark ? values.dark : values.light);
}

QColor color(Colour colour, const QPalette& palette) {
    return color(colour, isDark(palette));
}

QColor brandAccent(const QPalette& palette) {
    return isDark(palette) ? QColor::fromRgbF(0.37f, 0.59f, 1.0f) : QColor::fromRgbF(0.07f, 0.27f, 0.75f);
}

void fillWithSurface(QWidget& list, const QPalette& scheme) {
    QPalette colours = list.palette();
    colours.setColor(QPalette::Base, color(surface, scheme));
    list.setPalette(colours);
}

QPalette palette(bool dark) {
    const Roles named = roles(dark);
    const QColor& text = named.text;
    // Disabled text still reads (4.5:1), at a third of the contrast of enabled text.
    const QColor& disabledText = named.disabledText;
    // Fields stand apart from the card they sit on in the dark scheme, where their edge alone is faint.
    const QColor& base = named.base;
    const QColor window = color(canvas, dark);
    const QColor& button = named.button;

    QPalette result;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        result.setColor(group, QPalette::Window, window);
        result.setColor(group, QPalette::WindowText, disabled ? disabledText : text);
        result.setColor(group, QPalette::Base, base);
        result.setColor(group, QPalette::AlternateBase, color(canvas, dark));
        result.setColor(group, QPalette::Text, disabled ? disabledText : text);
        result.setColor(group, QPalette::PlaceholderText, disabled ? disabledText : named.placeholder);
        result.setColor(group, QPalette::Button, button);
        result.setColor(group, QPalette::ButtonText, disabled ? disabledText : text);
        result.setColor(group, QPalette::BrightText, dark ? QColor(Qt::black) : QColor(Qt::white));
        result.setColor(group, QPalette::ToolTipBase, base);
        result.setColor(group, QPalette::ToolTipText, text);
        // Selected rows, and the focus frame of every control.
        result.setColor(group, QPalette::Highlight, color(segmentTint, dark));
        result.setColor(group, QPalette::HighlightedText, QColor(Qt::white));
        result.setColor(group, QPalette::Link, color(violet, dark));
        result.setColor(group, QPalette::LinkVisited, color(violet, dark));
        result.setColor(group, QPalette::Light, dark ? QColor(0x3A4360) : QColor(Qt::white));
        result.setColor(group, QPalette::Midlight, dark ? QColor(0x2E3650) : QColor(0xEEEBF5));
        result.setColor(group, QPalette::Mid, color(border, dark));
        result.setColor(group, QPalette::Dark, dark ? QColor(0x0A0D16) : QColor(0xB9B3C9));
        result.setColor(group, QPalette::Shadow, dark ? QColor(0x05070C) : QColor(0x8C869C));
    }
    return result;
}

} // namespace ProductPalette
