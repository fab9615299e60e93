#!/usr/bin/python3
# Answers the desktop portal's remote desktop dialog as a user would, over the accessibility bus: "allow" ticks
# "Allow remote interaction" and presses Share, "cancel" presses Cancel. Exits 0 once pressed, 1 after 60 s.
# Usage: answer_consent.py allow|cancel
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

answer = sys.argv[1]


def find(node, role, name, depth=0):
    if depth > 12:
        return None
    try:
        if node.get_role_name() == role and name in (node.get_name() or ""):
            return node
        for index in range(node.get_child_count()):
            found = find(node.get_child_at_index(index), role, name, depth + 1)
            if found:
                return found
    except gi.repository.GLib.Error:
        return None
    return None


def dialog():
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application and (application.get_name() or "") == "xdg-desktop-portal-gnome":
            return find(application, "frame", "Remote desktop")
    return None


def has(node, state):
    # Read afresh: the cached states follow the dialog's events late, so a box just ticked may still read unticked
    # (ticking it again would untick it).
    node.clear_cache()
    return node.get_state_set().contains(state)


deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    frame = dialog()
    if frame is not None:
        if answer == "cancel":
            button = find(frame, "push button", "Cancel")
            if button and has(button, Atspi.StateType.SENSITIVE):
                button.do_action(0)
                sys.exit(0)
        else:
            check = find(frame, "check box", "Allow remote interaction")
            if check and not has(check, Atspi.StateType.CHECKED):
                check.do_action(0)
            share = find(frame, "push button", "Share")
            if check and has(check, Atspi.StateType.CHECKED) and share and has(share, Atspi.StateType.SENSITIVE):
                share.do_action(0)
                sys.exit(0)
    time.sleep(0.05)
sys.exit(1)
