#!/usr/bin/env python3
# A GTK 3 window that reports on its standard output (or, given a second argument, in that file) when it is shown,
# when it gains the focus and each key it receives with the modifiers held, so a test can see what a desktop delivered
# to it.
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


LOG = open(sys.argv[2], "a", buffering=1) if len(sys.argv) > 2 else sys.stdout


def say(line):
    print(line, file=LOG, flush=True)


def on_key(_widget, event):
    mods = []
    for mask, name in ((Gdk.ModifierType.CONTROL_MASK, "ctrl"), (Gdk.ModifierType.SHIFT_MASK, "shift"),
                       (Gdk.ModifierType.MOD1_MASK, "alt")):
        if event.state & mask:
            mods.append(name)
    say("key %s %s" % (Gdk.keyval_name(Gdk.keyval_to_lower(event.keyval)), "+".join(mods) or "-"))
    return True


window = Gtk.Window(title=sys.argv[1] if len(sys.argv) > 1 else "probe")
window.set_default_size(300, 200)
window.connect("key-press-event", on_key)
window.connect("notify::is-active", lambda w, _: w.is_active() and say("focus"))
window.connect("map-event", lambda *_: say("shown") or False)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
