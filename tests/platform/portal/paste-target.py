#!/usr/bin/python3
# A GTK 3 field that keys sent through the desktop land in: "mapped" on stdout once its window is
# shown; once its text view has the keyboard focus it puts argv[1] on the clipboard itself and
# prints "ready". Run with GDK_BACKEND=wayland it is a
# Wayland-native client of the compositor. The test reads its text back over AT-SPI.
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    window = Gtk.Window(title="Paste target")
    window.set_default_size(480, 240)
    view = Gtk.TextView()
    view.get_accessible().set_name("Paste target")
    window.add(view)
    window.connect("destroy", Gtk.main_quit)
    announced = []

    def on_focus(*_):
        if not announced and view.has_focus() and window.is_active():
            Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).set_text(sys.argv[1], -1)
            announced.append(True)
            print("ready", flush=True)
        return False

    window.connect("notify::is-active", on_focus)
    view.connect("focus-in-event", on_focus)
    window.connect("map-event", lambda *_: print("mapped", flush=True) and False)
    window.show_all()
    view.grab_focus()
    GLib.timeout_add(200, lambda: (on_focus(), not announced)[1])
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
