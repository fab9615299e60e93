#pragma once

#include <QString>

class QLabel;
class QWidget;

// What a screen reader hears of a change, where Qt 6.4's AT-SPI bridge alone leaves it silent or wrong:
// - a name change carries the new name (the bridge sends the object itself, which Orca refuses to speak);
// - focus that enters a list names its current row, not only the list;
// - a change with no object of its own to tell it (a copy, a saved port, a refusal) is said as a notification, the
//   way Orca speaks a desktop notification (Qt 6.4 has no announcement event).
namespace ScreenReader {

// Puts the mending in place of the bridge's own reporting; installing twice does nothing.
void install();

// Says `message` once to a screen reader, for the window of `context`.
void announce(QWidget* context, const QString& message);

// Moves the focus to `widget`, then says `message` once that focus has been told (at once, or when a FocusSettling
// lets it go), so that a reader says the control the focus lands on and then the message, neither over the other.
void moveFocusThenAnnounce(QWidget* widget, const QString& message);

// Shows `text` in `label`, and says it when it is new and not empty: an outcome or a refusal shown beside what the
// user acted on is heard, not only seen.
void setSpokenText(QLabel* label, const QString& text);

// While one lives, focus moves are held; when the last goes, only the control that holds the focus then is told. A
// page switch that passes the focus through the controls between (Qt moves it on as the old page hides) is heard once,
// where it rests.
class FocusSettling {
public:
    FocusSettling();
    ~FocusSettling();
    FocusSettling(const FocusSettling&) = delete;
    FocusSettling& operator=(const FocusSettling&) = delete;
};

} // namespace ScreenReader
