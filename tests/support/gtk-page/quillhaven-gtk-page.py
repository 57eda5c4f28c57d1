#!/usr/bin/python3
# A GTK 3 window showing one web document the way a browser publishes it on the accessibility
# bus: a "document web" whose address is the document attribute NAME (Gecko says "DocURL",
# Chromium and WebKit "URI"). "ready" on stdout once it is shown.
#   quillhaven-gtk-page.py NAME ADDRESS
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Atk", "1.0")
from gi.repository import Atk, Gtk  # noqa: E402


class Page(Atk.Object, Atk.Document):
    def __init__(self, name, address):
        super().__init__()
        self.attribute = name
        self.address = address
        self.set_role(Atk.Role.DOCUMENT_WEB)
        self.set_name("Page")

    def do_get_document_attribute_value(self, name):
        return self.address if name == self.attribute else None

    def do_get_n_children(self):
        return 0

    def do_ref_state_set(self):
        # On screen, as a page in the tab in front is.
        states = Atk.StateSet()
        states.add_states([Atk.StateType.VISIBLE, Atk.StateType.SHOWING])
        return states


class View(Gtk.DrawingArea):
    def __init__(self, page):
        super().__init__()
        self.page = page

    def do_get_accessible(self):
        return self.page


def main():
    window = Gtk.Window(title="Quillhaven page")
    view = View(Page(sys.argv[1], sys.argv[2]))
    view.set_size_request(200, 100)
    window.add(view)
    view.page.set_parent(window.get_accessible())
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    print("ready", flush=True)
    Gtk.main()


main()
