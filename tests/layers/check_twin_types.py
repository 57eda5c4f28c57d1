#!/usr/bin/env python3
"""Lists the type names that the headers of two areas under SRC both declare.

usage: check_twin_types.py [--list] [--exceptions FILE] SRC
       check_twin_types.py --self-test

A value type is declared once, in the lowest area that produces it; a second declaration of the
same name elsewhere is a twin, and every twin needs converters both ways. The rule, as this
script reads it:

- An area is a header's first folder under SRC, with its second folder when it has one
  (`dictation/recovery`, `ui/widget`, `meetings/coordinator`; `shell/X.h` is `shell`): each such
  folder is a library of its own, and a twin between two folders of one area (the recording
  journal and the dictation controller's copy of it) costs the same converters.
- A declaration is a definition at namespace scope of a struct, class, union or enum, or an
  alias (`using X = ...;`, `typedef ... X;`), in a header (.h, .hpp, .h.in). Not counted:
  forward declarations, nested types (a `Kind` inside two structs is no twin), specialisations,
  classes with Q_OBJECT (identities, never copied, so never converted), and an alias that gives
  another namespace's type its own name again (`using Json = json::Json;` is one type).
- Names are compared without their lower-case namespaces (`qh`, `qh::dictation`: area
  namespaces are where twins hide) but with those named like a class (`qh::TermCorrector::
  Outcome` is `TermCorrector::Outcome`): such a namespace holds one component's own types, as
  a class holds nested ones, so equal short names there are unrelated.

A name in three areas is three twins, one per pair. With --exceptions, the lines
"twin <name> <area> <area> <reason>" of FILE are allowed (the areas in either order; the
reason is required); the run fails on any other twin, on a listed one that no longer occurs and
on a line without a reason. --list prints every twin in that form, without the reason, and
exits 0.
"""
import itertools
import re
import sys
from collections import defaultdict
from pathlib import Path

sys.dont_write_bytecode = True  # no cache beside the sources
import tree_selftest  # noqa: E402

SUFFIXES = (".h", ".hpp", ".h.in")
# Literals first, so that a "//" or "/*" inside one is no comment.
LITERAL_OR_COMMENT = re.compile(r'R"(?P<d>[^(\s]*)\((?:.|\n)*?\)(?P=d)"|"(?:\\.|[^"\\\n])*"'
                                r"|'(?:\\.|[^'\\\n])*'|//[^\n]*|/\*.*?\*/", re.S)
DIRECTIVE = re.compile(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", re.M)
TOKEN = re.compile(r'""|::|[A-Za-z_]\w*|\d[\w.\']*|\S')
IDENT = re.compile(r"[A-Za-z_]\w*")
MACRO = re.compile(r"[A-Z][A-Z0-9_]+")  # Q_DECLARE_METATYPE(...), QH_EXPORT, Q_NAMESPACE
TAGS = {"struct", "class", "union", "enum"}


def tokens(text):
    def blank(match):
        s = match.group(0)
        return " " if s.startswith(("//", "/*")) else '""'
    return TOKEN.findall(DIRECTIVE.sub("", LITERAL_OR_COMMENT.sub(blank, text)))


def after_template(stmt):
    """The statement without its leading template parameter lists."""
    while stmt[:1] == ["template"]:
        stmt, depth = stmt[1:], 0
        for i, tok in enumerate(stmt):
            depth += {"<": 1, ">": -1}.get(tok, 0)
            if depth == 0:
                stmt = stmt[i + 1:]
                break
    return stmt


def type_name(stmt):
    """The name a statement ending in "{" defines as a type, or None."""
    stmt = after_template(stmt)
    if not stmt or stmt[0] not in TAGS:
        return None
    head, depth = [], 0
    for tok in stmt[1:]:
        if tok in ("(", "["):
            depth += 1
        elif tok in (")", "]"):
            depth -= 1
        elif depth == 0 and tok == ":":
            break
        elif depth == 0:
            head.append(tok)
    head = [t for t in head if t not in ("class", "struct", "final", "alignas") and not MACRO.fullmatch(t)]
    # "struct Outer::Inner {" is a nested type, "struct hash<X> {" a specialisation.
    if not head or "::" in head or "<" in head or not IDENT.fullmatch(head[-1]):
        return None
    return head[-1]


def alias_name(stmt):
    """The name a statement ending in ";" declares as an alias, or None."""
    stmt = after_template(stmt)
    if len(stmt) >= 4 and stmt[0] == "using" and stmt[2] == "=":
        # using Json = json::Json; gives no second type.
        target = [t for t in stmt[3:] if IDENT.fullmatch(t)]
        return None if target and target[-1] == stmt[1] and "::" in stmt else stmt[1]
    if stmt[:1] == ["typedef"] and "(" not in stmt and IDENT.fullmatch(stmt[-1]):
        return stmt[-1]
    return None


def declarations(text):
    """The type names a header declares at namespace scope, qualified as the doc says."""
    toks = tokens(text)
    found = []
    scopes = []  # enclosing braces: a namespace's segments, or None for any other brace
    stmt = []
    body = None  # (index in found, depth) of the type whose body is being skipped
    i = 0

    def qualified(name):
        segments = [s for scope in scopes for s in scope]
        first = next((k for k, s in enumerate(segments) if s[:1].isupper()), len(segments))
        return "::".join(segments[first:] + [name])

    while i < len(toks):
        tok = toks[i]
        i += 1
        if any(scope is None for scope in scopes):
            if tok == "{":
                scopes.append(None)
            elif tok == "}":
                scopes.pop()
                if body and len(scopes) < body[1]:
                    body = None
            elif tok == "Q_OBJECT" and body and len(scopes) == body[1]:
                found[body[0]] = None
            continue
        if not stmt and MACRO.fullmatch(tok):
            # A macro call at namespace scope often has no semicolon of its own.
            if i < len(toks) and toks[i] == "(":
                depth = 0
                while i < len(toks):
                    depth += {"(": 1, ")": -1}.get(toks[i], 0)
                    i += 1
                    if depth == 0:
                        break
            continue
        if tok == "{":
            words = [t for t in stmt if t not in ("inline", "export")]
            if words[:1] == ["namespace"]:
                scopes.append([s for s in words[1:] if IDENT.fullmatch(s)])
            elif words[:1] == ["extern"]:
                scopes.append([])
            else:
                name = type_name(stmt)
                if name:
                    found.append(qualified(name))
                scopes.append(None)
                if name:
                    body = (len(found) - 1, len(scopes))
            stmt = []
        elif tok == "}":
            if scopes:
                scopes.pop()
            stmt = []
        elif tok == ";":
            name = alias_name(stmt)
            if name:
                found.append(qualified(name))
            stmt = []
        else:
            stmt.append(tok)
    return [name for name in found if name]


def area_of(rel):
    parts = rel.parts
    return "/".join(parts[:2]) if len(parts) > 2 else parts[0]


def twins(src):
    """{(name, area, area): [header, header]} for every name two areas declare."""
    where = defaultdict(lambda: defaultdict(list))
    for path in sorted(src.rglob("*")):
        if not path.is_file() or not path.name.endswith(SUFFIXES):
            continue
        rel = path.relative_to(src)
        for name in dict.fromkeys(declarations(path.read_text(errors="replace"))):
            where[name][area_of(rel)].append(f"src/{rel.as_posix()}")
    found = {}
    for name in sorted(where):
        for a, b in itertools.combinations(sorted(where[name]), 2):
            found[(name, a, b)] = where[name][a] + where[name][b]
    return found


def listed(lines):
    """{(name, area, area): reason} of the "twin" lines, areas sorted."""
    allowed = {}
    for line in lines:
        words = line.split()
        if words[:1] == ["twin"] and len(words) >= 4:
            allowed[(words[1], *sorted(words[2:4]))] = " ".join(words[4:])
    return allowed


def problems(found, allowed):
    out = []
    for key, headers in found.items():
        if key not in allowed:
            out.append(f"twin type: {key[0]} in {key[1]} and {key[2]} ({', '.join(headers)});"
                       f" declare it once, or list \"twin {' '.join(key)} <reason>\"")
    for key, reason in sorted(allowed.items()):
        if key not in found:
            out.append(f"listed but no longer a twin (delete the line): twin {' '.join(key)}")
        elif not reason:
            out.append(f"listed without a reason: twin {' '.join(key)}")
    return out


def self_test():
    files = {
        # The controller's copy of a neighbour's value, under an area namespace.
        "shell/DictationState.h": "namespace qh {\nstruct Feedback { enum class Kind { A }; };\n"
                                  "enum class Phase { Idle };\nstruct Forward;\n}\n",
        "dictation/controller/Types.h": "#pragma once\nQ_DECLARE_METATYPE(qh::X)\n"
                                        "namespace qh::dictation {\n// struct Comment {};\n"
                                        "struct Feedback { enum class Kind { A }; Kind kind; };\n"
                                        "enum class Phase : int { Idle };\nstruct Forward { int n; };\n"
                                        "using Journal = QList<int>;\nconst char *s = \"struct Quoted {\";\n}\n",
        # Two folders of one area are two areas; two headers of one folder are one.
        "dictation/recovery/Journal.h": "namespace qh {\nclass QH_EXPORT Journal final : public Base {\n"
                                        "public:\n    struct Entry {};\n};\n}\n",
        "dictation/recovery/Entry.h": "namespace qh { template <typename T> struct Entry { T t; }; }\n",
        # Component namespaces, QObjects, re-exported aliases and specialisations are no twins.
        "vocabulary/Filter.h": "namespace qh::Filter { enum class Rule { A }; }\n"
                               "namespace qh { using Json = json::Json; }\n",
        "audio/Quality.h": "namespace qh { namespace Quality { enum class Rule { B }; }\n"
                           "class Page : public QWidget {\n    Q_OBJECT\n};\nusing Json = json::Json;\n"
                           "void f() { struct Feedback {}; }\n}\n"
                           "template <> struct std::hash<qh::Phase> {};\n",
        "ui/screens/Gallery.h": "namespace qh::gallery { class Page : public QWidget { Q_OBJECT }; }\n",
    }
    want = [("Feedback", "dictation/controller", "shell"),
            ("Journal", "dictation/controller", "dictation/recovery"),
            ("Phase", "dictation/controller", "shell")]
    status = tree_selftest.run(files, lambda src: sorted(twins(src)), want)
    found = {key: [] for key in want}
    cases = [  # exceptions lines -> problems expected
        (["twin Feedback shell dictation/controller being removed",
          "twin Journal dictation/controller dictation/recovery being removed",
          "twin Phase dictation/controller shell being removed"], []),
        (["twin Feedback shell dictation/controller", "twin Gone audio shell was here",
          "twin Journal dictation/controller dictation/recovery x", "twin Phase dictation/controller shell x"],
         ["listed without a reason: twin Feedback dictation/controller shell",
          "listed but no longer a twin (delete the line): twin Gone audio shell"]),
        (["# twin Feedback shell dictation/controller commented out"], 3),
    ]
    for lines, expected in cases:
        got = problems(found, listed(lines))
        if (len(got) != expected) if isinstance(expected, int) else (got != expected):
            print(f"self-test: exceptions {lines} gave {got}, want {expected}")
            status = 1
    return status


def main(argv):
    if argv == ["--self-test"]:
        return self_test()
    listing = "--list" in argv
    argv = [a for a in argv if a != "--list"]
    exceptions = None
    if len(argv) > 1 and argv[0] == "--exceptions":
        exceptions, argv = Path(argv[1]), argv[2:]
    if len(argv) != 1:
        print(__doc__)
        return 2
    found = twins(Path(argv[0]))
    if listing:
        print("\n".join(f"twin {' '.join(key)}" for key in found))
        return 0
    lines = exceptions.read_text().splitlines() if exceptions and exceptions.exists() else []
    out = problems(found, listed(lines))
    for line in out:
        print(line)
    if out:
        return 1
    print(f"{len(found)} twin types, all listed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
