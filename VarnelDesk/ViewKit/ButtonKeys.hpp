#pragma once

// Return and Enter in a dialog with no default button to press (none, or it is hidden or disabled) press the button
// that has the focus, as the main window does: Qt hands the key of a button that is not an automatic default on to
// its dialog, which then does nothing. A button that takes the key itself, as the shortcut recorder does while it
// records, keeps it. Once per application.
namespace ButtonKeys {

void install();

} // namespace ButtonKeys
