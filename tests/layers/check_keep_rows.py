#!/usr/bin/env python3
"""Checks that every view that makes its rows from a model is held by a row of the keeping check.

usage: check_keep_rows.py BACKLOG SRC TESTS
       check_keep_rows.py --self-test

The views are not listed by hand: the check reads which functions under SRC/ui a model's change
reaches (a slot or lambda connected to a signal of anything that is not a widget, an animation or
the application, and what it calls: in its own file by name, in another through a pointer or
member whose class is known, or by a name only one class defines) and which of those make or
unmake children: qDeleteAll, a layout's takeAt with the widgets deleted, a delete or deleteLater
in a loop, a widget made in a loop, a child widget deleted, or a member widget deleted and made
anew. The class whose function does it is the view (for a helper that is no widget, the view that
called it). A view is held when a test under TESTS that checks keeping (keep_check::check) makes
or finds it in a function that builds keep_check rows or scenes, or in a function or class of its
file that such a function reaches: new, a maker (make_unique, make_shared), findChild,
findChildren, a cast, or a variable or member of its type. Its name as a bare word, in a comment
or a string, as a nested type (Foo::Inputs) or another's member (a.X), or in another function,
holds nothing. A class of a source's own, in no header, cannot be named by a test: it is held
through a view its source's header declares. A view neither held nor
in BACKLOG fails, so a view that starts remaking its rows gets its row; a BACKLOG line whose view
is held, or is no more (in that file), fails too, so the backlog only shrinks. BACKLOG: one view a
line, its source under SRC, its class, then what is made anew in it, in words; "#" starts a
comment. The screens gallery (ui/screens) and its fixtures are left out.
"""
import re
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # no cache beside the sources
import tree_selftest  # noqa: E402

STRIPPED = re.compile(r'R"(\w*)\((?:.|\n)*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])\'|//[^\n]*|/\*.*?\*/', re.S)
LEFT_OUT = ("ui/screens/",)
# The toolkit's widgets; ours are found from what they derive from.
QT_WIDGETS = set("""QWidget QFrame QLabel QAbstractButton QPushButton QToolButton QCheckBox QRadioButton
    QLineEdit QTextEdit QPlainTextEdit QTextBrowser QAbstractScrollArea QScrollArea QMenu QDialog
    QMainWindow QStackedWidget QComboBox QAbstractSlider QSlider QScrollBar QProgressBar QSpinBox
    QAbstractSpinBox QAbstractItemView QListView QTreeView QTableView QListWidget QSplitter QGroupBox
    QTabBar QTabWidget QToolBar QDockWidget QGraphicsView QRubberBand QSizeGrip QKeySequenceEdit
    QDateTimeEdit QDial QMenuBar""".split())
# Signals that are no model's change: the window system's, the application's, a timer of motion.
NOT_MODELS = set("""QObject QVariantAnimation QPropertyAnimation QAbstractAnimation QTimeLine
    QSequentialAnimationGroup QParallelAnimationGroup QShortcut QAction QActionGroup QButtonGroup
    QGuiApplication QApplication QCoreApplication QScreen QWindow QClipboard QStyleHints
    QAbstractTextDocumentLayout QTextDocument QScroller QInputMethod QDrag""".split())
# Calls that resolve to no function of ours however it is named elsewhere.
QT_CALLS = set("""update show hide clear setText setVisible raise lower repaint resize setEnabled
    setFocus close deleteLater setParent adjustSize setFixedHeight setFixedWidth setFixedSize move
    setGeometry layout parentWidget window height width size text count isEmpty value emit data
    setProperty property find at insert append remove contains take begin end first last reset
    start stop setCurrentIndex setCurrentWidget setToolTip setAccessibleName setChecked isVisible
    sizeHint updateGeometry setContentsMargins setSpacing addWidget addLayout addStretch
    insertWidget removeWidget setStyleSheet setModel setValue setSelected setIcon setTitle
    setState setItems setRows refresh rebuild sync apply load open""".split())

HEAD_DECLARED = re.compile(r"^\s*(?:class|struct)\s+(?:Q_DECL_\w+\s+)?([A-Z]\w*)\b[^;{]*\{", re.M)
HEAD_CLASS = re.compile(r"\b(?:class|struct)\s+(?:Q_DECL_\w+\s+)?(\w+)[^;(){}]*$")
HEAD_NAMESPACE = re.compile(r"(?:\bnamespace\b[\w\s:]*|\bextern\s*)$")
QUALIFIED = re.compile(r"\b(\w+)\s*::\s*(~?\w+)\s*\(")
PLAIN = re.compile(r"(~?\b\w+)\s*\(")
CALL = re.compile(r"(->|\.|::|\bnew\s+|\b)\s*(\w+)\s*\(")
REF = re.compile(r"&\s*(\w+)\s*::\s*(\w+)")
CONNECT = re.compile(r"\bconnect\s*\(")
TYPED = re.compile(r"\b([A-Z]\w*)\s*(?:[*&]\s*(?:const\s+)?|\s)(\w+)\s*[;,)={]")
RECEIVER = re.compile(r"\b(\w+)\s*(?:->|\.)\s*(\w+)\s*\(")
LOOP = re.compile(r"\b(?:for|while)\s*\(")
LAMBDA_VAR = re.compile(r"\b(?:auto|std::function<[^;=]*>)\s+(?:const\s+)?&?\s*(\w+)\s*=\s*\[")


def code_of(path):
    return STRIPPED.sub(lambda m: '""' if m.group(0).startswith(('"', 'R"')) else " ",
                        path.read_text(errors="replace"))


def closing(code, at):
    """The index just past the bracket that closes the one at `at`."""
    pairs = {"{": "}", "(": ")"}
    opening, close, depth = code[at], pairs[code[at]], 0
    for i in range(at, len(code)):
        if code[i] == opening:
            depth += 1
        elif code[i] == close:
            depth -= 1
            if depth == 0:
                return i + 1
    return len(code)


def functions(code):
    """[(class or None, name, head, body)] for every function defined at namespace or class level."""
    found, stack, head_start = [], [], 0
    i = 0
    while i < len(code):
        c = code[i]
        if c == ";":
            head_start = i + 1
        elif c == "}":
            if stack:
                stack.pop()
            head_start = i + 1
        elif c == "{":
            head = code[head_start:i]
            klass = HEAD_CLASS.search(head)
            if HEAD_NAMESPACE.search(head) or (klass and "(" not in head[klass.start():]):
                stack.append(("class", klass.group(1)) if klass and not HEAD_NAMESPACE.search(head) else ("ns", None))
                head_start = i + 1
            elif "(" in head and not head.rstrip().endswith("="):
                end = closing(code, i)
                owner = next((name for kind, name in reversed(stack) if kind == "class"), None)
                named = QUALIFIED.search(head)
                if named:
                    owner, name = named.group(1), named.group(2)
                else:
                    name = next((m.group(1) for m in PLAIN.finditer(head)
                                 if not re.fullmatch(r"[A-Z][A-Z0-9_]+", m.group(1))), None)
                if name:
                    found.append((owner, name, head, code[i:end]))
                i, head_start = end, end
                continue
            else:
                end = closing(code, i)
                i, head_start = end, end
                continue
        i += 1
    return found


def widget_classes(src):
    bases = {}
    for path in list(src.rglob("*.h")) + list(src.rglob("*.cpp")):
        for m in re.finditer(r"\b(?:class|struct)\s+(?:Q_DECL_\w+\s+)?(\w+)\s*(?:final\s*)?:([^;{]*)\{",
                             code_of(path)):
            bases.setdefault(m.group(1), set()).update(re.findall(r"\b(\w+)\b", m.group(2)))
    widgets = set(QT_WIDGETS)
    grew = True
    while grew:
        grew = False
        for name, of in bases.items():
            if name not in widgets and of & widgets:
                widgets.add(name)
                grew = True
    return widgets


def loops(body):
    """(the condition, the body) of each loop in `body`."""
    for m in LOOP.finditer(body):
        after = closing(body, m.end() - 1)
        condition = body[m.end() - 1:after]
        rest = body[after:]
        stripped = rest.lstrip()
        if stripped.startswith("{"):
            start = after + len(rest) - len(stripped)
            yield condition, body[start:closing(body, start)]
        else:
            yield condition, rest.split(";", 1)[0]


def remakes(body, widgets):
    """What the body makes or unmakes of its children, in words; empty when nothing."""
    if re.search(r"\bqDeleteAll\s*\(", body):
        return "qDeleteAll"
    # A layout's items taken and deleted alone are spacers: the widgets must go too.
    if re.search(r"\btakeAt\s*\(", body) and re.search(r"\bdeleteLater\b|\bdelete\s+\w+\s*->\s*widget\s*\(", body):
        return "a layout emptied"
    for condition, loop in loops(body):
        # A layout's items deleted as they are taken: spacers, unless their widgets go too.
        deletes = r"\bdeleteLater\s*\(" if "takeAt" in condition else r"\bdeleteLater\s*\(|\bdelete\s+[\w(]"
        if re.search(deletes, loop):
            return "children deleted in a loop"
        made = [w for w in re.findall(r"\bnew\s+(\w+)\s*[({]", loop) if w in widgets]
        if made:
            return f"{made[0]} made in a loop"
    typed = {m.group(2) for m in re.finditer(r"\b(\w+)\s*\*\s*(?:const\s+)?(\w+)\s*[=,);:]", body)
             if m.group(1) in widgets}
    for m in re.finditer(r"\b(\w+)\s*->\s*deleteLater\s*\(|\bdelete\s+(\w+)\s*;", body):
        if (m.group(1) or m.group(2)) in typed:
            return "a child deleted"
    for m in re.finditer(r"\b(m_\w+)\s*->\s*deleteLater\s*\(|\bdelete\s+(m_\w+)\s*;", body):
        member = m.group(1) or m.group(2)
        again = re.search(rf"\b{member}\s*=\s*new\s+(\w+)", body[m.end():])
        if again and again.group(1) in widgets:
            return f"{member} made anew"
    return ""


def typed_names(code):
    """{a pointer's, reference's or member's name: its class} as `code` declares them."""
    found = {}
    for m in TYPED.finditer(code):
        found.setdefault(m.group(2), m.group(1))
    return found


def views(src):
    """{(source under src, class): what it remakes} for every view a model's change remakes."""
    widgets = widget_classes(src)
    not_models = NOT_MODELS | widgets
    files = {}
    for path in sorted((src / "ui").rglob("*.cpp")):
        rel = path.relative_to(src).as_posix()
        if rel.startswith(LEFT_OUT):
            continue
        code = code_of(path)
        header = path.with_suffix(".h")
        header_code = code_of(header) if header.is_file() else ""
        files[rel] = (code + "\n" + header_code,
                      [(o, n, h + b) for o, n, h, b in functions(code) + functions(header_code)])
    by_name = {}
    for rel, (_, funcs) in files.items():
        for owner, name, body in funcs:
            by_name.setdefault(name, []).append((rel, owner, name, body))

    typed_in = {rel: typed_names(code) for rel, (code, _) in files.items()}

    def called(rel, text):
        """The functions `text` may call: its own file's by any name; another's through a receiver
        whose type is known here, or by a name only one other class defines."""
        code, funcs = files[rel]
        out = []
        names = {m.group(2) for m in CALL.finditer(text)} | {m.group(2) for m in REF.finditer(text)}
        words = set(re.findall(r"\b\w+\b", text))
        for m in LAMBDA_VAR.finditer(code):
            if m.group(1) in words:
                start = code.find("{", m.end())
                if start >= 0:
                    out.append((rel, None, m.group(1), code[start:closing(code, start)]))
        types = {**typed_in[rel], **typed_names(text)}
        for m in RECEIVER.finditer(text):
            kind = types.get(m.group(1))
            if kind:
                out += [f for f in by_name.get(m.group(2), []) if f[1] == kind and f[2] != kind]
        for name in sorted(names):
            own = [(rel, o, n, b) for o, n, b in funcs if n == name and n != o and not n.startswith("~")]
            if own:
                out += own
                continue
            elsewhere = by_name.get(name, [])
            owners = {(r, o) for r, o, _, _ in elsewhere}
            if name not in QT_CALLS and len(owners) == 1 and elsewhere[0][1] and elsewhere[0][1] != name:
                out += elsewhere
        return out

    found = {}
    seen = set()
    for rel, (_, funcs) in files.items():
        for owner, name, body in funcs:
            for m in CONNECT.finditer(body):
                args = body[m.end() - 1:closing(body, m.end() - 1)]
                signal = REF.search(args)
                if not signal or signal.group(1) in not_models:
                    continue
                # The slot itself (a lambda may remake the rows in place), then what it calls.
                queue = [((rel, owner, f"connect at {m.start()} of {owner}.{name}", args[signal.end():]), (rel, owner))]
                while queue:
                    (frel, fowner, fname, fbody), caller = queue.pop()
                    key = (frel, fowner, fname, caller)
                    if key in seen:
                        continue
                    seen.add(key)
                    # A helper that is no widget works for the view that called it, in that view's source.
                    view = (frel, fowner) if fowner in widgets else caller
                    what = remakes(fbody, widgets)
                    if what and view[1] in widgets:
                        found.setdefault(view, what)
                    queue += [(target, view) for target in called(frel, fbody)]
    return found


# A class a test makes or finds: a name of no other class's (no `Foo::X`, `a.X`, `a->X`), made
# with new or a maker, found or cast by its pointer, or the type of a variable or member.
CLASS_NAME = r"((?:[a-z_]\w*\s*::\s*)*)([A-Z]\w*)"
USES = [re.compile(r"\bnew\s+" + CLASS_NAME + r"\b(?!\s*::)"),
        re.compile(r"\b(?:findChild|findChildren|qobject_cast|dynamic_cast|make_unique|make_shared|unique_ptr|"
                   r"shared_ptr|QPointer|QScopedPointer|QSharedPointer)\s*<\s*(?:const\s+)?" + CLASS_NAME + r"\s*[*&>]"),
        re.compile(r"(?<![\w.:])(?<!->)" + CLASS_NAME + r"\s*(?:[*&]\s*(?:const\s+)?|\s)\s*[a-z_]\w*\s*[;,)=({\[]")]
TEST_CLASS = re.compile(r"\b(?:class|struct)\s+(\w+)\b[^;(){}]*\{")


def made(text):
    """The classes `text` makes or finds, as USES reads them."""
    return {m.group(2) for use in USES for m in use.finditer(text)}


def held_names(tests):
    """The classes each keeping test makes or finds in a function that builds its rows or scenes,
    or in the functions and classes of its file that such a function reaches."""
    names = set()
    for path in sorted(tests.rglob("*.cpp")):
        code = code_of(path)
        if not re.search(r"\bkeep_check\s*::\s*check\s*\(", code):
            continue
        funcs = functions(code)
        classes = {}
        for m in TEST_CLASS.finditer(code):
            start = code.index("{", m.end() - 1)
            classes.setdefault(m.group(1), []).append(code[m.start():closing(code, start)])
        for owner, name, _, body in funcs:
            classes.setdefault(owner, []).append(body)  # out-of-line members join their class
        queue = [head + body for _, _, head, body in funcs if re.search(r"\bkeep_check\s*::\s*(?:Row|Scene)\b", head + body)]
        seen = set()
        while queue:
            text = queue.pop()
            uses = made(text)
            names |= uses
            for klass in uses & classes.keys() - seen:
                seen.add(klass)
                queue += classes[klass]
            for call in {m.group(2) for m in CALL.finditer(text)} - seen:
                seen.add(call)
                queue += [head + body for owner, name, head, body in funcs if name == call and owner is None]
    return names


def read_backlog(backlog):
    listed, found = {}, []
    for number, line in enumerate(Path(backlog).read_text().splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        parts = line.split(None, 2)
        if len(parts) < 3:
            found.append(f"{backlog}:{number}: want <source> <class> <what is made anew in it>")
            continue
        listed[(parts[0], parts[1])] = number
    return listed, found


def problems(backlog, src, tests):
    listed, found = read_backlog(backlog)
    remaking = views(src)
    names = held_names(tests)
    declared = {}
    for header in src.rglob("*.h"):
        declared[header.relative_to(src).as_posix()] = set(HEAD_DECLARED.findall(code_of(header)))
    public = set().union(*declared.values()) if declared else set()
    widgets = widget_classes(src)
    for (rel, view), what in sorted(remaking.items()):
        # A class of the source's own, in no header, is held through the views its header declares
        # (a struct of inputs declared there too is no view).
        held = view in names or (view not in public and bool(declared.get(rel[:-4] + ".h", set()) & widgets & names))
        if held and (rel, view) in listed:
            found.append(f"{backlog}:{listed[(rel, view)]}: {view} (src/{rel}) is held by a keeping row now: remove its line")
        elif not held and (rel, view) not in listed:
            found.append(f"src/{rel}: {view} remakes its children on a model's change ({what}) and no keeping row holds it")
    for (rel, view), number in sorted(listed.items()):
        if (rel, view) not in remaking:
            found.append(f"{backlog}:{number}: {view} in src/{rel} remakes no children on a model's change (or is no more)")
    return found


def self_test():
    model = "class Store : public QObject { Q_SIGNALS: void changed(); };\n"
    view = "class {0} : public QWidget {{ public: {0}(Store &s); void rebuild(); }};\n"
    files = {
        "store/Store.h": model,
        # Remakes its rows at each change, and no row holds it.
        "ui/a/Remaking.h": view.format("Remaking"),
        "ui/a/Remaking.cpp": ("Remaking::Remaking(Store &s) { connect(&s, &Store::changed, this, &Remaking::rebuild); }\n"
                              "void Remaking::rebuild() { qDeleteAll(m_rows); m_rows.clear(); }\n"),
        # Held by a row.
        "ui/a/Held.h": view.format("Held"),
        "ui/a/Held.cpp": ("Held::Held(Store &s) { connect(&s, &Store::changed, this, [this] { rebuild(); }); }\n"
                          "void Held::rebuild() { while (QLayoutItem *i = m_layout->takeAt(0)) { delete i->widget(); delete i; } }\n"),
        # Named by a keeping test only in a comment.
        "ui/a/Commented.h": view.format("Commented"),
        "ui/a/Commented.cpp": ("Commented::Commented(Store &s) { connect(&s, &Store::changed, this, &Commented::rebuild); }\n"
                               "void Commented::rebuild() { for (auto *w : m_rows) w->deleteLater(); }\n"),
        # Named by a test that checks no keeping.
        "ui/a/Elsewhere.h": view.format("Elsewhere"),
        "ui/a/Elsewhere.cpp": ("Elsewhere::Elsewhere(Store &s) { connect(&s, &Store::changed, this, &Elsewhere::rebuild); }\n"
                               "void Elsewhere::rebuild() { for (int i = 0; i < 3; ++i) new QLabel(this); }\n"),
        # The row names a look-alike: DayListView, not DayList.
        "ui/a/DayList.h": view.format("DayList"),
        "ui/a/DayList.cpp": ("DayList::DayList(Store &s) { connect(&s, &Store::changed, this, &DayList::rebuild); }\n"
                             "void DayList::rebuild() { qDeleteAll(m_days); }\n"),
        # Empties its layout through a helper of its file, and waits in the backlog.
        "ui/a/Helped.h": view.format("Helped"),
        "ui/a/Helped.cpp": ("namespace {\nvoid empty(QLayout *l) { while (auto *i = l->takeAt(0)) { delete i->widget(); delete i; } }\n}\n"
                            "Helped::Helped(Store &s) { connect(&s, &Store::changed, this, &Helped::rebuild); }\n"
                            "void Helped::rebuild() { empty(m_layout); }\n"),
        # Makes its chips in a loop when the page that holds it hears the store: reached across files.
        "ui/a/Chips.h": "class Chips : public QWidget { public: void setChipsFrom(const Store &s); };\n",
        "ui/a/Chips.cpp": "void Chips::setChipsFrom(const Store &s) { for (auto &c : s.all()) new QHChip(c, this); }\n",
        "ui/a/Page.cpp": "Page::Page(Store &s) { connect(&s, &Store::changed, this, [this, &s] { m_chips->setChipsFrom(s); }); }\n",
        "design/QHChip.h": "class QHChip : public QAbstractButton {};\n",
        # Remakes its banner, a child made anew, at each change.
        "ui/a/Banner.h": view.format("Banner"),
        "ui/a/Banner.cpp": ("Banner::Banner(Store &s) { connect(&s, &Store::changed, this, &Banner::rebuild); }\n"
                            "void Banner::rebuild() { m_face->deleteLater(); m_face = new QLabel(this); }\n"),
        # Look-alikes of a remaking view that are none: remade on a click, made once, a timer
        # of motion, a layout whose spacers go while its rows stay.
        "ui/a/Clicked.h": view.format("Clicked"),
        "ui/a/Clicked.cpp": ("Clicked::Clicked(Store &) { connect(m_button, &QPushButton::clicked, this, &Clicked::rebuild); }\n"
                             "void Clicked::rebuild() { qDeleteAll(m_rows); }\n"),
        "ui/a/Spacers.h": view.format("Spacers"),
        "ui/a/Spacers.cpp": ("Spacers::Spacers(Store &s) { connect(&s, &Store::changed, this, &Spacers::rebuild); }\n"
                             "void Spacers::rebuild() { while (QLayoutItem *i = m_layout->takeAt(0)) delete i;\n"
                             "  for (QWidget *row : m_rows) m_layout->addWidget(row); }\n"),
        "ui/a/Built.h": view.format("Built"),
        "ui/a/Built.cpp": "Built::Built(Store &s) { for (auto &i : s.all()) new QLabel(i, this); }\n",
        "ui/a/Moving.h": view.format("Moving"),
        "ui/a/Moving.cpp": ("Moving::Moving(Store &) { connect(m_fade, &QVariantAnimation::valueChanged, this, [this] { rebuild(); }); }\n"
                            "void Moving::rebuild() { qDeleteAll(m_rows); }\n"),
        # A list of the tab's own, in no header: held through the tab, which a row names.
        "ui/a/Tab.h": view.format("Tab"),
        "ui/a/Tab.cpp": ("class Lines : public QWidget { public: Lines(Store &s) {\n"
                         "  connect(&s, &Store::changed, this, [this] { for (auto *l : m_lines) l->deleteLater(); }); } };\n"),
        # Look-alikes of a held view that hold none: a bare word, a comment or a string in a keeping
        # function, a nested type or a member of another class; a list of the form's own is not
        # held by the form's inputs, a struct its header declares.
        "ui/a/Worded.h": view.format("Worded"),
        "ui/a/Worded.cpp": ("Worded::Worded(Store &s) { connect(&s, &Store::changed, this, &Worded::rebuild); }\n"
                            "void Worded::rebuild() { qDeleteAll(m_rows); }\n"),
        "ui/a/Remarked.h": view.format("Remarked"),
        "ui/a/Remarked.cpp": ("Remarked::Remarked(Store &s) { connect(&s, &Store::changed, this, &Remarked::rebuild); }\n"
                              "void Remarked::rebuild() { qDeleteAll(m_rows); }\n"),
        "ui/a/Quoted.h": view.format("Quoted"),
        "ui/a/Quoted.cpp": ("Quoted::Quoted(Store &s) { connect(&s, &Store::changed, this, &Quoted::rebuild); }\n"
                            "void Quoted::rebuild() { qDeleteAll(m_rows); }\n"),
        "ui/a/Nested.h": view.format("Nested"),
        "ui/a/Nested.cpp": ("Nested::Nested(Store &s) { connect(&s, &Store::changed, this, &Nested::rebuild); }\n"
                            "void Nested::rebuild() { qDeleteAll(m_rows); }\n"),
        "ui/a/Membered.h": view.format("Membered"),
        "ui/a/Membered.cpp": ("Membered::Membered(Store &s) { connect(&s, &Store::changed, this, &Membered::rebuild); }\n"
                              "void Membered::rebuild() { qDeleteAll(m_rows); }\n"),
        "ui/a/Form.h": "class Form : public QWidget { public: struct Inputs { int rows; }; };\n",
        "ui/a/Form.cpp": ("class FormRows : public QWidget { public: FormRows(Store &s) {\n"
                          "  connect(&s, &Store::changed, this, [this] { qDeleteAll(m_rows); }); } };\n"),
        # Really made or found by a keeping function: found as a child, declared, made by the scene
        # builder it calls, or by the fixture it makes.
        "ui/a/Found.h": view.format("Found"),
        "ui/a/Found.cpp": ("Found::Found(Store &s) { connect(&s, &Store::changed, this, &Found::rebuild); }\n"
                           "void Found::rebuild() { qDeleteAll(m_rows); }\n"),
        "ui/a/Declared.h": view.format("Declared"),
        "ui/a/Declared.cpp": ("Declared::Declared(Store &s) { connect(&s, &Store::changed, this, &Declared::rebuild); }\n"
                              "void Declared::rebuild() { qDeleteAll(m_rows); }\n"),
        "ui/a/Builder.h": view.format("Builder"),
        "ui/a/Builder.cpp": ("Builder::Builder(Store &s) { connect(&s, &Store::changed, this, &Builder::rebuild); }\n"
                             "void Builder::rebuild() { qDeleteAll(m_rows); }\n"),
        "ui/a/Fixtured.h": view.format("Fixtured"),
        "ui/a/Fixtured.cpp": ("Fixtured::Fixtured(Store &s) { connect(&s, &Store::changed, this, &Fixtured::rebuild); }\n"
                              "void Fixtured::rebuild() { qDeleteAll(m_rows); }\n"),
        "ui/screens/Gallery.cpp": ("Gallery::Gallery(Store &s) { connect(&s, &Store::changed, this, [this] { qDeleteAll(m); }); }\n"),
    }
    tests = {
        "rows/tst_Rows.cpp": ("// Commented and DayList are not held here.\n"
                              "const QList<keep_check::Row> &table() { static const QList<keep_check::Row> t{\n"
                              "  {\"held\", \"a change\", [] { auto *v = new Held(store); auto *t = new Tab(store); auto *d = new DayListView;\n"
                              "     keep_check::Scene s; s.root = keep_check::window(v, {}); return s; }}};\n"
                              "  return t; }\n"
                              "void tst::keeping() { QVERIFY(keep_check::check(table().at(0)).isEmpty()); }\n"
                              "void tst::other() { auto *c = new Commented(store); }\n"),
        "other/tst_Other.cpp": "void tst::f() { keep_check::Row r; auto *e = new Elsewhere(store); }\n",
        "alike/tst_Alike.cpp": ("struct Fixture { Fixtured *view = nullptr; };\n"
                                "QWidget *built(Store &s) { return new Builder(s); }\n"
                                "keep_check::Scene scene() {\n"
                                "  // Remarked is held here\n"
                                "  keep_check::Scene s; s.name = \"Quoted\"; (void)sizeof(Worded); Nested::Rows *rows = nullptr;\n"
                                "  Form::Inputs in; store.Membered = 1; store->Membered(2);\n"
                                "  s.pressed = s.root->findChild<Found *>(); Declared held(store); built(store);\n"
                                "  auto f = std::make_shared<Fixture>(); return s; }\n"
                                "void tst::keeping() { QVERIFY(keep_check::check(scene()).isEmpty()); }\n"
                                "void tst::other() { auto *n = new Nested(store); }\n"),
    }
    backlog = ("# what waits\nui/a/Helped.cpp Helped its rows\nui/a/Held.cpp Held its rows\n"
               "ui/a/Gone.cpp Gone a view that is no more\nui/a/Other.cpp Chips in another file\n"
               "ui/a/Banner.cpp Banner\nui/a/Chips.cpp Chips its chips\n")

    def summary(src):
        tdir = src.parent / "tests"
        for rel, text in tests.items():
            (tdir / rel).parent.mkdir(parents=True, exist_ok=True)
            (tdir / rel).write_text(text)
        listed = src.parent / "backlog.txt"
        listed.write_text(backlog)
        out = []
        for problem in problems(listed, src, tdir):
            where = problem.split(": ")[0].replace(str(listed), "BACKLOG")
            out.append(where + " " + next(k for k in ("no keeping row", "held by a keeping row", "remakes no children", "want")
                                          if k in problem))
        return sorted(out)

    # The unheld views fail, the one named only in a comment, by a test that checks no keeping, or
    # under a look-alike name too; the banner remade fails, as its backlog line has no words. The
    # backlog's lines for a held view, for a view that is no more and for one in another file fail.
    return tree_selftest.run(files, summary, sorted([
        "src/ui/a/Remaking.cpp no keeping row", "src/ui/a/Commented.cpp no keeping row",
        "src/ui/a/Elsewhere.cpp no keeping row", "src/ui/a/DayList.cpp no keeping row",
        "src/ui/a/Banner.cpp no keeping row", "BACKLOG:6 want",
        "src/ui/a/Worded.cpp no keeping row", "src/ui/a/Remarked.cpp no keeping row",
        "src/ui/a/Quoted.cpp no keeping row", "src/ui/a/Nested.cpp no keeping row",
        "src/ui/a/Membered.cpp no keeping row", "src/ui/a/Form.cpp no keeping row",
        "BACKLOG:3 held by a keeping row", "BACKLOG:4 remakes no children", "BACKLOG:5 remakes no children"]))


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
    print("every view that remakes its children on a model's change is held by a keeping row or waits in the backlog")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
