#!/usr/bin/python3
# A GTK 3 text editor for the end-to-end tests: one multi-line field with the focus, "ready" on
# stdout once the window has it. Run with GDK_BACKEND=wayland it is a Wayland-native client, the
# kind of window XTest cannot reach. The tests read its text back over AT-SPI.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def main():
    window = Gtk.Window(title="Quillhaven GTK test editor")
    window.set_default_size(640, 400)
    view = Gtk.TextView()
    view.get_accessible().set_name("Editor")
    window.add(view)
    window.connect("destroy", Gtk.main_quit)
    announced = []

    def on_focus(*_):
        if not announced and view.has_focus():
            announced.append(True)
            print("ready", flush=True)
        return False

    window.connect("notify::is-active", on_focus)
    view.connect("focus-in-event", on_focus)
    window.show_all()
    view.grab_focus()
    GLib.timeout_add(200, lambda: (on_focus(), not announced)[1])
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
