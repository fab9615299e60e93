#pragma once

// The one set of control measures every page shares, in device-independent pixels: the style draws Qt's buttons,
// fields and boxes with them, and our own painted buttons (primary, link) take the same, so a row of mixed buttons
// lines up.
namespace ProductMetrics {

// Push buttons of every role, line edits, combo boxes and spin boxes.
inline constexpr int controlHeight = 28;
// The corner radius of push buttons and fields.
inline constexpr int controlRadius = 7;
// The space between a push button's frame and its content, on each side.
inline constexpr int buttonPadding = 14;
// A push button is never narrower than this, so short titles ("OK", "Edit") still read as buttons.
inline constexpr int buttonMinimumWidth = 72;
// Between a button's symbol and its title, and between its title and its menu arrow.
inline constexpr int iconSpacing = 6;
// The menu arrow of a button with a menu.
inline constexpr int menuArrowSize = 8;
// Between a field's frame and its text.
inline constexpr int fieldPadding = 7;
// Scroll bars: the bar's thickness and the thumb's.
inline constexpr int scrollBarExtent = 12;
inline constexpr int scrollThumbThickness = 6;
inline constexpr int scrollThumbMinimumLength = 28;

} // namespace ProductMetrics
