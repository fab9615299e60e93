#pragma once

#include "VarnelCore/VisualAction.hpp"

#include <QString>
#include <QtGlobal>

// How a key combination reads on this desktop: "Ctrl+Shift+S", "Super+B", "Alt+F4". Shortcuts are stored with the
// Mac's modifier flags and symbols ("⇧⌘S"); each flag is shown as the X11 modifier it is sent as (KeyCodeTable:
// Control → Ctrl, Option → Alt, Shift, Command → Super), in that order, and the key by its Linux name. The one
// formatter for every place a user reads a shortcut. Pure; any thread.
namespace ShortcutText {

// The modifier flags (shift 0x20000, control 0x40000, option 0x80000, command 0x100000) and a key name, which may
// be a Mac key symbol ("↩") or a name in any letter case ("PAGE DOWN").
QString display(quint64 modifiers, const QString& key);

// A recorded shortcut: the modifiers it sends, and the key its stored name ends with.
QString display(const RecordedShortcut& shortcut);

// The key of a stored name: what follows its leading modifier symbols ("S" of "⇧⌘S").
QString keyOf(const QString& displayName);

} // namespace ShortcutText
