#!/usr/bin/python3
# A show-control program's windows for the window-reading tests: each KIND is "output" (full screen on the monitor
# right of the first), "minimised" (that, then iconified) or "control" (a plain window on the first monitor). On
# Wayland, where a client cannot place its windows, the output asks for full screen on the last monitor.
# Writes "ready" to LOG once the window manager has put every window in its state.
# Usage: gtk_windows.py LOG KIND...
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

log = open(sys.argv[1], "a", buffering=1)
kinds = sys.argv[2:]
waiting = set()


def settled(window, event, kind):
    state = event.new_window_state
    done = {
        "output": state & Gdk.WindowState.FULLSCREEN,
        "minimised": state & Gdk.WindowState.ICONIFIED,
        "control": True,
    }[kind]
    if kind == "minimised" and state & Gdk.WindowState.FULLSCREEN and not state & Gdk.WindowState.ICONIFIED:
        window.iconify()
    if done and window in waiting:
        waiting.discard(window)
        if not waiting:
            log.write("ready\n")
    return False


for index, kind in enumerate(kinds):
    window = Gtk.Window(title="%s %d" % (kind, index))
    window.set_default_size(400, 300)
    if kind == "control":
        window.move(100 + 40 * index, 100)
    elif Gdk.Display.get_default().get_name().startswith("wayland"):
        display = Gdk.Display.get_default()
        window.fullscreen_on_monitor(window.get_screen(), display.get_n_monitors() - 1)
    else:
        window.move(2000 + 40 * index, 100)
        window.fullscreen()
    waiting.add(window)
    window.connect("window-state-event", settled, kind)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()

GLib.timeout_add_seconds(60, Gtk.main_quit)
Gtk.main()
