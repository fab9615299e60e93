#!/usr/bin/python3
# The GTK 3 application with a menu bar that the accessibility tests drive (see MenuApps.hpp).
# Usage: gtk_menus.py LOG WM_CLASS [ITEMS]
import signal
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

log_path, wm_class = sys.argv[1], sys.argv[2]
items = int(sys.argv[3]) if len(sys.argv) > 3 else 0
GLib.set_prgname(wm_class.lower())
Gdk.set_program_class(wm_class)

log = open(log_path, "a", buffering=1)
window = Gtk.Window(title="GTK Menus")
window.move(300, 200)
window.set_default_size(360, 240)
accelerators = Gtk.AccelGroup()
window.add_accel_group(accelerators)
bar = Gtk.MenuBar()
entries = {}


def submenu(parent, title):
    item = Gtk.MenuItem.new_with_mnemonic(title)
    menu = Gtk.Menu()
    item.set_submenu(menu)
    parent.append(item)
    return menu


def item(menu, title, key=None, modifiers=0, sensitive=True):
    entry = Gtk.MenuItem.new_with_label(title)
    entries[title] = entry
    entry.connect("activate", lambda *_: log.write(title + "\n"))
    if key:
        entry.add_accelerator("activate", accelerators, Gdk.keyval_from_name(key), modifiers, Gtk.AccelFlags.VISIBLE)
    entry.set_sensitive(sensitive)
    menu.append(entry)


file_menu = submenu(bar, "_File")
item(file_menu, "Save", "s", Gdk.ModifierType.CONTROL_MASK | Gdk.ModifierType.SHIFT_MASK)
file_menu.append(Gtk.SeparatorMenuItem())
item(submenu(file_menu, "Export"), "PDF", "b", Gdk.ModifierType.SUPER_MASK)
item(file_menu, "Disabled", sensitive=False)
edit_menu = submenu(bar, "_Edit")
item(edit_menu, "Copy", "c", Gdk.ModifierType.CONTROL_MASK)


# SIGUSR1 moves Save, the same item, from File to the end of Edit.
def move_save():
    save = entries["Save"]
    file_menu.remove(save)
    edit_menu.append(save)
    save.show()
    log.write("moved\n")
    return GLib.SOURCE_CONTINUE


GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, move_save)
if items:
    many = submenu(bar, "Items")
    for index in range(1, items + 1):
        item(many, "Item %d" % index)

box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
box.pack_start(bar, False, False, 0)
window.add(box)
window.connect("destroy", Gtk.main_quit)
window.show_all()
# Never outlives a broken test run for long.
GLib.timeout_add_seconds(60, Gtk.main_quit)
Gtk.main()
