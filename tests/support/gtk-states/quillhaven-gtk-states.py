#!/usr/bin/python3
# A GTK 3 window whose buttons take the three visibility states an accessibility reader meets,
# "ready" on stdout once it is shown:
# - "Shown": on screen (SHOWING and VISIBLE);
# - "Not on screen": part of the window but not drawn now (VISIBLE without SHOWING), as every
#   element of a minimised Chromium or Electron window is;
# - "Invisible": not part of what the window shows (neither).
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402


def main():
    window = Gtk.Window(title="Quillhaven GTK states")
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    shown = Gtk.Button(label="Shown")
    unshown = Gtk.Button(label="Not on screen")
    unshown.set_child_visible(False)
    invisible = Gtk.Button(label="Invisible")
    invisible.set_no_show_all(True)
    for button in (shown, unshown, invisible):
        box.pack_start(button, False, False, 0)
    window.add(box)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    print("ready", flush=True)
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
