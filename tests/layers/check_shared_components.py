#!/usr/bin/env python3
"""Checks that the views a shared view is made for use it, not a look-alike of their own.

usage: check_shared_components.py TABLE SRC
       check_shared_components.py --self-test

Each line of TABLE names a shared view and one view that must use it:
"<names> <header> <user> <the user, in words>". <names> are the view's class or drawing
function, "|" between ("MeetingFacepile|paintMeetingFacepile": a view that paints its rows
itself draws the facepile with the function); <header> declares them and <user> is the user's
source, both paths under SRC. A user uses the view when its source or its own header (the .h of
the same name) names one of <names> in code (not in a comment or a string) and includes
<header>, itself or through one project header it includes. A user that declares a class of one
of those names has a look-alike of its own. Lines starting with "#" are comments.
"""
import re
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # no cache beside the sources
import tree_selftest  # noqa: E402

LITERAL_OR_COMMENT = re.compile(r'"(?:\\.|[^"\\\n])*"|//[^\n]*|/\*.*?\*/', re.S)
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)


def code_of(path):
    text = path.read_text(errors="replace")
    return LITERAL_OR_COMMENT.sub(lambda m: '""' if m.group(0).startswith('"') else " ", text)


def includes(path):
    return INCLUDE.findall(path.read_text(errors="replace")) if path.is_file() else []


def read_table(table):
    rows, problems = [], []
    for number, line in enumerate(Path(table).read_text().splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        parts = line.split(None, 3)
        if len(parts) < 4:
            problems.append(f"{table}:{number}: want <names> <header> <user> <the user, in words>")
            continue
        rows.append((number, parts[0].split("|"), parts[1], parts[2], parts[3]))
    return rows, problems


def problems(table, src):
    rows, found = read_table(table)
    for number, names, header, user, who in rows:
        where = f"{table}:{number}"
        named = re.compile(r"\b(?:" + "|".join(map(re.escape, names)) + r")\b")
        header_path = src / header
        if not header_path.is_file():
            found.append(f"{where}: no header src/{header}")
            continue
        if not named.search(code_of(header_path)):
            found.append(f"{where}: src/{header} declares none of {', '.join(names)}")
        source = src / user
        if not source.is_file():
            found.append(f"{where}: no user src/{user} ({who})")
            continue
        own = [source] + [p for p in [source.with_suffix(".h")] if p != source and p.is_file()]
        code = "".join(code_of(p) for p in own)
        for name in names:
            if re.search(r"\b(?:class|struct)\s+" + re.escape(name) + r"\b\s*(?:final\b\s*)?[:{]", code):
                found.append(f"src/{user}: {who} declares a {name} of its own")
        reached = set()
        for path in own:
            for included in includes(path):
                reached.add(included)
                reached.update(includes(src / included))
        if header not in reached:
            found.append(f"src/{user}: {who} does not include {header}")
        if not named.search(code):
            found.append(f"src/{user}: {who} does not use {' or '.join(names)}")
    return found


def self_test():
    table = ("# a comment\n"
             "Follower kit/Follower.h good/Good.cpp the good list\n"
             "Follower kit/Follower.h indirect/Indirect.cpp the list that includes it through its page\n"
             "Follower|paintFollower kit/Follower.h painted/Painted.cpp the painted list\n"
             "Follower kit/Follower.h lookalike/LookAlike.cpp the list with a follower of its own\n"
             "Follower kit/Follower.h renamed/Renamed.cpp the list with a Follower of its own\n"
             "Follower kit/Follower.h comment/Comment.cpp the list that only mentions it\n"
             "Follower kit/Follower.h gone/Gone.cpp a list that is no more\n"
             "Follower kit/Missing.h good/Good.cpp a header that is no more\n"
             "Follower kit/Follower.h\n")
    files = {
        "kit/Follower.h": "class Follower : public QObject {};\nvoid paintFollower(QPainter &);\n",
        "good/Good.cpp": '#include "good/Good.h"\n#include "kit/Follower.h"\nauto *f = new Follower(area);\n',
        "good/Good.h": "class Good {};\n",
        "indirect/Indirect.cpp": '#include "indirect/Page.h"\nm_following = new Follower(area);\n',
        "indirect/Page.h": '#include "kit/Follower.h"\n',
        "painted/Painted.cpp": '#include "kit/Follower.h"\npaintFollower(painter);\n',
        "lookalike/LookAlike.cpp": "class ScrollFollower { void follow(); };\n",
        "renamed/Renamed.cpp": '#include "kit/Follower.h"\nclass Follower final : public QObject {};\nFollower f;\n',
        "comment/Comment.cpp": '#include "kit/Follower.h"\n// Follows like Follower does.\nQString s = "Follower";\n',
    }
    kinds = ("does not include", "does not use", "of its own", "no user", "no header", "declares none", "want")

    def summary(src):
        out = []
        for problem in problems(listed, src):
            where = problem.split(": ")[0].replace(str(listed), "TABLE")
            out.append(where + " " + next(k for k in kinds if k in problem))
        return sorted(out)

    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        listed = Path(tmp) / "table.txt"
        listed.write_text(table)
        # The look-alike neither includes nor uses the view; the renamed one declares its own;
        # a mention in a comment or a string is no use; the indirect include and the drawing
        # function count.
        return tree_selftest.run(files, summary, sorted([
            "src/lookalike/LookAlike.cpp does not include", "src/lookalike/LookAlike.cpp does not use",
            "src/renamed/Renamed.cpp of its own", "src/comment/Comment.cpp does not use",
            "TABLE:8 no user", "TABLE:9 no header", "TABLE:10 want"]))


def main(argv):
    if argv == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    found = problems(Path(argv[0]), Path(argv[1]))
    for problem in found:
        print(problem)
    if found:
        return 1
    print("every view a shared view is made for uses it")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
