#!/usr/bin/python3
# A GTK 4 window with a menu bar (File: Save, Quit) that writes to a log, one line each: "active" when it becomes the
# active window, "pressed NAME" for each menu item chosen.
# Usage: gtk4_menus.py LOG TITLE
import sys

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import Gio, Gtk  # noqa: E402

log_path, title = sys.argv[1], sys.argv[2]
log = open(log_path, "a", buffering=1)
app = Gtk.Application(application_id="org.quorvel.MenuProbe4", flags=Gio.ApplicationFlags.NON_UNIQUE)


def started(application):
    for name in ("save", "quit"):
        action = Gio.SimpleAction.new(name, None)
        action.connect("activate", lambda _action, _value, n=name: log.write("pressed " + n + "\n"))
        application.add_action(action)
    file_menu = Gio.Menu()
    file_menu.append("Save", "app.save")
    file_menu.append("Quit", "app.quit")
    bar = Gio.Menu()
    bar.append_submenu("File", file_menu)
    application.set_menubar(bar)
    window = Gtk.ApplicationWindow(application=application, title=title, show_menubar=True)
    window.set_default_size(320, 200)

    def activated(*_):
        if window.is_active():
            log.write("active\n")

    window.connect("notify::is-active", activated)
    window.present()


app.connect("activate", started)
app.run([])
