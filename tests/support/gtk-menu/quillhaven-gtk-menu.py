#!/usr/bin/python3
# A GTK 3 window with a menu bar for the menu-paste tests: File, Edit (Copy and Paste), View,
# Insert, Format and Help, above a text view. Arguments: the Paste item's
# accelerator ("<Control>v"), "enabled" or "disabled", and how many plain items View, Insert and
# Format each hold. Prints "ready" once the window is shown and "pasted" when Paste runs.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def main():
    accelerator, state, filler = sys.argv[1], sys.argv[2], int(sys.argv[3])
    window = Gtk.Window(title="Quillhaven GTK menu test")
    window.set_default_size(640, 400)
    accel = Gtk.AccelGroup()
    window.add_accel_group(accel)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    window.add(box)
    bar = Gtk.MenuBar()
    box.pack_start(bar, False, False, 0)

    def menu(title, items):
        top = Gtk.MenuItem.new_with_mnemonic(title)
        bar.append(top)
        sub = Gtk.Menu()
        top.set_submenu(sub)
        for label, keys, activate in items:
            item = Gtk.MenuItem.new_with_mnemonic(label)
            if keys:
                key, mods = Gtk.accelerator_parse(keys)
                item.add_accelerator("activate", accel, key, mods, Gtk.AccelFlags.VISIBLE)
            if activate:
                item.connect("activate", activate)
            sub.append(item)
        return sub

    def plain(name):
        return [("%s %d" % (name, i), None, None) for i in range(filler)]

    menu("_File", [("_New", "<Control>n", None), ("_Quit", "<Control>q", None)])
    edit = menu("_Edit", [("_Copy", "<Control>c", None),
                          ("_Paste", accelerator, lambda *_: print("pasted", flush=True))])
    edit.get_children()[1].set_sensitive(state == "enabled")
    menu("_View", plain("View"))
    menu("_Insert", plain("Insert"))
    menu("F_ormat", plain("Format"))
    menu("_Help", [("_About", None, None)])

    box.pack_start(Gtk.TextView(), True, True, 0)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    # The menus need no focus to be pressed: ready once the window is shown.
    GLib.idle_add(lambda: print("ready", flush=True) and False)
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
