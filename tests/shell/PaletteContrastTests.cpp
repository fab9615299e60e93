/*
 * Resolves pairs of colours against the light and the dark palette, computes the WCAG contrast
 * ratio of each pair and fails where the ratio is under the pair's minimum. Colours are held as
 * Pick functions, not as values, so one list from pairs() serves both schemes. cases() crosses
 * that list with the schemes while the suite is registered; each test then builds its own palette
 * and calls the two picks on it. A second suite turns the measure round and asks that disabled
 * colours differ enough from enabled ones.
 */
#include "ViewKit/ProductPalette.hpp"
#include "ViewKit/ProductSymbol.hpp"

#include <QColor>
#include <QPalette>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Every pair of colours the windows draw one on the other, checked against WCAG 2 contrast in both schemes: text 4.5:1;
// symbols, edges, tracks, thumbs and focus frames 3:1; in the normal, disabled and selected states.

namespace {

// Undoes the sRGB transfer curve on each channel, then weights the linear values. The weights add
// up to 1, so black gives 0 and white gives 1. A channel of 0.5 becomes about 0.214, so averaging
// the raw channels instead would shift the ratios. Alpha is not read: a translucent colour is
// measured as if it were opaque.
double luminance(const QColor& colour) {
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The lighter colour always goes on top of the fraction, so the order of the arguments does not
// matter and the result is at least 1. Black against white gives 1.05 / 0.05 = 21, the largest
// ratio. The added 0.05 also keeps the divisor above zero for black.
double contrast(const QColor& a, const QColor& b) {
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

constexpr double textMinimum = 4.5;
constexpr double graphicMinimum = 3.0;

using Pick = std::function<QColor(const QPalette&)>;

// The colour is captured by value and looked up only when a test passes its palette in, so a pick
// made during registration follows whichever scheme it is later called with.
Pick named(ProductPalette::Colour colour) {
    return [colour](const QPalette& palette) { return ProductPalette::color(colour, palette); };
}

// The group is named outright because QPalette would otherwise answer for its current group, and a
// disabled pair would then be measured with enabled colours.
Pick role(QPalette::ColorGroup group, QPalette::ColorRole role) {
    return [group, role](const QPalette& palette) { return palette.color(group, role); };
}

Pick symbol(ProductSymbol::Tone tone, QIcon::Mode mode = QIcon::Normal) {
    return [tone, mode](const QPalette& palette) { return ProductSymbol::colour(tone, palette, mode); };
}

struct Pair {
    std::string name;
    Pick foreground;
    Pick background;
    double minimum;
};

// The surfaces something is drawn on: the window, a card, the attention card.
const std::vector<std::pair<std::string, Pick>>& panels() {
    // Built on the first call and kept for the rest of the run, so the reference handed out stays
    // valid. A panel added here is measured with each foreground that goes through onPanels below.
    static const std::vector<std::pair<std::string, Pick>> all{
        {"canvas", named(ProductPalette::canvas)},
        {"surface", named(ProductPalette::surface)},
        {"attentionWash", named(ProductPalette::attentionWash)},
    };
    return all;
}

// The first string of a pair becomes part of a test name, so it may hold only letters, digits and
// underscores and must not occur twice; Google Test refuses the suite otherwise.
std::vector<Pair> pairs() {
    using Tone = ProductSymbol::Tone;
    const auto active = QPalette::Active;
    const auto disabled = QPalette::Disabled;
    std::vector<Pair> result;
    // One call adds one pair for each panel: "link" gives link_on_canvas, link_on_surface and
    // link_on_attentionWash, with the same foreground and minimum.
    const auto onPanels = [&](const std::string& name, const Pick& foreground, double minimum) {
        for (const auto& [panel, background] : panels())
            result.push_back({name + "_on_" + panel, foreground, background, minimum});
    };

    // Text, in every colour it is written in, on every panel.
    onPanels("text", role(active, QPalette::WindowText), textMinimum);
    onPanels("secondaryText", named(ProductPalette::secondary), textMinimum);
    onPanels("disabledText", role(disabled, QPalette::WindowText), textMinimum);
    onPanels("link", named(ProductPalette::violet), textMinimum);
    onPanels("successText", named(ProductPalette::success), textMinimum);
    onPanels("warningText", named(ProductPalette::warning), textMinimum);
    onPanels("errorText", named(ProductPalette::error), textMinimum);
    result.push_back(
        {"text_on_selection", role(active, QPalette::WindowText), named(ProductPalette::selection), textMinimum});
    result.push_back({"secondaryText_on_selection", named(ProductPalette::secondary), named(ProductPalette::selection),
                      textMinimum});
    result.push_back({"fieldText_on_base", role(active, QPalette::Text), role(active, QPalette::Base), textMinimum});
    result.push_back(
        {"placeholder_on_base", role(active, QPalette::PlaceholderText), role(active, QPalette::Base), textMinimum});
    // A disabled field is filled with the window colour.
    result.push_back(
        {"disabledFieldText_on_window", role(disabled, QPalette::Text), role(disabled, QPalette::Window), textMinimum});
    result.push_back(
        {"buttonText_on_button", role(active, QPalette::ButtonText), role(active, QPalette::Button), textMinimum});
    result.push_back({"disabledButtonText_on_button", role(disabled, QPalette::ButtonText),
                      role(disabled, QPalette::Button), textMinimum});
    result.push_back({"selectedText_on_highlight", role(active, QPalette::HighlightedText),
                      role(active, QPalette::Highlight), textMinimum});
    result.push_back({"primaryTitle_on_accent", role(active, QPalette::HighlightedText),
                      named(ProductPalette::segmentTint), textMinimum});
    result.push_back({"segmentText_on_segmentTrack", role(active, QPalette::ButtonText),
                      named(ProductPalette::violetWash), textMinimum});
    result.push_back(
        {"headingSymbol_on_tile", named(ProductPalette::violet), named(ProductPalette::violetWash), graphicMinimum});

    // Symbols in every tone and state.
    for (const auto& [tone, name] :
         {std::pair{Tone::text, "text"}, std::pair{Tone::secondary, "secondary"}, std::pair{Tone::accent, "accent"},
          std::pair{Tone::success, "success"}, std::pair{Tone::warning, "warning"}, std::pair{Tone::error, "error"}}) {
        // Each of the six tones adds five pairs, three on the panels, one on a button and one on
        // the highlight, so the loop makes 30. The selected mode is measured on the highlight
        // alone, since that is the fill behind a selected symbol.
        onPanels(std::string("symbol_") + name, symbol(tone), graphicMinimum);
        result.push_back({std::string("symbol_") + name + "_on_button", symbol(tone), role(active, QPalette::Button),
                          graphicMinimum});
        result.push_back({std::string("selectedSymbol_") + name + "_on_highlight", symbol(tone, QIcon::Selected),
                          role(active, QPalette::Highlight), graphicMinimum});
    }
    onPanels("disabledSymbol", symbol(Tone::text, QIcon::Disabled), graphicMinimum);
    result.push_back({"disabledSymbol_on_button", symbol(Tone::text, QIcon::Disabled), role(disabled, QPalette::Button),
                      graphicMinimum});
    result.push_back(
        {"primarySymbol_on_accent", symbol(Tone::onAccent), named(ProductPalette::segmentTint), graphicMinimum});

    // Field and button edges, off switch tracks and scroll bar thumbs share the edge colour; on tracks, chosen
    // segments and primary buttons the accent; the focus frame is the highlight.
    onPanels("controlEdge", named(ProductPalette::controlEdge), graphicMinimum);
    result.push_back(
        {"controlEdge_on_base", named(ProductPalette::controlEdge), role(active, QPalette::Base), graphicMinimum});
    onPanels("accentFill", named(ProductPalette::segmentTint), graphicMinimum);
    // The edge colour is the background here and the foreground in the controlEdge pairs above. It
    // is thus bound from two sides: it must stand out from the panels and still leave the knob
    // visible on it.
    result.push_back({"switchKnob_on_offTrack", role(active, QPalette::HighlightedText),
                      named(ProductPalette::controlEdge), graphicMinimum});
    result.push_back({"switchKnob_on_onTrack", role(active, QPalette::HighlightedText),
                      named(ProductPalette::segmentTint), graphicMinimum});
    // This pick and the next are already held to 4.5 on the same panels as disabledText and
    // secondaryText. Their own entries keep the graphic use checked, and named in a failure,
    // should the text entries change.
    onPanels("disabledTrackOutline", role(disabled, QPalette::WindowText), graphicMinimum);
    onPanels("scrollThumbPressed", named(ProductPalette::secondary), graphicMinimum);
    onPanels("focusFrame", role(active, QPalette::Highlight), graphicMinimum);
    result.push_back(
        {"focusFrame_on_base", role(active, QPalette::Highlight), role(active, QPalette::Base), graphicMinimum});
    result.push_back(
        {"focusFrame_on_button", role(active, QPalette::Highlight), role(active, QPalette::Button), graphicMinimum});
    return result;
}

struct Case {
    Pair pair;
    bool dark;
};

// The whole light list comes first, then the dark one. Each case carries its own copy of the pair,
// so nothing refers to the vectors that pairs() returned once the loops are done.
std::vector<Case> cases() {
    std::vector<Case> all;
    for (const bool dark : {false, true})
        for (const Pair& pair : pairs())
            all.push_back({pair, dark});
    return all;
}

// Google Test finds this through the namespace of Case, so the two have to stay together. Without
// it a failure would show the parameter as raw bytes.
void PrintTo(const Case& value, std::ostream* out) {
    *out << value.pair.name << (value.dark ? " (dark)" : " (light)");
}

class PaletteContrast : public ::testing::TestWithParam<Case> {};

TEST_P(PaletteContrast, MeetsItsMinimum) {
    const QPalette palette = ProductPalette::palette(GetParam().dark);
    const Pair& pair = GetParam().pair;
    const QColor foreground = pair.foreground(palette);
    const QColor background = pair.background(palette);
    // The ratio is compared unrounded and the minimum itself passes: 4.5 is enough for text, 4.49
    // is not.
    EXPECT_GE(contrast(foreground, background), pair.minimum)
        << foreground.name().toStdString() << " on " << background.name().toStdString();
}

// cases() runs when the tests are registered, before a test body has started. The suffix is needed
// because each pair occurs once per scheme and its name alone would be there twice.
INSTANTIATE_TEST_SUITE_P(BothSchemes, PaletteContrast, ::testing::ValuesIn(cases()), [](const auto& info) {
    return info.param.pair.name + (info.param.dark ? "_dark" : "_light");
});

// A disabled control must not pass for an enabled one: its colours stand clearly apart from the enabled ones.
class DisabledLooks : public ::testing::TestWithParam<bool> {};

TEST_P(DisabledLooks, StandApartFromEnabledOnes) {
    const QPalette palette = ProductPalette::palette(GetParam());
    // Works together with the text minimum above. Where disabled text lies between a panel and the
    // enabled text in luminance, the ratios multiply: 4.5 against the panel and 2 against the
    // enabled text mean the enabled text needs at least 9 against that panel.
    constexpr double apart = 2.0;
    EXPECT_GE(contrast(palette.color(QPalette::Active, QPalette::WindowText),
                       palette.color(QPalette::Disabled, QPalette::WindowText)),
              apart)
        << "text";
    EXPECT_GE(contrast(palette.color(QPalette::Active, QPalette::ButtonText),
                       palette.color(QPalette::Disabled, QPalette::ButtonText)),
              apart)
        << "button titles";
    // A disabled primary button has the neutral fill instead of the accent.
    EXPECT_GE(contrast(ProductPalette::color(ProductPalette::segmentTint, palette),
                       palette.color(QPalette::Disabled, QPalette::Button)),
              apart)
        << "primary fill";
}

INSTANTIATE_TEST_SUITE_P(BothSchemes, DisabledLooks, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "dark" : "light"); });

} // namespace
