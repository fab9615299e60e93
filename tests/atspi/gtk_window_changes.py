#!/usr/bin/python3
# A GTK 3 application whose windows change on command, one command a line on standard input: "open TITLE" opens a
# window, "close" closes the last one opened, "title TITLE" renames the first. Starts with one window, "First".
# Usage: gtk_window_changes.py
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

windows = []


def open_window(title):
    window = Gtk.Window(title=title)
    window.set_default_size(200, 120)
    window.show_all()
    windows.append(window)


def command(source, _condition):
    line = source.readline()
    if not line:
        Gtk.main_quit()
        return False
    word, _, rest = line.strip().partition(" ")
    if word == "open":
        open_window(rest)
    elif word == "close" and len(windows) > 1:
        windows.pop().destroy()
    elif word == "title":
        windows[0].set_title(rest)
    return True


open_window("First")
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
GLib.timeout_add_seconds(120, Gtk.main_quit)
Gtk.main()
