#!/usr/bin/env python3
"""Lists the logging categories under SRC whose names are off the pattern.

usage: check_logging_categories.py SRC
       check_logging_categories.py --self-test

Every Q_LOGGING_CATEGORY is named "quillhaven.<area>[.<sub>...]" in lower case, the area being the
first folder of its file's path under SRC, so that QT_LOGGING_RULES can switch an area on by its
folder ("quillhaven.meetings.*"). No two categories share a name (a rule could not tell them apart).
"""
import re
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # no cache beside the sources
import tree_selftest  # noqa: E402

DEFINITION = re.compile(r'\bQ_LOGGING_CATEGORY\s*\(\s*(\w+)\s*,\s*("([^"]*)")?')
SEGMENT = re.compile(r"[a-z0-9]+")
SUFFIXES = (".h", ".cpp")


def problems(src):
    found = []
    seen = {}
    for path in sorted(src.rglob("*")):
        if not path.is_file() or not path.name.endswith(SUFFIXES):
            continue
        rel = path.relative_to(src).as_posix()
        area = rel.split("/", 1)[0]
        for match in DEFINITION.finditer(path.read_text(errors="replace")):
            symbol, name = match.group(1), match.group(3)
            if name is None:
                found.append(f"src/{rel}: {symbol} is not named by a string literal")
                continue
            parts = name.split(".")
            if parts[:2] != ["quillhaven", area] or not all(SEGMENT.fullmatch(p) for p in parts[2:]):
                found.append(f'src/{rel}: {symbol} "{name}" is not quillhaven.{area}[.<sub>] in lower case')
            elif name in seen:
                found.append(f'src/{rel}: {symbol} "{name}" is already defined in {seen[name]}')
            else:
                seen[name] = f"src/{rel}"
    return found


def self_test():
    return tree_selftest.run({
        "core/Logging.cpp": 'Q_LOGGING_CATEGORY(lcCore, "quillhaven.core")\n',
        "meetings/capture/Log.cpp": 'Q_LOGGING_CATEGORY(lcA, "quillhaven.meetings.capture", QtInfoMsg)\n'
                                    'Q_LOGGING_CATEGORY(lcB, "quillhaven.meetings.capture.Recorder")\n',
        "dictation/live/Log.cpp": 'Q_LOGGING_CATEGORY(lcBeast, "quillhaven.platform.beast")\n',
        "ui/Log.cpp": 'Q_LOGGING_CATEGORY(lcWidget, "FloatingWidgetManager")\n'
                      'Q_LOGGING_CATEGORY(lcName, kName)\n',
        "ui/Again.cpp": 'Q_LOGGING_CATEGORY( lcCoreAgain , "quillhaven.ui" )\n'
                        'Q_LOGGING_CATEGORY(lcUi, "quillhaven.ui")\n',
    }, lambda src: [line.split(":")[0] + ":" + line.split()[1] for line in problems(src)],
       ["src/dictation/live/Log.cpp:lcBeast", "src/meetings/capture/Log.cpp:lcB",
        "src/ui/Again.cpp:lcUi", "src/ui/Log.cpp:lcWidget", "src/ui/Log.cpp:lcName"])


def main(argv):
    if argv == ["--self-test"]:
        return self_test()
    if len(argv) != 1:
        print(__doc__)
        return 2
    found = problems(Path(argv[0]))
    for problem in found:
        print(problem)
    if found:
        return 1
    print("every logging category is named for its folder")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
