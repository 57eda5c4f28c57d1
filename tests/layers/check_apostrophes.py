#!/usr/bin/env python3
"""Lists the translatable texts under SRC that write a straight apostrophe.

usage: check_apostrophes.py SRC
       check_apostrophes.py --self-test

The application writes its apostrophes as ’ ("can’t", "the meeting’s"). A text given to
`tr`, `translate`, `QT_TR_NOOP` or `QT_TRANSLATE_NOOP` is one a person reads; its source text
(and its context, which never holds one) is read, not the translator's comment after it. An
apostrophe between letters, or after an "s" before a space or the end ("the notes' titles"), is
reported; quotes around a word ('Enter') are not.
"""
import re
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # no cache beside the sources
import tree_selftest  # noqa: E402

SUFFIXES = (".h", ".cpp")
CALL = re.compile(r"\b(tr|translate|QT_TR_NOOP|QT_TRANSLATE_NOOP)\s*\(")
# How many leading arguments of each call are texts a person reads (or the context).
READ = {"tr": 1, "QT_TR_NOOP": 1, "translate": 2, "QT_TRANSLATE_NOOP": 2}
LITERAL = re.compile(r'(?:u8|u|L)?"((?:\\.|[^"\\\n])*)"')
STRAIGHT = re.compile(r"[A-Za-z]'[A-Za-z]|s'(?=\s|$)")


def arguments(text, start):
    """The top-level arguments of the call whose "(" ends at `start`: each a list of literals."""
    args, current, depth, i = [], [], 0, start
    while i < len(text):
        c = text[i]
        if c == '"' or (c in "uL" and text[i + 1:i + 2] == '"') or text.startswith('u8"', i):
            match = LITERAL.match(text, i)
            if match:
                current.append(match.group(1))
                i = match.end()
                continue
        if c == "'":  # a character literal: '(' or ','
            end = text.find("'", i + 2 if text[i + 1:i + 2] == "\\" else i + 1)
            i = (end + 1) if end > 0 else i + 1
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                args.append(current)
                return args
            depth -= 1
        elif c == "," and depth == 0:
            args.append(current)
            current = []
        i += 1
    return args


def uses(src):
    """(path under SRC, line, text) of every read text with a straight apostrophe."""
    found = []
    for path in sorted(src.rglob("*")):
        if not path.is_file() or not path.name.endswith(SUFFIXES):
            continue
        rel = path.relative_to(src).as_posix()
        text = path.read_text(errors="replace")
        for match in CALL.finditer(text):
            for literals in arguments(text, match.end())[:READ[match.group(1)]]:
                joined = "".join(literals)
                if STRAIGHT.search(joined):
                    found.append((rel, text.count("\n", 0, match.start()) + 1, joined))
    return found


def problems(src):
    return [f"src/{rel}:{line}: \"{text}\": write the apostrophe as ’" for rel, line, text in uses(src)]


def self_test():
    files = {
        "ui/Good.cpp": "tr(\"Can’t open the meeting’s notes\", \"A meeting's notes\");\n"
                       "QCoreApplication::translate(\"Ctx\", \"Press 'Enter'\", \"the user's key\");\n"
                       "label->setText(QStringLiteral(\"can't\")); // not a read text\n"
                       "QChar quote = QLatin1Char('\\''); tr(\"The notes’ titles\");\n",
        "ui/Bad.cpp": "tr(\"Couldn't save\");\n"
                      "QCoreApplication::translate(\"Ctx\",\n"
                      "    \"This file \" \"isn't read\");\n"
                      "QT_TRANSLATE_NOOP(\"Store\", \"The notes' titles\"),\n"
                      "tr(qPrintable(x), \"comment's\") + tr(\"Quillhaven's own\");\n",
    }
    return tree_selftest.run(files, lambda src: [p.split(": ")[0] for p in problems(src)],
                             ["src/ui/Bad.cpp:1", "src/ui/Bad.cpp:2", "src/ui/Bad.cpp:4", "src/ui/Bad.cpp:5"])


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
    print("every translatable text under src writes its apostrophes as ’")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
