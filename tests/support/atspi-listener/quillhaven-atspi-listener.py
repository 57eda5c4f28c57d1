#!/usr/bin/python3
# Stands for the assistive technology of a desktop (a screen reader, the desktop's shell): it
# listens for the object events, so that the applications send them on the accessibility bus as
# they do there (without a listener they send none). "ready" on stdout once it listens. With
# --print it also says what it hears, one line an event, as a screen reader reads it then:
# "event<TAB>type<TAB>detail1<TAB>process<TAB>role<TAB>name" (type as "object:state-changed:showing").
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

EVENTS = ("object:children-changed", "object:property-change", "object:state-changed", "object:text-changed", "focus:")


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def heard(event):
    source = event.source
    try:
        pid = source.get_process_id()
        role = source.get_role_name()
        name = source.get_name()
    except GLib.Error:
        # The element went before it could be read.
        return
    print("event\t%s\t%d\t%d\t%s\t%s" % (event.type, event.detail1, pid, clean(role), clean(name)), flush=True)


def main():
    printing = "--print" in sys.argv[1:]
    listener = Atspi.EventListener.new(heard if printing else lambda event: None)
    for event in EVENTS:
        listener.register(event)

    def announce():
        print("ready", flush=True)
        return False

    GLib.idle_add(announce)
    Atspi.event_main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
