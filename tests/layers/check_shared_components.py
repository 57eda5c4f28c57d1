#!/usr/bin/env python3
"""Checks that the views a shared view is made for use it, not a look-alike of their own.

usage: check_shared_components.py TABLE SRC
       check_shared_components.py --list TABLE SRC     (every user found, listed or scanned)
       check_shared_components.py --plant TABLE SRC    (a copy planted in each user must fail)
       check_shared_components.py --self-test

Each line of TABLE names a shared view and one view that must use it:
"<names> <header> <user> <the user, in words>". <names> are the view's class or drawing
function, "|" between ("MeetingFacepile|paintMeetingFacepile": a view that paints its rows
itself draws the facepile with the function); <header> declares them and <user> is the user's
source, both paths under SRC. A user uses the view when its source or its own header (the .h of
the same name) names one of <names> in code (not in a comment or a string) and includes
<header>, itself or through one project header it includes. A user that declares a class of one
of those names has a look-alike of its own. <user> "*" lists no user of its own: the line only
says the view is shared. Lines starting with "#" are comments.

Beside the listed users, every source under SRC that includes a listed header and names one of
its views is a user too (Settings, Home, onboarding: whoever took the view up). A user that uses
the view once may still draw it itself elsewhere, under another name: so the check reads what
the shared view paints (the bodies of its paintEvent and its other drawing members, or of its
drawing function, with the drawing helpers they call in the same file) as a set of features: the
painter's drawing calls, the kit's named values (QHColor::live), the file's constants and the
numbers. Each function of a user that draws and does not itself use the view is held to that
set; one that holds most of it (by weight: a feature that many files have weighs little) paints
what the shared view paints, a look-alike of its own.
"""
import math
import re
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # no cache beside the sources
import tree_selftest  # noqa: E402

LITERAL_OR_COMMENT = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|//[^\n]*|/\*.*?\*/', re.S)
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)
DRAWING = re.compile(r"(?:\.|->)\s*((?:draw|fill|stroke|erase)\w*)\s*\(")
NAMED_VALUE = re.compile(r"\b([A-Z]\w*::[a-z_]\w*)\b(?!\s*\()")
KIT_CALL = re.compile(r"\b([A-Z]\w*::[a-z_]\w*)\s*\(")
CONSTANT = re.compile(r"\b(k[A-Z]\w*)\b")
NUMBER = re.compile(r"(?<![\w.])(\d+\.\d*|\d*\.\d+|\d+)(?:[fF]|\b)")
FUNCTION_HEAD = re.compile(r"\)\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:final\s*)?"
                           r"(?:->\s*[\w:<>,&*\s]+)?$")
CONTROL = re.compile(r"^\s*(?:if|for|while|switch|catch|do|else)\b")
FUNCTION_NAME = re.compile(r"([A-Za-z_~][\w:~]*)\s*\(")
# A look-alike holds at least this share of what the shared view paints, by weight.
LOOK_ALIKE_SHARE = 0.8
# Fewer features than this, less weight than this many of the rarest, or none that few sources
# have, say too little to tell a copy from a neighbour that draws alike (a rounded fill and an
# icon are in every button).
FEWEST_FEATURES = 3
LEAST_WEIGHT = 1.3
FEW_SOURCES = 0.03
SOURCE_SUFFIXES = (".cpp", ".h")


def code_of(path):
    text = path.read_text(errors="replace")
    return strip(text)


def strip(text):
    return LITERAL_OR_COMMENT.sub(lambda m: '""' if m.group(0)[0] in "\"'" else " ", text)


_INCLUDES = {}


def includes(path):
    if path not in _INCLUDES:
        _INCLUDES[path] = INCLUDE.findall(path.read_text(errors="replace")) if path.is_file() else []
    return _INCLUDES[path]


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


def functions(code):
    """The outermost function bodies of stripped code, as (name, body): free functions, members
    defined out of their class or inside it, lambdas at file level."""
    found, stack, head_start, i = [], [], 0, 0
    while i < len(code):
        c = code[i]
        if c == "{":
            head = code[head_start:i].strip()
            inside = any(kind == "function" for kind, _, _ in stack)
            if not inside and FUNCTION_HEAD.search(head) and not CONTROL.match(head):
                # The name is the one before the parameter list that closes the head, which
                # for a constructor with an initialiser list is the first call of the head.
                name_match = FUNCTION_NAME.search(head.split(")")[0] + ")")
                stack.append(("function", i, name_match.group(1) if name_match else ""))
            else:
                stack.append(("block", i, ""))
            head_start = i + 1
        elif c == "}":
            if stack:
                kind, start, name = stack.pop()
                if kind == "function":
                    found.append((name, code[start + 1:i]))
            head_start = i + 1
        elif c == ";":
            head_start = i + 1
        i += 1
    return found


def features(body):
    out = {"draw:" + m for m in DRAWING.findall(body)}
    out |= {"value:" + m for m in NAMED_VALUE.findall(body)}
    out |= {"call:" + m for m in KIT_CALL.findall(body)}
    out |= {"const:" + m for m in CONSTANT.findall(body)}
    for number in NUMBER.findall(body):
        value = float(number) if "." in number else int(number)
        if value not in (0, 1, 2):
            out.add("number:" + str(value))
    return out


def draws(body):
    return DRAWING.search(body) is not None


class Tree:
    """What the check reads of SRC once: each source's stripped code, its includes, and how many
    sources hold each feature (a feature every view has tells a copy from nothing)."""

    def __init__(self, src, extra=None):
        self.src = src
        self.extra = extra or {}
        self.sources = sorted(p for p in src.rglob("*") if p.suffix in SOURCE_SUFFIXES and p.is_file())
        self._code = {}
        self._functions = {}
        self._spread = None
        self._features = {}
        self._reached = {}

    def planted(self, path, text):
        """This tree with `text` added to one source; what was read of the others is kept (the
        spread of each feature too: one source more moves it by one)."""
        marked = Tree.__new__(Tree)
        marked.__dict__.update(self.__dict__)
        marked.extra = {**self.extra, path: text}
        marked._code = {p: c for p, c in self._code.items() if p != path}
        marked._functions = {p: f for p, f in self._functions.items() if p != path}
        marked._reached = {}
        return marked

    def functions(self, path):
        if path not in self._functions:
            self._functions[path] = functions(self.code(path))
        return self._functions[path]

    def features(self, body):
        if body not in self._features:
            self._features[body] = features(body)
        return self._features[body]

    def code(self, path):
        if path not in self._code:
            text = code_of(path) if path.is_file() else ""
            self._code[path] = text + strip(self.extra.get(path, ""))
        return self._code[path]

    def weight(self, feature):
        if self._spread is None:
            self._spread = {}
            for path in self.sources:
                if path.suffix != ".cpp":
                    continue
                for f in features(self.code(path)):
                    self._spread[f] = self._spread.get(f, 0) + 1
        return math.log((self.count() + 1) / (self._spread.get(feature, 0) + 1)) + 0.1

    def count(self):
        if not hasattr(self, "_count"):
            self._count = sum(1 for p in self.sources if p.suffix == ".cpp")
        return self._count

    def distinctive(self, feature):
        self.weight(feature)
        return self._spread.get(feature, 0) <= max(3, self.count() * FEW_SOURCES)

    def telling(self, wanted):
        """Whether these features tell a copy: enough of them, weighty, one that few have."""
        return (len(wanted) >= FEWEST_FEATURES and any(self.distinctive(f) for f in wanted)
                and sum(self.weight(f) for f in wanted) >= self.least())

    def least(self):
        return LEAST_WEIGHT * math.log(self.count() + 1)

    def reached(self, own):
        key = tuple(own)
        if key not in self._reached:
            self._reached[key] = self._reach(own)
        return self._reached[key]

    def _reach(self, own):
        reached = set()
        for path in own:
            for included in includes(path) + INCLUDE.findall(self.extra.get(path, "")):
                reached.add(included)
                reached.update(includes(self.src / included))
        return reached


def own_files(source):
    return [source] + [p for p in [source.with_suffix(".h")] if p != source and p.is_file()]


def painting_of(tree, names, header):
    """What the shared view paints, from its header and the source beside it: for each name, the
    features of each of its drawing bodies (its paintEvent, its other drawing members or its
    drawing function, and the drawing helpers they call in the same file), one set a body, so
    a copy of any one of them is found."""
    homes = [tree.src / header, (tree.src / header).with_suffix(".cpp")]
    bodies = [fn for home in homes if home.is_file() for fn in tree.functions(home)]
    by_name = {}
    for name, body in bodies:
        by_name.setdefault(name.split("::")[-1], []).append(body)
    painted = {}
    for shared in names:
        chosen = [body for name, body in bodies
                  if (name == shared or name.startswith(shared + "::"))
                  and (draws(body) or "paint" in name.split("::")[-1].lower())]
        helpers = []
        for body in chosen:
            for called in set(FUNCTION_NAME.findall(body)):
                helpers += [b for b in by_name.get(called.split("::")[-1], []) if draws(b) and b not in chosen]
        sets = [features(body) for body in chosen + helpers if draws(body)]
        if sets:
            painted[shared] = sets
    return painted


def look_alikes(tree, names, header, source, who, painted, seen=None):
    found, seen = [], set() if seen is None else seen
    named = re.compile(r"\b(?:" + "|".join(map(re.escape, names)) + r")\b")
    for path in own_files(source):
        for function, body in tree.functions(path):
            if not draws(body) or named.search(body) or (path, function, body) in seen:
                continue
            have = tree.features(body)
            best = None
            for shared, sets in painted.items():
                for wanted in sets:
                    common = wanted & have
                    if not tree.telling(wanted) or not tree.telling(common):
                        continue
                    share = sum(tree.weight(f) for f in common) / sum(tree.weight(f) for f in wanted)
                    if share >= LOOK_ALIKE_SHARE and (best is None or share > best[1]):
                        best = (shared, share)
            if best:
                seen.add((path, function, body))
                found.append(f"src/{source.relative_to(tree.src)}: {who} paints what {best[0]} paints "
                             f"in {function or 'a function'} ({best[1]:.0%} of it), a look-alike of its own")
    return found


def scanned_users(tree, names, header):
    """Every source that includes the header (itself or through one project header) and names
    one of the views, other than the header and the source beside it."""
    named = re.compile(r"\b(?:" + "|".join(map(re.escape, names)) + r")\b")
    homes = {tree.src / header, (tree.src / header).with_suffix(".cpp")}
    users = []
    for path in tree.sources:
        if path.suffix != ".cpp" or path in homes:
            continue
        own = own_files(path)
        if header in tree.reached(own) and any(named.search(tree.code(p)) for p in own):
            users.append(path)
    return users


def survey(table, src, extra=None):
    """The rows, the problems of the listed lines and the users of each shared view."""
    tree = Tree(src, extra)
    rows, found = read_table(table)
    users = {}  # (names, header) -> {source: who}
    for number, names, header, user, who in rows:
        where = f"{table}:{number}"
        named = re.compile(r"\b(?:" + "|".join(map(re.escape, names)) + r")\b")
        header_path = src / header
        if not header_path.is_file():
            found.append(f"{where}: no header src/{header}")
            continue
        if not named.search(tree.code(header_path)):
            found.append(f"{where}: src/{header} declares none of {', '.join(names)}")
        key = (tuple(names), header)
        listed = users.setdefault(key, {})
        if user == "*":
            continue
        source = src / user
        if not source.is_file():
            found.append(f"{where}: no user src/{user} ({who})")
            continue
        listed[source] = who
        code = "".join(tree.code(p) for p in own_files(source))
        for name in names:
            if re.search(r"\b(?:class|struct)\s+" + re.escape(name) + r"\b\s*(?:final\b\s*)?[:{]", code):
                found.append(f"src/{user}: {who} declares a {name} of its own")
        if header not in tree.reached(own_files(source)):
            found.append(f"src/{user}: {who} does not include {header}")
        if not named.search(code):
            found.append(f"src/{user}: {who} does not use {' or '.join(names)}")
    for (names, header), listed in users.items():
        for source in scanned_users(tree, names, header):
            listed.setdefault(source, f"a user of {'|'.join(names)}")
    return tree, found, users


def problems(table, src, extra=None):
    tree, found, users = survey(table, src, extra)
    seen = set()  # a function found once is not found again for the view's other lines
    for (names, header), listed in users.items():
        painted = painting_of(tree, names, header)
        for source, who in listed.items():
            found += look_alikes(tree, names, header, source, who, painted, seen)
    return found


def planted_copy(tree, names, header):
    """A copy of the shared view's painting under another name, as a look-alike would be."""
    homes = [tree.src / header, (tree.src / header).with_suffix(".cpp")]
    named = re.compile(r"\b(?:" + "|".join(map(re.escape, names)) + r")\b")
    for home in homes:
        if not home.is_file():
            continue
        bodies = functions(tree.code(home))
        for name, body in bodies:
            if not any(name == n or name.startswith(n + "::") for n in names):
                continue
            # A paintEvent that hands over to the drawing function: copy that function's body.
            candidates = [body] + [b for called in set(FUNCTION_NAME.findall(body))
                                   for n, b in bodies if n.split("::")[-1] == called.split("::")[-1]]
            for candidate in candidates:
                if draws(candidate) and not named.search(candidate):
                    return "\nvoid PlantedLookAlike::paintEvent(QPaintEvent *)\n{" + candidate + "}\n"
    return None


def plant(table, src):
    """In each shared view's first user, plants a copy of the view's painting under another name:
    the check must find every copy of a painting that tells one. The others are named."""
    tree, _, users = survey(table, src)
    missed, planted, untold = [], 0, []
    for (names, header), listed in users.items():
        painted = painting_of(tree, names, header)
        copy = planted_copy(tree, names, header)
        if not listed or copy is None:
            continue
        if not any(tree.telling(f) for sets in painted.values() for f in sets):
            untold.append("|".join(names))
            continue
        source = sorted(listed)[0]
        marked = tree.planted(source, copy)
        planted += 1
        if not look_alikes(marked, names, header, source, listed[source], painting_of(marked, names, header)):
            missed.append(f"src/{source.relative_to(src)}: a copy of {'|'.join(names)} planted there passed")
    for line in missed:
        print(line)
    print(f"{planted - len(missed)} of {planted} planted copies found")
    if untold:
        print("paint too little of their own to tell a copy: " + ", ".join(sorted(set(untold))))
    return 1 if missed or not planted else 0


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
             "Follower kit/Follower.h\n"
             "Follower|paintFollower kit/Follower.h twice/Twice.cpp the list that uses it once and copies it once\n"
             "Follower|paintFollower kit/Follower.h * shared\n")
    painting = ("{\n    painter.setBrush(QHColor::follow.resolve(look));\n"
                "    painter.drawEllipse(QRectF(0, 0, kTrail, kTrail));\n"
                "    painter.setOpacity(0.35);\n    painter.drawRoundedRect(rect, 6, 6);\n}\n")
    files = {
        "kit/Follower.h": "class Follower : public QWidget {};\nvoid paintFollower(QPainter &);\n",
        "kit/Follower.cpp": ('#include "kit/Follower.h"\nconstexpr int kTrail = 7;\n'
                             "void Follower::paintEvent(QPaintEvent *)\n{\n    QPainter painter(this);\n"
                             "    paintFollower(painter);\n}\n"
                             "void paintFollower(QPainter &painter)\n" + painting),
        "good/Good.cpp": ('#include "good/Good.h"\n#include "kit/Follower.h"\nauto *f = new Follower(area);\n'
                          "void Good::paintEvent(QPaintEvent *)\n{\n    QPainter p(this);\n"
                          "    p.setPen(QHColor::label.resolve(look));\n    p.drawText(rect(), title);\n"
                          "    p.drawEllipse(QRectF(0, 0, 12, 12));\n}\n"),
        "good/Good.h": "class Good {};\n",
        "indirect/Indirect.cpp": '#include "indirect/Page.h"\nm_following = new Follower(area);\n',
        "indirect/Page.h": '#include "kit/Follower.h"\n',
        "painted/Painted.cpp": ('#include "kit/Follower.h"\nvoid Painted::paintRow(QPainter &painter)\n{\n'
                                "    paintFollower(painter);\n    painter.drawText(rect, name);\n}\n"),
        "lookalike/LookAlike.cpp": "class ScrollFollower { void follow(); };\n",
        "renamed/Renamed.cpp": '#include "kit/Follower.h"\nclass Follower final : public QWidget {};\nFollower f;\n',
        "comment/Comment.cpp": '#include "kit/Follower.h"\n// Follows like Follower does.\nQString s = "Follower";\n',
        # Uses the view once, then paints the same under another name, in a class of its own.
        "twice/Twice.cpp": ('#include "kit/Follower.h"\nauto *f = new Follower(area);\n'
                            "constexpr int kTrail = 7;\n"
                            "class Trail : public QWidget {\n    void paintEvent(QPaintEvent *) override\n"
                            "    {\n        QPainter painter(this);\n        if (shown) {\n"
                            + painting + "        }\n    }\n};\n"),
        # A view of Settings that took the view up: found by its include, and its copy is found.
        "settings/Pane.cpp": ('#include "kit/Follower.h"\nvoid Pane::build() { new Follower(this); }\n'
                              "void Pane::paintEvent(QPaintEvent *)\n{\n    QPainter painter(this);\n"
                              "    painter.setBrush(QHColor::follow.resolve(look));\n"
                              "    painter.drawEllipse(QRectF(0, 0, kTrail, kTrail));\n"
                              "    painter.setOpacity(0.35);\n    painter.drawRoundedRect(rect, 6, 6);\n}\n"),
        # Includes the header for its types only: not a user.
        "settings/Other.cpp": ('#include "kit/Follower.h"\nvoid Other::paintEvent(QPaintEvent *)\n'
                               "{\n    p.drawRoundedRect(rect, 6, 6);\n}\n"),
    }
    kinds = ("does not include", "does not use", "of its own", "no user", "no header", "declares none", "want")

    def summary(src):
        out = []
        for problem in problems(listed, src):
            where = problem.split(": ")[0].replace(str(listed), "TABLE")
            kind = next(k for k in kinds if k in problem)
            if "paints what" in problem:
                kind = "paints what " + problem.split("paints what ")[1].split(" ")[0]
            out.append(where + " " + kind)
        return sorted(out)

    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        listed = Path(tmp) / "table.txt"
        listed.write_text(table)
        # The look-alike neither includes nor uses the view; the renamed one declares its own;
        # a mention in a comment or a string is no use; the indirect include and the drawing
        # function count. The list that uses the view once and paints a copy elsewhere fails,
        # as does the scanned user of Settings with its copy; a row that draws a dot and a title
        # of its own is no copy.
        return tree_selftest.run(files, summary, sorted([
            "src/lookalike/LookAlike.cpp does not include", "src/lookalike/LookAlike.cpp does not use",
            "src/renamed/Renamed.cpp of its own", "src/comment/Comment.cpp does not use",
            "src/twice/Twice.cpp paints what Follower",
            "src/settings/Pane.cpp paints what Follower",
            "TABLE:8 no user", "TABLE:9 no header", "TABLE:10 want"]))


def main(argv):
    if argv == ["--self-test"]:
        return self_test()
    mode = None
    if argv and argv[0] in ("--list", "--plant"):
        mode, argv = argv[0], argv[1:]
    if len(argv) != 2:
        print(__doc__)
        return 2
    table, src = Path(argv[0]), Path(argv[1])
    if mode == "--plant":
        return plant(table, src)
    if mode == "--list":
        _, _, users = survey(table, src)
        for (names, header), listed in users.items():
            for source, who in sorted(listed.items()):
                print(f"{'|'.join(names)} {header} {source.relative_to(src)} {who}")
        return 0
    found = problems(table, src)
    for problem in found:
        print(problem)
    if found:
        return 1
    print("every view a shared view is made for uses it, and no user paints a copy of it")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
