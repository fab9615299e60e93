#pragma once

// A menu opened from the keyboard (Space or Return on its button, the Menu key on a row) opens on its first item, as
// the menu bar's menus do when a key opens them: the arrow keys start inside it, and a screen reader, told of that
// item's focus, says that a menu opened and where it stands. Opened with the mouse, it opens on no item. Once per
// application.
namespace MenuKeys {

void install();

} // namespace MenuKeys
