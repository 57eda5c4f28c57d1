#!/usr/bin/env python3
"""Lists the places under SRC/ui that show the toolkit's own tooltip.

usage: check_native_tooltips.py [--exceptions FILE] SRC
       check_native_tooltips.py --self-test

The application's tooltips are the design kit's: `TooltipModifier` for a control,
`TooltipRegions` for parts a widget paints itself, `InWindowTooltipModifier` in windows that
open no other. They have the kit's bubble, delay and switching; Qt's own tooltip
(`QWidget::setToolTip`, `QToolTip::showText`) has neither, and stays up over a kit tooltip.
The kit's own tooltip files are not read. With --exceptions, the lines "<path under SRC>
<reason>" of FILE are allowed (the reason is required); the run fails on any other use, on a
listed file that no longer has one and on a line without a reason.
"""
import re
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # no cache beside the sources
import tree_selftest  # noqa: E402

SUFFIXES = (".h", ".cpp")
# Literals first, so that a "//" inside one is no comment.
LITERAL_OR_COMMENT = re.compile(r'"(?:\\.|[^"\\\n])*"|//[^\n]*|/\*.*?\*/', re.S)
USES = [(re.compile(r"\bsetToolTip\s*\("), "setToolTip"),
        (re.compile(r"\bQToolTip\s*::"), "QToolTip"),
        (re.compile(r"\bsetToolTipDuration\s*\("), "setToolTipDuration")]
# The kit's tooltips themselves.
KIT = {"ui/design/controls/TooltipModifier.h", "ui/design/controls/TooltipModifier.cpp",
       "ui/design/controls/TooltipRegions.h", "ui/design/controls/TooltipRegions.cpp",
       "ui/design/overlays/TooltipPresenter.h", "ui/design/overlays/TooltipPresenter.cpp",
       "ui/design/overlays/InWindowTooltipModifier.h", "ui/design/overlays/InWindowTooltipModifier.cpp"}


def uses(src):
    """(path under SRC, line, what) of every use under SRC/ui outside the kit's tooltips."""
    found = []
    root = src / "ui"
    if not root.is_dir():
        return found
    for path in sorted(root.rglob("*")):
        if not path.is_file() or not path.name.endswith(SUFFIXES):
            continue
        rel = path.relative_to(src).as_posix()
        if rel in KIT:
            continue
        text = path.read_text(errors="replace")
        code = LITERAL_OR_COMMENT.sub(lambda m: '""' if m.group(0).startswith('"') else " " * len(m.group(0)), text)
        for pattern, what in USES:
            for match in pattern.finditer(code):
                found.append((rel, code.count("\n", 0, match.start()) + 1, what))
    return found


def read_exceptions(path):
    allowed, problems = {}, []
    for number, line in enumerate(Path(path).read_text().splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        parts = line.split(None, 1)
        if len(parts) < 2:
            problems.append(f"{path}:{number}: no reason given for {parts[0]}")
            continue
        allowed[parts[0]] = parts[1]
    return allowed, problems


def problems(src, exceptions=None):
    allowed, found = read_exceptions(exceptions) if exceptions else ({}, [])
    seen = set()
    for rel, line, what in uses(src):
        if rel in allowed:
            seen.add(rel)
            continue
        found.append(f"src/{rel}:{line}: {what}: the toolkit's tooltip, not the design kit's")
    for rel in sorted(set(allowed) - seen):
        found.append(f"{rel}: listed as an exception but shows no toolkit tooltip (delete its line)")
    return found


def self_test():
    files = {
        "ui/design/controls/TooltipModifier.cpp": "control->setToolTip(text);\n",
        "ui/pages/Good.cpp": "TooltipModifier::attach(button, {tr(\"Copy\"), std::nullopt});\n"
                            "// setToolTip(tr(\"old\")) is gone\n"
                            "label->setText(\"QToolTip::showText\");\n",
        "ui/pages/Bad.cpp": "button->setToolTip(tr(\"Copy\"));\n"
                            "QToolTip::showText(pos, text, this);\n",
        "ui/tray/Tray.cpp": "m_tray->setToolTip(title);\n",
        "meetings/Elsewhere.cpp": "widget->setToolTip(text);\n",
    }
    code = 0
    code |= tree_selftest.run(files, lambda src: [p.split(": ")[0] for p in problems(src)],
                              ["src/ui/pages/Bad.cpp:1", "src/ui/pages/Bad.cpp:2", "src/ui/tray/Tray.cpp:1"])
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        listed = Path(tmp) / "exceptions.txt"
        listed.write_text("ui/tray/Tray.cpp the desktop draws a tray icon's tooltip\n"
                          "ui/pages/Gone.cpp no longer there\n"
                          "ui/pages/Bad.cpp\n")
        # A line without a reason, a stale line, and the uses the reasonless line does not allow.
        code |= tree_selftest.run(files, lambda src: sorted(p.split(":")[0] for p in problems(src, listed)),
                                  sorted([str(listed), "ui/pages/Gone.cpp", "src/ui/pages/Bad.cpp", "src/ui/pages/Bad.cpp"]))
    return code


def main(argv):
    if argv == ["--self-test"]:
        return self_test()
    exceptions = None
    if len(argv) == 3 and argv[0] == "--exceptions":
        exceptions, argv = argv[1], argv[2:]
    if len(argv) != 1:
        print(__doc__)
        return 2
    found = problems(Path(argv[0]), exceptions)
    for problem in found:
        print(problem)
    if found:
        return 1
    print("every tooltip under src/ui is the design kit's")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
