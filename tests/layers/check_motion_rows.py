#!/usr/bin/env python3
"""Checks that every view that starts an animation is held to it by a row of the motion check.

usage: check_motion_rows.py BACKLOG SRC TESTS
       check_motion_rows.py --self-test

The rows are not a list of examples: the check reads which sources under SRC/ui make one of the
kit's animations (a QHAnimator, a hover tracker, a colour fade, a frame timeline, a fading
presence, a transition, a focus expansion or an arrival pulse) and, for each, the classes it
defines at its top level (a nested "Row" or "Item" is any table's word). A source is held when
the motion rows (motion_check::Row) of a test under TESTS name one of those classes: the rows'
own text, a table's or a function's that builds them, and the helpers of that file they use (a
scene builder, a fixture), not the rest of the file, so a test that checks a view otherwise
beside another view's rows does not hold it. A source neither held nor in BACKLOG fails, so
a view that starts an animation gets its row; a BACKLOG line whose source is held, or is no
more, fails too, so the backlog only shrinks. BACKLOG: one source a line, its path under SRC,
then what moves in it, in words; "#" starts a comment. The design kit itself (ui/design) and
the screens gallery (ui/screens) are left out: the kit's own tests hold the kit.
"""
import re
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # no cache beside the sources
import tree_selftest  # noqa: E402

LITERAL_OR_COMMENT = re.compile(r'"(?:\\.|[^"\\\n])*"|//[^\n]*|/\*.*?\*/', re.S)
ANIMATES = re.compile(r"\bnew\s+QH(?:Animator|HoverTracker|ColorFade|FrameTimeline|FadePresence|"
                      r"TransitionEffect|TransitionFrame|FocusExpansion|ArrivalPulse)\b")
# A class of the source's own: declared at the top of it or its header (not nested: a row's
# "Row" or "Item" is any table's word, and the motion rows' own type is a Row), or constructed
# out of line in it.
DECLARED = re.compile(r"^(?:class|struct)\s+(?:Q_DECL_\w+\s+)?([A-Z]\w*)\b[^;{]*\{", re.M)
CONSTRUCTED = re.compile(r"\b([A-Z]\w*)::\1\s*\(")
LEFT_OUT = ("ui/design/", "ui/screens/")


def code_of(path):
    return LITERAL_OR_COMMENT.sub(" ", path.read_text(errors="replace"))


def animating(src):
    """{source under src: the classes it defines} for every source that makes an animation."""
    found = {}
    for path in sorted((src / "ui").rglob("*.cpp")):
        rel = path.relative_to(src).as_posix()
        if rel.startswith(LEFT_OUT):
            continue
        code = code_of(path)
        header = path.with_suffix(".h")
        header_code = code_of(header) if header.is_file() else ""
        if ANIMATES.search(code) or ANIMATES.search(header_code):
            found[rel] = set(DECLARED.findall(code + header_code)) | set(CONSTRUCTED.findall(code))
    return found


# Where rows are written: a Row of the motion check (not another check's), a table of them, or a
# function that builds them.
ROWS = re.compile(r"(?:\bmotion_check::Row\b|(?<![\w:])Row\b)")
WORD = re.compile(r"\b[A-Za-z_]\w*\b")


def braced(code, start):
    """The text from the brace at `start` to its match."""
    depth = 0
    for i in range(start, len(code)):
        if code[i] == "{":
            depth += 1
        elif code[i] == "}":
            depth -= 1
            if depth == 0:
                return code[start:i + 1]
    return code[start:]


def row_texts(code):
    """The text of every place that writes motion rows: what follows a Row up to its end (a row,
    a table, a function that returns rows), and what a list of rows declared bare is given."""
    texts = []
    for found in ROWS.finditer(code):
        rest = code[found.end():]
        brace, semicolon = rest.find("{"), rest.find(";")
        if brace >= 0 and (semicolon < 0 or brace < semicolon):
            texts.append(braced(code, found.end() + brace))
        elif semicolon >= 0:
            declared = re.match(r"\s*>?\s*([A-Za-z_]\w*)\s*$", rest[:semicolon])
            if declared:
                for given in re.finditer(r"\b" + re.escape(declared.group(1)) + r"\s*(?:=|<<)\s*[^;{]*\{", code):
                    texts.append(braced(code, given.end() - 1))
    return texts


def definitions(code):
    """{name: body} of the file's own top-level functions, structs and classes."""
    found = {}
    for match in re.finditer(r"^(?!\s)(?:(?:struct|class)\s+(\w+)\b[^;{]*|[^\n;{]*?\b(\w+)\s*\([^;{]*\)\s*(?:const\s*)?)\{",
                             code, re.M):
        name = match.group(1) or match.group(2)
        found.setdefault(name, "")
        found[name] += braced(code, match.end() - 1)
    # A short name for a view (using Bubble = TranscriptBubble;) stands for it.
    for alias, named in re.findall(r"^using\s+(\w+)\s*=\s*([^;]+);", code, re.M):
        found[alias] = found.get(alias, "") + " " + named
    return found


def named_by_rows(tests):
    """The names that the motion rows' own text holds: a row's view, its scene and its change,
    with the helpers of the same file that the rows use (a scene builder, a fixture), not the
    rest of the file: a test that tests a view otherwise and holds another one's row does not
    hold the first."""
    names = set()
    for path in sorted(tests.rglob("*.cpp")):
        code = code_of(path)
        if "motion_check" not in code:
            continue
        helpers = definitions(code)
        text = "".join(row_texts(code))
        seen = set()
        for _ in range(3):  # the rows, the helpers they use, and theirs
            used = set(WORD.findall(text)) - seen
            seen |= used
            text = "".join(helpers.get(name, "") for name in used)
        names |= {name for name in seen if name[0].isupper()}
    return names


def read_backlog(backlog):
    listed, found = {}, []
    for number, line in enumerate(Path(backlog).read_text().splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        parts = line.split(None, 1)
        if len(parts) < 2:
            found.append(f"{backlog}:{number}: want <source> <what moves in it>")
            continue
        listed[parts[0]] = number
    return listed, found


def problems(backlog, src, tests):
    listed, found = read_backlog(backlog)
    sources = animating(src)
    names = named_by_rows(tests)
    for rel, classes in sources.items():
        held = bool(classes & names)
        if held and rel in listed:
            found.append(f"{backlog}:{listed[rel]}: src/{rel} is held by a motion row now: remove its line")
        elif not held and rel not in listed:
            shown = ", ".join(sorted(classes)) or "no class"
            found.append(f"src/{rel} starts an animation that no motion row holds ({shown})")
    for rel, number in listed.items():
        if rel not in sources:
            found.append(f"{backlog}:{number}: src/{rel} starts no animation (or is no more)")
    return found


def self_test():
    files = {
        "ui/a/Held.cpp": "Held::Held() : m_fill(new QHAnimator(this, 0)) {}\n",
        "ui/a/Unheld.cpp": "Unheld::Unheld() { m_hover = new QHHoverTracker(this); }\n",
        "ui/a/Waiting.cpp": "void Waiting::build() { new QHColorFade(this); }\n",
        "ui/a/Done.cpp": "Done::Done() { new QHAnimator(this, 0); }\n",
        "ui/a/Still.cpp": "void Still::paint() {}\n// new QHAnimator( in a comment\n",
        "ui/a/InHeader.cpp": "void InHeader::paint() {}\n",
        "ui/a/InHeader.h": "class InHeader { QHAnimator *m = new QHAnimator(this, 0); };\n",
        "ui/design/Kit.cpp": "Kit::Kit() { new QHAnimator(this, 0); }\n",
        # Held by nothing but a nested type whose name every motion test uses.
        "ui/a/Nested.h": "class Nested {\npublic:\n    struct Row { int a; };\n    QHAnimator *m = new QHAnimator(this, 0);\n};\n",
        "ui/a/Nested.cpp": "void Nested::paint() {}\n",
        "ui/a/Single.cpp": "Single::Single() { new QHFadePresence(this); }\n",
        # Named in a file of motion rows, but by none of its rows.
        "ui/a/Beside.cpp": "Beside::Beside() { new QHColorFade(this); }\n",
    }
    tests = {
        "rows/tst_Rows.cpp": ("static const QList<motion_check::Row> table{{\"held\", new Held, new Done}};\n"),
        "other/tst_Other.cpp": "auto *unheld = new Unheld; // no motion rows here\n",
        "one/tst_One.cpp": ("using namespace motion_check;\nvoid other() { auto *beside = new Beside; }\n"
                            "Scene single() { return {new Single}; }\nconst Row row{\"one\", single()};\n"),
    }
    backlog = ("# what waits\nui/a/Waiting.cpp its fade\nui/a/Done.cpp its fill\n"
               "ui/a/Gone.cpp a view that is no more\nui/a/Still.cpp\n")

    def summary(src):
        tdir = src.parent / "tests"
        for rel, text in tests.items():
            (tdir / rel).parent.mkdir(parents=True, exist_ok=True)
            (tdir / rel).write_text(text)
        listed = src.parent / "backlog.txt"
        listed.write_text(backlog)
        out = []
        for problem in problems(listed, src, tdir):
            out.append(problem.split(": ")[0].split(" ")[0].replace(str(listed), "BACKLOG") + " "
                       + next(k for k in ("no motion row", "held by a motion row", "starts no animation", "want")
                              if k in problem))
        return sorted(out)

    # The unheld view fails, a view whose header makes the animator too, and one whose only name
    # in a motion test is a nested type's (the rows' own Row), and one named beside the rows
    # but by none of them; a row's scene builder holds its view; the backlog's line for
    # a held view, for a view that is no more and a line without words fail; the kit is left out.
    return tree_selftest.run(files, summary, sorted([
        "src/ui/a/Unheld.cpp no motion row", "src/ui/a/InHeader.cpp no motion row", "src/ui/a/Nested.cpp no motion row",
        "src/ui/a/Beside.cpp no motion row",
        "BACKLOG:3 held by a motion row", "BACKLOG:4 starts no animation", "BACKLOG:5 want"]))


def main(argv):
    if argv == ["--self-test"]:
        return self_test()
    if len(argv) != 3:
        print(__doc__)
        return 2
    found = problems(Path(argv[0]), Path(argv[1]), Path(argv[2]))
    for problem in found:
        print(problem)
    if found:
        return 1
    print("every view that starts an animation is held by a motion row or waits in the backlog")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
