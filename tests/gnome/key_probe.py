#!/usr/bin/python3
# A GTK 3 window that writes what it receives to a log, one line each: "active" when it becomes the active window,
# "active at MS" beside it (the monotonic clock, in milliseconds), "focus" when the keyboard focus enters it,
# "key NAME" for each key pressed in it (NAME as GDK names the key, with "+ctrl" and "+shift" where held) and
# "pressed at MS" beside it.
# Usage: key_probe.py LOG TITLE
import sys
import time

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

log_path, title = sys.argv[1], sys.argv[2]
log = open(log_path, "a", buffering=1)
window = Gtk.Window(title=title)
window.set_default_size(320, 200)


def pressed(_widget, event):
    name = Gdk.keyval_name(Gdk.keyval_to_lower(event.keyval)) or str(event.keyval)
    if event.is_modifier or name.split("_")[0] in ("Control", "Shift", "Alt", "Super", "Meta"):
        return False
    if event.state & Gdk.ModifierType.CONTROL_MASK:
        name += "+ctrl"
    if event.state & Gdk.ModifierType.SHIFT_MASK:
        name += "+shift"
    log.write("key " + name + "\n")
    log.write("pressed at %.3f\n" % (time.monotonic() * 1000))
    return True


def activated(*_):
    if window.is_active():
        log.write("active\n")
        log.write("active at %.1f\n" % (time.monotonic() * 1000))


def focused(*_):
    log.write("focus\n")
    return False


window.connect("key-press-event", pressed)
window.connect("focus-in-event", focused)
window.connect("notify::is-active", activated)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
