#!/usr/bin/python3
# A GTK 3 window with one text field that takes the focus, published under the accessible role
# the field is given: the first argument is "text view" or "entry" (the widget), the second
# "text" or "entry" (the role: GTK's own for both widgets, or the browsers' for <textarea> and
# <input>, which keep the widget's single-line or multi-line state); a third, when given, is the
# field's accessible name (a web field's aria-label). Prints "ready" once the field has the focus.
# Options before them: --text-file PATH, the field's text (UTF-8) in place of "Some text";
# --caret N, the caret's character offset; --select-to N, the other end of a selection from the
# caret. A line "insert TEXT" on stdin puts TEXT at the caret of a text view, as a paste does.
import sys

import gi

gi.require_version("Atk", "1.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Atk, GLib, Gtk  # noqa: E402


def options(argv):
    named, positional = {}, []
    it = iter(argv)
    for arg in it:
        if arg.startswith("--"):
            named[arg[2:]] = next(it)
        else:
            positional.append(arg)
    return named, positional


def main():
    named, args = options(sys.argv[1:])
    widget, role = args[0], args[1]
    window = Gtk.Window(title="Quillhaven GTK field test")
    window.set_default_size(480, 240)
    field = Gtk.TextView() if widget == "text view" else Gtk.Entry()
    text = "Some text"
    if "text-file" in named:
        with open(named["text-file"], encoding="utf-8") as f:
            text = f.read()
    field.get_buffer().set_text(text, -1)
    if role == "entry":
        field.get_accessible().set_role(Atk.Role.ENTRY)
    if len(args) > 2:
        field.get_accessible().set_name(args[2])
    if "text-file" in named and isinstance(field, Gtk.TextView):
        # A long text in a scrolled view: a window as large as the text is more than X allows.
        scrolled = Gtk.ScrolledWindow()
        scrolled.add(field)
        window.add(scrolled)
    else:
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

    def on_input(source, _condition):
        line = source.buffer.readline().decode("utf-8")
        if not line:
            return False
        if line.startswith("insert ") and isinstance(field, Gtk.TextView):
            field.get_buffer().insert_at_cursor(line[len("insert "):].rstrip("\n"), -1)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    window.show_all()
    field.grab_focus()
    if "caret" in named:
        caret = int(named["caret"])
        other = int(named.get("select-to", caret))
        if isinstance(field, Gtk.TextView):
            buffer = field.get_buffer()
            buffer.select_range(buffer.get_iter_at_offset(caret), buffer.get_iter_at_offset(other))
        else:
            field.select_region(other, caret)
    GLib.timeout_add(100, check)
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
