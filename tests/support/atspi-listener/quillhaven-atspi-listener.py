#!/usr/bin/python3
# Stands for the assistive technology of a desktop (a screen reader, the desktop's shell): it
# listens for the object events, so that the applications send them on the accessibility bus as
# they do there (without a listener they send none). "ready" on stdout once it listens; it does
# nothing with what it hears.
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

EVENTS = ("object:children-changed", "object:property-change", "object:state-changed", "object:text-changed", "focus:")


def main():
    listener = Atspi.EventListener.new(lambda event: None)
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
