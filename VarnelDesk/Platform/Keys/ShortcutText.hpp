#pragma once

#include "Platform/Keys/KeyboardLayout.hpp"
#include "VarnelCore/VisualAction.hpp"

#include <QString>
#include <QtGlobal>

#include <optional>

// How a key combination reads on this desktop: "Ctrl+Shift+S", "Super+B", "Alt+F4". Shortcuts are stored as
// modifier flags and a key name or symbol ("⇧⌘S"); each flag is shown as the X11 modifier it is sent as
// (KeyCodeTable: Control → Ctrl, Alt, Shift, Super), in that order, and the key by its Linux name. The one
// formatter for every place a user reads a shortcut. Pure; any thread.
namespace ShortcutText {

// The modifier flags (shift 0x20000, control 0x40000, alt 0x80000, super 0x100000) and a key name, which may
// be a key symbol ("↩") or a name in any letter case ("PAGE DOWN").
QString display(quint64 modifiers, const QString& key);

// A recorded shortcut: the modifiers it sends, and the key its stored name ends with.
QString display(const RecordedShortcut& shortcut);

// A recorded shortcut as this layout prints it: the modifiers it sends, AltGr where it needs it, and what its key
// types here (so the name follows the layout, not the one it was recorded on); as above without a layout, or for a
// key the layout types nothing with. Keys named by a word or symbol ("F5", "↩") read the same everywhere.
QString display(const RecordedShortcut& shortcut, const std::optional<KeyboardLayout>& layout);

// As the keyboard the keys are sent with reads it now (platform().syntheticKeyboard().layout()): the text every place
// that shows a stored shortcut uses, redrawn on that keyboard's layoutChanged(). Main thread.
QString displayHere(const RecordedShortcut& shortcut);

// Whether the shortcut's key types its stored character here only with AltGr (the de and fr "@"): then AltGr is
// held while it is sent. Recorded with AltGr, a shortcut stores what the key typed, never a modifier bit.
bool usesLevel3(const RecordedShortcut& shortcut, const KeyboardLayout& layout);
// The flags its key events carry on this layout: the stored modifiers, and AltGr where usesLevel3().
quint64 flagsToSend(const RecordedShortcut& shortcut, const std::optional<KeyboardLayout>& layout);

// The key of a stored name: what follows its leading modifier symbols ("S" of "⇧⌘S").
QString keyOf(const QString& displayName);

} // namespace ShortcutText
