#!/usr/bin/python3
# A GTK 3 window with one text field that takes the focus, published under the accessible role
# the field is given: the first argument is "text view" or "entry" (the widget), the second
# "text" or "entry" (the role: GTK's own for both widgets, or the browsers' for <textarea> and
# <input>, which keep the widget's single-line or multi-line state); a third, when given, is the
# field's accessible name (a web field's aria-label). Prints "ready" once the field has the focus.
import sys

import gi

gi.require_version("Atk", "1.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Atk, GLib, Gtk  # noqa: E402


def main():
    widget, role = sys.argv[1], sys.argv[2]
    window = Gtk.Window(title="Quillhaven GTK field test")
    window.set_default_size(480, 240)
    field = Gtk.TextView() if widget == "text view" else Gtk.Entry()
    field.get_buffer().set_text("Some text", -1)
    if role == "entry":
        field.get_accessible().set_role(Atk.Role.ENTRY)
    if len(sys.argv) > 3:
        field.get_accessible().set_name(sys.argv[3])
    window.add(field)
    window.connect("destroy", Gtk.main_quit)
    announced = []

    def check():
        if not announced and field.has_focus():
            announced.append(True)
            print("ready", flush=True)
        elif not announced:
            # No window manager gives the focus on a bare display: take it.
            window.present()
        return not announced

    window.show_all()
    field.grab_focus()
    GLib.timeout_add(100, check)
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
