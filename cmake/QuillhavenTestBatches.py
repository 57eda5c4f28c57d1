#!/usr/bin/env python3
"""Plans which tests of a folder compile together in one translation unit, and checks a plan.

Tests compile in batches like the libraries: most of a test's compile instantiates the same
Qt, QTest and standard templates. A batch is one translation unit, so a test's file-local names
(anonymous namespaces, static helpers, `using` declarations, macros) meet the others'. A clash
of definitions fails the compile; an overload or a macro of one test that changes what another
one's code means would not. So the scan is deliberately coarse, and a test it suspects needlessly
only compiles in another batch, or alone:

- a test that defines a macro before its last include (the macro could change a header that a
  later test then sees through its include guard), undefines one, or has a #pragma (other than
  once) compiles alone. Macros defined after its last include are undefined after it.
- two tests meet only when neither mentions a name that the other declares at namespace scope
  (in its own source, or in the project headers only it includes).

Usage:
  QuillhavenTestBatches.py plan ROOT CACHE SIZE IN OUT
    IN: lines "<name>\t<group key>\t<source>" in the folder's order. OUT (CMake): the batches, each
    member's macros to undefine after it, and why the others compile alone.
  QuillhavenTestBatches.py check ROOT CACHE STAMP RECONFIGURE SOURCE...
    Fails when the sources, in this order, no longer batch safely; then touches RECONFIGURE,
    which the build's configuration depends on, so that the next build plans again.
"""
import json
import os
import re
import sqlite3
import sys

VERSION = 8  # of the cache's entries
C_HEADERS = {"X11", "xcb", "glib", "gio", "atspi", "pulse", "dbus", "alsa", "sys", "linux", "asm",
             "libnotify", "wayland", "systemd", "gtk", "gdk", "security", "libudev"}
IDENT = re.compile(r"[A-Za-z_]\w*")
TOKEN = re.compile(r"[A-Za-z_]\w*|::|->|\S")
KEYWORDS = {"namespace", "class", "struct", "union", "enum", "using", "typedef", "template",
            "static", "inline", "constexpr", "const", "extern", "thread_local", "auto", "void",
            "int", "bool", "char", "double", "float", "long", "short", "unsigned", "signed",
            "operator", "main", "final", "override", "noexcept", "volatile", "mutable",
            "typename", "decltype", "consteval", "constinit", "friend", "explicit", "virtual"}


def strip(text):
    """Comments, string and character literals removed (each literal becomes a blank string)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(" " + "\n" * text.count("\n", i, j))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            j = text.find("(", i + 2)
            delim = ")" + text[i + 2:j] + '"'
            k = text.find(delim, j)
            k = n if k < 0 else k + len(delim)
            out.append('""' + "\n" * text.count("\n", i, k))
            i = k
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append('""')
        else:
            out.append(c)
            i += 1
    return "".join(out)


def split_preprocessor(text):
    """(code without directives, [(directive, line number)]); line numbers stay as they were."""
    code, directives = [], []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.lstrip().startswith("#"):
            first = i
            full = line
            code.append("")
            while full.endswith("\\") and i + 1 < len(lines):
                i += 1
                full = full[:-1] + " " + lines[i]
                code.append("")
            directives.append((full.strip(), first))
        else:
            code.append(line)
        i += 1
    return "\n".join(code), directives


def declared_names(code):
    """Names declared at namespace scope: functions, variables, types, aliases, unscoped
    enumerators, namespaces, using-declarations. Each maps to [scope, kind, paths]: scope "global"
    when only unnamed namespaces enclose it (qualified uses elsewhere cannot reach it), else
    "named"; kind "alias <text>" for an alias (two tests may declare the same one), "forward" for a
    class's forward declaration (it names an existing class), "function" for a function, else "";
    paths the named namespaces it is declared in ("" for none).
    Also returns the namespaces that using-directives at namespace scope open (each as written and
    as seen from where it stands) and the named namespaces the code opens itself."""
    tokens = TOKEN.findall(code)
    names = {}
    usings = set()
    opens = set()
    stack = []  # "ns:<name>" for namespace bodies, "anon", else a block we do not look into
    statement = []
    i = 0

    def at_namespace_scope():
        return all(kind == "anon" or kind.startswith("ns:") for kind in stack)

    def path():
        return "::".join(kind[3:] for kind in stack if kind.startswith("ns:"))

    def name_of(stmt):
        """The name a namespace-scope statement declares, or None."""
        s = [t for t in stmt]
        # Attributes and template heads say nothing of the name.
        while s and s[0] == "template":
            depth, j = 0, 1
            while j < len(s):
                if s[j] == "<":
                    depth += 1
                elif s[j] == ">":
                    depth -= 1
                    if depth == 0:
                        break
                j += 1
            s = s[j + 1:]
        if not s:
            return None
        if "operator" in s:
            return None
        if s[0] == "using":
            if len(s) > 1 and s[1] == "namespace":
                return None
            if "=" in s:
                return s[1]
            return s[-1] if IDENT.fullmatch(s[-1]) else None
        if s[0] == "namespace":
            return s[1] if len(s) > 1 and IDENT.fullmatch(s[1]) else None
        if s[0] == "typedef":
            idents = [t for t in s if IDENT.fullmatch(t)]
            return idents[-1] if idents else None
        for j, t in enumerate(s):
            if t in ("class", "struct", "union", "enum") and "(" not in s[:j]:
                k = j + 1
                while k < len(s) and s[k] in ("class", "struct", "final") or (k < len(s) and s[k] == "["):
                    k += 1
                return s[k] if k < len(s) and IDENT.fullmatch(s[k]) else None
        depth = 0
        stop = len(s)
        for j, t in enumerate(s):
            if t == "<":
                depth += 1
            elif t == ">":
                depth = max(0, depth - 1)
            elif depth == 0 and t in ("=", "(", "[", "{"):
                stop = j
                break
        j = stop - 1
        if j >= 0 and IDENT.fullmatch(s[j]):
            if j > 0 and s[j - 1] == "::":
                return None  # a definition of something declared elsewhere
            return s[j]
        return None

    def add(name, stmt=()):
        if not name or name in KEYWORDS or name.startswith("tst_"):
            return
        stmt = [x for x in stmt if x != "=init"]
        kind = ""
        if stmt and stmt[0] in ("using", "typedef"):
            kind = "alias " + " ".join(stmt)
        elif len(stmt) == 2 and stmt[0] in ("class", "struct"):
            kind = "forward"
        elif any(t == name and u == "(" for t, u in zip(stmt, stmt[1:])):
            # A function (or a variable initialised with parentheses, taken as one): another
            # test's unqualified call of that name could pick it as a better overload.
            kind = "function"
        scope = "global" if all(k == "anon" for k in stack) else "named"
        old = names.get(name)
        if old and "function" in (old[1], kind):
            kind = "function"
        elif old and old[1] != kind:
            kind = ""
        paths = sorted(set((old[2] if old else []) + [path()]))
        if not old or scope == "named":
            names[name] = [scope, kind, paths]
        else:
            names[name] = [old[0], kind, paths]

    while i < len(tokens):
        t = tokens[i]
        if not at_namespace_scope():
            if t == "{":
                stack.append("block")
            elif t == "}":
                stack.pop()
                if at_namespace_scope() and statement and statement[-1] == "=init":
                    statement.pop()
            i += 1
            continue
        if t == "}":
            if stack:
                stack.pop()
            statement = []
            i += 1
            continue
        if not statement and re.fullmatch(r"[A-Z][A-Z0-9_]+", t):
            # A macro at namespace scope (QTEST_MAIN(...), Q_DECLARE_METATYPE(...)): two tests
            # with the same invocation define one thing twice.
            start = i
            i += 1
            if i < len(tokens) and tokens[i] == "(":
                depth = 0
                while i < len(tokens):
                    if tokens[i] == "(":
                        depth += 1
                    elif tokens[i] == ")":
                        depth -= 1
                        if depth == 0:
                            break
                    i += 1
                i += 1
            # Qualifiers dropped: Q_DECLARE_METATYPE(qh::X) and (X) may name one type.
            invocation = re.sub(r"\w+::", "", "".join(tokens[start:i]))
            names[invocation] = ["named", "macro", [""]]
            if t in ("Q_LOGGING_CATEGORY", "Q_DECLARE_LOGGING_CATEGORY") and start + 2 < len(tokens):
                add(tokens[start + 2])
            elif t == "Q_GLOBAL_STATIC" and start + 4 < len(tokens):
                add(tokens[start + 4])
            continue
        if t == "[" and i + 1 < len(tokens) and tokens[i + 1] == "[":
            while i < len(tokens) and not (tokens[i] == "]" and i + 1 < len(tokens) and tokens[i + 1] == "]"):
                i += 1
            i += 2
            continue
        if t == ";":
            if len(statement) > 2 and statement[:2] == ["using", "namespace"]:
                target = "".join(statement[2:]).lstrip(":")
                here = path().split("::") if path() else []
                for k in range(len(here) + 1):
                    usings.add("::".join(here[:k] + [target]))
            add(name_of([x for x in statement if x != "=init"]), statement)
            statement = []
            i += 1
            continue
        if t == "{":
            s = [x for x in statement if x != "=init"]
            parens = s.count("(") - s.count(")")
            if s and s[0] == "namespace":
                # A namespace may be opened again anywhere: its name clashes with nothing.
                stack.append("ns:" + "".join(s[1:]) if len(s) > 1 else "anon")
                parts = path().split("::")
                for k in range(1, len(parts) + 1):
                    opens.add("::".join(parts[:k]))
                statement = []
            elif s and s[0] == "extern" and len(s) <= 2:
                stack.append("anon")
                statement = []
            elif parens > 0 or first_of(s, ("=", "(")) == "=" or (s and "(" not in s and not any(
                    k in s for k in ("class", "struct", "union", "enum"))):
                # An initializer, a default argument or a lambda: the statement goes on.
                if "(" not in s and "=" not in s:
                    add(name_of(s))
                    statement.append("=init")
                else:
                    statement.append("=init")
                stack.append("block")
            else:
                add(name_of(s))
                if s and "enum" in s and "class" not in s and "struct" not in s and "(" not in s:
                    # Unscoped enumerators live in the enclosing namespace.
                    j = i + 1
                    expect = True
                    depth = 0
                    while j < len(tokens) and not (tokens[j] == "}" and depth == 0):
                        if tokens[j] in "({":
                            depth += 1
                        elif tokens[j] in ")}":
                            depth -= 1
                        elif depth == 0 and tokens[j] == ",":
                            expect = True
                        elif expect and depth == 0 and IDENT.fullmatch(tokens[j]):
                            add(tokens[j])
                            expect = False
                        j += 1
                stack.append("block")
                # A class body ends with "};", a function body with "}".
                statement = []
            i += 1
            continue
        statement.append(t)
        i += 1
    return names, sorted(usings), sorted(opens)


def first_of(s, wanted):
    """The first of the wanted tokens outside template arguments, or None."""
    depth = 0
    for t in s:
        if t == "<":
            depth += 1
        elif t == ">":
            depth = max(0, depth - 1)
        elif depth == 0 and t in wanted:
            return t
    return None


class Scanner:
    def __init__(self, root, cache_path=None):
        self.root = root
        self.cache = {}  # what this run read or parsed
        self.new = {}  # of those, what it parsed
        self.db = None
        if cache_path:
            # SQLite, so that a run reads only the entries it needs: configure plans every test
            # folder and library, and loading and rewriting one file of megabytes was most of
            # each run. Checks run side by side in the build; the busy timeout lets them queue.
            try:
                self.db = sqlite3.connect(cache_path, timeout=120)
                # A cache: a write lost in a crash is parsed again, so no waiting for the disk.
                self.db.execute("PRAGMA synchronous = OFF")
                self.db.execute("PRAGMA journal_mode = WAL")
                self.db.execute("CREATE TABLE IF NOT EXISTS entries (path TEXT PRIMARY KEY, entry TEXT NOT NULL)")
            except sqlite3.Error:
                self.db = None
        self.dirs = [os.path.join(root, "src"), os.path.join(root, "tests", "support")]

    def cached(self, path):
        if path in self.cache:
            return self.cache[path]
        entry = None
        if self.db is not None:
            try:
                row = self.db.execute("SELECT entry FROM entries WHERE path = ?", (path,)).fetchone()
                entry = json.loads(row[0]) if row else None
            except (sqlite3.Error, ValueError):
                entry = None
        self.cache[path] = entry
        return entry

    def save(self):
        if self.db is None:
            return
        try:
            with self.db:
                self.db.executemany("INSERT OR REPLACE INTO entries (path, entry) VALUES (?, ?)",
                                    [(path, json.dumps(entry)) for path, entry in self.new.items()])
        except sqlite3.Error:
            pass  # only a cache: the next run parses again
        self.db.close()
        self.db = None

    def parse(self, path):
        try:
            st = os.stat(path)
        except OSError:
            return None
        stamp = f"{st.st_mtime_ns}:{st.st_size}"
        entry = self.cached(path)
        if entry and entry.get("version") == VERSION and entry["stamp"] == stamp:
            return entry
        with open(path, errors="replace") as f:
            raw = f.read()
        code, directives = split_preprocessor(strip(raw))
        raw_lines = raw.split("\n")
        includes, defines_before, defines_after, troubles = [], [], [], []
        last_include = -1
        for k, (d, line) in enumerate(directives):
            if re.match(r"#\s*include\b", d) and not is_moc_output(raw_include(raw_lines[line])):
                last_include = k
        for k, (d, line) in enumerate(directives):
            system = re.match(r"<(?:([\w.+-]+)/|([\w+-]+\.h)>)", raw_include(raw_lines[line]))
            if system and (system.group(2) or system.group(1) in C_HEADERS):
                # C headers' macros of everyday words (X11's None, glib's signals) and their
                # unqualified functions would reach the tests compiled after this one.
                what = system.group(2) or system.group(1) + "/..."
                if f"includes <{what}>" not in troubles:
                    troubles.append(f"includes <{what}>")
            m = re.match(r"#\s*(\w+)\s*(\w*)", d)
            if not m:
                continue
            word, arg = m.group(1), m.group(2)
            if word == "include":
                target = raw_include(raw_lines[line])
                if target.startswith('"'):
                    includes.append(target.strip('"'))
            elif word == "define":
                (defines_before if k < last_include else defines_after).append(arg)
            elif word == "undef":
                troubles.append(f"undefines {arg}")
            elif word == "pragma" and arg != "once":
                troubles.append(f"has #pragma {arg}")
        names, usings, opens = declared_names(code)
        for macro in defines_before + defines_after:
            names[macro] = ["named", "", [""]]
        macro_tokens = set(t for d, _ in directives if not re.match(r"#\s*include", d)
                           for t in IDENT.findall(d))
        tokens = TOKEN.findall(code)
        scoped = set(t for k, t in enumerate(tokens) if IDENT.fullmatch(t) and
                     (k == 0 or tokens[k - 1] not in (".", "->")))
        free = set(t for k, t in enumerate(tokens) if IDENT.fullmatch(t) and
                   (k == 0 or tokens[k - 1] not in ("::", ".", "->")))
        called = set(t for k, t in enumerate(tokens[:-1]) if t in scoped and tokens[k + 1] in ("(", "<"))
        entry = {
            "version": VERSION,
            "stamp": stamp,
            "includes": includes,
            "names": names,
            "usings": usings,
            "opens": opens,
            # The names it mentions other than as members (after . or ->), and those it mentions
            # unqualified (neither after ::).
            "tokens": sorted(scoped | macro_tokens),
            "free": sorted(free | macro_tokens),
            # Of those, the ones followed by a call's "(" (or template arguments).
            "calls": sorted(called | macro_tokens),
            "free_calls": sorted((called & free) | macro_tokens),
            "defines_before": defines_before,
            "defines_after": defines_after,
            "troubles": troubles,
        }
        self.cache[path] = entry
        self.new[path] = entry
        return entry

    def resolve(self, including, name):
        for d in [os.path.dirname(including)] + self.dirs:
            p = os.path.normpath(os.path.join(d, name))
            if os.path.isfile(p):
                return p
        return None

    def headers(self, source):
        """The project headers a source reaches through quoted includes."""
        seen, queue = set(), [source]
        while queue:
            path = queue.pop()
            entry = self.parse(path)
            if entry is None:
                continue
            for name in entry["includes"]:
                p = self.resolve(path, name)
                if p and p not in seen and p != source and not p.endswith((".moc", ".cpp")):
                    seen.add(p)
                    queue.append(p)
        return seen

    def member(self, source):
        entry = self.parse(source)
        reach = {}
        troubles = []
        usings = set(entry["usings"])
        for h in sorted(self.headers(source)):
            header = self.parse(h)
            for name, (scope, kind, paths) in header["names"].items():
                if kind != "forward":
                    # [scope, kind, headers, the namespaces each header declares it in]
                    old = reach.get(name)
                    if old:
                        kind = "function" if "function" in (old[1], kind) else kind if old[1] == kind else ""
                        scope = scope if old[0] == "global" else "named"
                    reach[name] = [scope, kind, (old[2] if old else []) + [h],
                                   dict(old[3] if old else {}, **{h: paths})]
            usings.update(header["usings"])
            troubles += [f"{os.path.basename(h)} {t}" for t in header["troubles"] if t.startswith("includes")]
        return {
            "source": source,
            "own": entry["names"],
            "reach": reach,
            "usings": usings,
            # Where its unqualified names are looked up: the global namespace, the namespaces it
            # opens and those its using-directives (and its headers') open.
            "lookup": {""} | set(entry["opens"]) | usings,
            "tokens": set(entry["tokens"]),
            "free": set(entry["free"]),
            "calls": set(entry["calls"]),
            "free_calls": set(entry["free_calls"]),
            "undef": entry["defines_after"],
            "alone": ([f"defines {', '.join(entry['defines_before'])} before its last include"]
                      if entry["defines_before"] else []) + entry["troubles"] + troubles[:1],
        }


# Overload sets whose every member takes one of the project's own types (Qt's hashing point, the
# enums' raw-value texts): two of them never compete for one call.
OVERLOADS_BY_OWN_TYPE = {"qHash", "toRawValue", "rawValue"}


def meets(a, b):
    """A name that one of two tests declares (itself, or in a project header only it includes)
    and the other could come to mean otherwise, or None. Two declarations of one alias, the same
    text, are one."""
    for x, y in ((a, b), (b, a)):
        # What x declares that y does not see alone: its own names, and names of project
        # headers y does not include (a name two headers declare is two declarations).
        declared = {}
        for n, d in x["reach"].items():
            unseen = set(d[2]) - set(y["reach"].get(n, [0, 0, [], {}])[2])
            if unseen:
                declared[n] = [d[0], d[1], sorted(set(p for h in unseen for p in d[3][h]))]
        declared.update(x["own"])
        # In one translation unit, the using-directives of both reach both tests' code.
        lookup = y["lookup"] | x["usings"]
        for name, (scope, kind, paths) in sorted(declared.items()):
            if kind == "macro":
                if name in y["own"]:
                    return name
                continue
            theirs = y["own"].get(name)
            if not theirs and name in y["reach"]:
                d = y["reach"][name]
                theirs = [d[0], d[1], sorted(set(p for ps in d[3].values() for p in ps))]
            if theirs:
                if kind.startswith("alias") and theirs[1] == kind:
                    continue
                if set(paths) & set(theirs[2]):
                    # One name in one namespace, declared twice: a redefinition or an overload.
                    if kind == theirs[1] == "function" and name in OVERLOADS_BY_OWN_TYPE:
                        continue
                    return name
                # Two namespaces' names meet only where y's unqualified lookup could find x's.
                if name in y["free"] and any(p in lookup for p in paths):
                    return name
                continue
            # y declares no such name, so what it mentions by it is a member, a local or a
            # parameter, which hides x's, or a system header's (a clash with x's type or variable
            # fails the compile). Only a call could quietly change: x's function might be a better
            # overload than the one y means.
            if kind == "function" and name in (y["free_calls"] if scope == "global" else y["calls"]):
                return name
    return None


def cmake_list(items):
    return ";".join(items)


def plan(root, cache, size, inp, out):
    scanner = Scanner(root, cache)
    members = []
    with open(inp) as f:
        for line in f:
            name, key, source = line.rstrip("\n").split("\t")
            members.append((name, key, source))
    batches = []  # [key, [(name, info)]]
    alone = []
    for name, key, source in members:
        info = scanner.member(source)
        if info["alone"]:
            alone.append((name, "; ".join(info["alone"])))
            continue
        for batch in batches:
            if batch[0] == key and len(batch[1]) < size and not any(meets(info, other) for _, other in batch[1]):
                batch[1].append((name, info))
                break
        else:
            batches.append([key, [(name, info)]])
    scanner.save()
    lines = []
    index = 0
    for key, batch in batches:
        if len(batch) < 2:
            alike = sum(1 for _, k, _ in members if k == key)
            alone.append((batch[0][0], "no other test of its executable has its compile flags" if alike < 2
                          else "its names meet those of every batch of its compile flags"))
            continue
        index += 1
        lines.append(f'list(APPEND _batches {index})')
        lines.append(f'set(_batch_{index} "{cmake_list(n for n, _ in batch)}")')
        for n, info in batch:
            if info["undef"]:
                lines.append(f'set(_undef_{n} "{cmake_list(info["undef"])}")')
    for n, why in alone:
        lines.append(f'set(_alone_{n} "{why}")')
    with open(out, "w") as f:
        f.write("set(_batches \"\")\n" + "\n".join(lines) + "\n")


def check(root, cache, stamp, reconfigure, sources):
    scanner = Scanner(root, cache)
    infos = [scanner.member(s) for s in sources]
    scanner.save()
    faults = []
    for k, info in enumerate(infos):
        if info["alone"]:
            faults.append(f"{info['source']}: {'; '.join(info['alone'])}")
        for other in infos[:k]:
            name = meets(info, other)
            if name:
                faults.append(f"{info['source']} and {other['source']} both know {name}")
    if faults:
        print("These tests no longer compile safely in one batch; the next build plans the "
              "batches again:\n  " + "\n  ".join(faults), file=sys.stderr)
        with open(reconfigure, "a"):
            os.utime(reconfigure)
        return 1
    with open(stamp, "w") as f:
        f.write("\n".join(sources) + "\n")
    # The check reads the sources and the project headers they include: it runs again when any
    # of them changes.
    read = sorted(set(sources).union(*(scanner.headers(s) for s in sources)))
    with open(stamp + ".d", "w") as f:
        f.write(stamp.replace(" ", "\\ ") + ": " + " ".join(p.replace(" ", "\\ ") for p in read) + "\n")
    return 0


def is_moc_output(target):
    """A quoted include of moc's output for this file ("x.moc") or its header ("moc_x.cpp")."""
    name = os.path.basename(target.strip('"'))
    return target.startswith('"') and (name.endswith(".moc") or (name.startswith("moc_") and name.endswith(".cpp")))


def raw_include(line):
    """The target of an include line of the original text: '"a/b.h"' or '<a>'."""
    m = re.match(r'\s*#\s*include\s*("[^"]*"|<[^>]*>)', line)
    return m.group(1) if m else ""


def main():
    if len(sys.argv) >= 7 and sys.argv[1] == "plan":
        plan(sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5], sys.argv[6])
        return 0
    if len(sys.argv) >= 6 and sys.argv[1] == "check":
        return check(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6:])
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
