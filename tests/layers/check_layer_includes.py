#!/usr/bin/env python3
"""Lists the files under SRC that include a header of a layer above their own.

usage: check_layer_includes.py [--list] [--exceptions FILE] [--under DIR] SRC LAYER...
       check_layer_includes.py --self-test

A file's layer, and a header's, is the first folder of its path under SRC; LAYER... is the order,
bottom up. With --under, only the files under SRC/DIR are checked, and the layers are the first
folders under DIR (the folders of one library). Includes of headers outside those folders (Qt, third-party, generated moc files) do
not count. With --exceptions, the "include <file> <header>" lines of FILE are allowed; the run
fails on any other include up a layer and on a listed one that no longer occurs. --list prints
them all in that form and exits 0.
"""
import re
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # no cache beside the sources
import tree_selftest  # noqa: E402

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)
SUFFIXES = (".h", ".hpp", ".cpp", ".cxx", ".c", ".h.in")


def violations(src, layers, under=""):
    rank = {name: i for i, name in enumerate(layers)}
    prefix = under.strip("/") + "/" if under else ""
    base = src / prefix
    found = []
    for path in sorted(base.rglob("*")):
        if not path.is_file() or not path.name.endswith(SUFFIXES):
            continue
        rel = path.relative_to(base)
        mine = rank.get(rel.parts[0])
        if mine is None:
            continue
        for header in INCLUDE.findall(path.read_text(errors="replace")):
            if not header.startswith(prefix):
                continue
            inner = header[len(prefix):]
            theirs = rank.get(inner.split("/", 1)[0]) if "/" in inner else None
            if theirs is not None and theirs > mine:
                found.append(f"include src/{path.relative_to(src).as_posix()} {header}")
    return found


def self_test():
    # Within one library: its own folders are the layers, a header elsewhere or at its top is none.
    inner = tree_selftest.run({"ui/kit/low/A.h": '#include "ui/kit/high/B.h"\n#include "ui/kit/Top.h"\n'
                                                 '#include "app/high/C.h"\n',
                               "ui/kit/high/B.h": '#include "ui/kit/low/A.h"\n',
                               "ui/other/low/D.h": '#include "ui/other/high/E.h"\n'},
                              lambda src: violations(src, ["low", "high"], "ui/kit"),
                              ["include src/ui/kit/low/A.h ui/kit/high/B.h"])
    return inner or tree_selftest.run({"core/A.h": '#include "ui/B.h"\n#include <QString>\n',
                              "ui/B.h": '#include "core/A.h"\n#include "moc_B.cpp"\n',
                              "ui/C.cpp": '// #include "app/D.h" in a comment is no include\n'
                                          '  #  include "app/D.h"\n'},
                             lambda src: violations(src, ["core", "ui", "app"]),
                             ["include src/core/A.h ui/B.h", "include src/ui/C.cpp app/D.h"])


def main(argv):
    if argv == ["--self-test"]:
        return self_test()
    listing = "--list" in argv
    argv = [a for a in argv if a != "--list"]
    exceptions = None
    if len(argv) > 1 and argv[0] == "--exceptions":
        exceptions, argv = Path(argv[1]), argv[2:]
    under = ""
    if len(argv) > 1 and argv[0] == "--under":
        under, argv = argv[1], argv[2:]
    if len(argv) < 2:
        print(__doc__)
        return 2
    found = violations(Path(argv[0]), argv[1:], under)
    if listing:
        print("\n".join(found))
        return 0
    allowed = set()
    if exceptions and exceptions.exists():
        allowed = {" ".join(l.split()) for l in exceptions.read_text().splitlines() if l.startswith("include ")}
    new = [v for v in found if v not in allowed]
    stale = sorted(allowed - set(found))
    for v in new:
        print(f"up a layer: {v}")
    for v in stale:
        print(f"listed in {exceptions.name} but no longer there (delete the line): {v}")
    if new or stale:
        return 1
    print(f"{len(found)} includes up a layer, all listed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
