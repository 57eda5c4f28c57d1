#!/usr/bin/env python3
"""Lists the texts under SRC that a person reads and that write a straight apostrophe.

usage: check_apostrophes.py SRC
       check_apostrophes.py --self-test

The application writes its apostrophes as ’ ("can’t", "the meeting’s"). Read texts are:
- those given to `tr`, `translate`, `QT_TR_NOOP` or `QT_TRANSLATE_NOOP`: the source text (and
  the context, which never holds one), not the translator's comment after it;
- those given to a wrapper of these: a function taking a `const char *` that it hands on as the
  text to translate (to one of them or to another wrapper), such as `tx("…")` or
  `pageText("…")`. A wrapper defined in a .cpp holds in its own file; one a header names holds
  everywhere;
- a `QStringLiteral` that is a sentence (it has a space), unless it is in a statement that logs
  (qDebug, qCWarning…), is SQL or a regular expression, or stands in a file whose texts no one reads in the running
  application (the screenshot scenes' made-up meetings, the prompts sent to a model).
An apostrophe between letters, or after an "s" before a space or the end ("the notes' titles"), is
reported; quotes around a word ('Enter') are not. Comments are never read.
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
# The argument that is the text to translate, for finding wrappers.
READ_TEXT = {"tr": 0, "QT_TR_NOOP": 0, "translate": 1, "QT_TRANSLATE_NOOP": 1}
LITERAL = re.compile(r'(?:u8|u|L)?"((?:\\.|[^"\\\n])*)"')
STRAIGHT = re.compile(r"[A-Za-z]'[A-Za-z]|s'(?=\s|$)")
# A function that takes a `const char *` and returns a QString: maybe a wrapper of translate.
WRAPPER = re.compile(r"\bQString\s+(\w+)\s*\(((?:[^()]{0,200}?,)?\s*const\s+char\s*\*[^()]{0,200})\)\s*(?:const\s*)?\{")
SENTENCE = re.compile(r"\bQStringLiteral\s*\(")
# A statement that logs: what it writes goes to the journal, not to a person.
LOGS = re.compile(r"\bq(?:C)?(?:Debug|Info|Warning|Critical|Fatal)\b")
SQL = re.compile(r"\s*(?:SELECT|INSERT|UPDATE|DELETE|CREATE|ALTER|DROP|PRAGMA|WITH)\b")
PATTERN = re.compile(r"\(\?[:=!]|\\\\[bdsw]")  # a regular expression: the words it matches are not shown
# Files whose sentences no one reads in the running application.
UNREAD = {
    "ai/service/AiPrompts.cpp": "the prompts sent to a model",
}
UNREAD_SUFFIX = ("Screens.cpp",)  # the screenshot scenes' made-up meetings and people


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


TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def without_comments(text):
    """`text` with its comments blanked (line breaks kept), its literals untouched."""
    def blank(match):
        token = match.group(0)
        if token.startswith(("//", "/*")):
            return "".join(ch if ch == "\n" else " " for ch in token)
        return token
    return TOKEN.sub(blank, text)


def body(text, start):
    """The text of the block whose "{" is at `start`."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return text[start:i + 1]
    return text[start:]


def split_arguments(text, start):
    """The top-level arguments, as source text, of the call whose "(" ends at `start`."""
    args, depth, begin = [], 0, start
    for i in range(start, len(text)):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                args.append(text[begin:i].strip())
                return args
            depth -= 1
        elif c == "," and depth == 0:
            args.append(text[begin:i].strip())
            begin = i + 1
    return args


def wrappers(texts):
    """{file: {name: text argument index}} of the wrappers each file may call, headers' in all."""
    defined = []  # (file, name, parameters, body)
    for rel, text in texts.items():
        for match in WRAPPER.finditer(text):
            params = [p.strip() for p in match.group(2).split(",")]
            names = [re.sub(r"\s*=.*$", "", p).split("*")[-1].strip() if "char" in p else None for p in params]
            defined.append((rel, match.group(1), names, body(text, match.end() - 1)))
    known = dict(READ_TEXT)
    local = {}  # file -> {name: index}
    shared = {}
    changed = True
    while changed:  # a wrapper of a wrapper is one too
        changed = False
        for rel, name, names, block in defined:
            calls = {**known, **shared, **local.get(rel, {})}
            for index, param in enumerate(names):
                if not param:
                    continue
                for call in re.finditer(r"\b(\w+)\s*\(", block):
                    at = calls.get(call.group(1))
                    if at is None:
                        continue
                    args = split_arguments(block, call.end())
                    if len(args) > at and args[at] == param:
                        table = shared if rel.endswith(".h") else local.setdefault(rel, {})
                        if name not in table:
                            table[name] = index
                            changed = True
                        break
    # A wrapper that a header declares is called from other files.
    declared = set()
    for rel, text in texts.items():
        if rel.endswith(".h"):
            declared.update(re.findall(r"\bQString\s+(\w+)\s*\(\s*const\s+char\b", text))
    for rel in list(local):
        for name, index in list(local[rel].items()):
            if name in declared:
                shared.setdefault(name, index)
    return {rel: {**READ_TEXT, **shared, **local.get(rel, {})} for rel in texts}


def statement(text, at):
    """The statement around the literal at `at`, from the end of the one before."""
    begin = max(text.rfind(";", 0, at), text.rfind("{", 0, at), text.rfind("}", 0, at)) + 1
    end = text.find(";", at)
    return text[begin:end if end >= 0 else len(text)]


def uses(src):
    """(path under SRC, line, text) of every read text with a straight apostrophe."""
    texts = {}
    for path in sorted(src.rglob("*")):
        if path.is_file() and path.name.endswith(SUFFIXES):
            texts[path.relative_to(src).as_posix()] = without_comments(path.read_text(errors="replace"))
    calls_of = wrappers(texts)
    found = []
    for rel, text in texts.items():
        calls = calls_of[rel]
        for match in re.finditer(r"\b(\w+)\s*\(", text):
            name = match.group(1)
            if name not in calls:
                continue
            args = arguments(text, match.end())
            read = args[:READ[name]] if name in READ else args[calls[name]:calls[name] + 1]
            for literals in read:
                joined = "".join(literals)
                if STRAIGHT.search(joined):
                    found.append((rel, text.count("\n", 0, match.start()) + 1, joined))
        if rel in UNREAD or rel.endswith(UNREAD_SUFFIX):
            continue
        for match in SENTENCE.finditer(text):
            literals = arguments(text, match.end())
            joined = "".join(literals[0]) if literals else ""
            if " " not in joined.strip() or not STRAIGHT.search(joined) or SQL.match(joined) or PATTERN.search(joined):
                continue
            if LOGS.search(statement(text, match.start())):
                continue
            found.append((rel, text.count("\n", 0, match.start()) + 1, joined))
    return sorted(set(found))


def problems(src):
    return [f"src/{rel}:{line}: \"{text}\": write the apostrophe as ’" for rel, line, text in uses(src)]


def self_test():
    files = {
        "ui/Good.cpp": "tr(\"Can’t open the meeting’s notes\", \"A meeting's notes\");\n"
                       "QCoreApplication::translate(\"Ctx\", \"Press 'Enter'\", \"the user's key\");\n"
                       "label->setText(QStringLiteral(\"can't\")); // a word, not a sentence\n"
                       "QChar quote = QLatin1Char('\\''); tr(\"The notes’ titles\");\n"
                       "qCWarning(lcUi) << \"x\"\n    << QStringLiteral(\"Couldn't read the meeting's file\");\n"
                       "const QString q = QStringLiteral(\"SELECT name FROM people WHERE name = 'it''s'\");\n"
                       "const QString r = QStringLiteral(\"(?:i'm |i am )sorry\\\\b\");\n"
                       "// QStringLiteral(\"It's only a comment\")\n"
                       "/* tx(\"Nor is this one's\") */\n"
                       "QString other(const QString &text) { return text; }\n"
                       "other(QStringLiteral(\"Can’t open\")); rowText(\"Not a wrapper here's\");\n",
        "ui/KitScreens.cpp": "turn(QStringLiteral(\"Let's look at the launch\"));\n",
        "ui/Bad.cpp": "tr(\"Couldn't save\");\n"
                      "QCoreApplication::translate(\"Ctx\",\n"
                      "    \"This file \" \"isn't read\");\n"
                      "QT_TRANSLATE_NOOP(\"Store\", \"The notes' titles\"),\n"
                      "tr(qPrintable(x), \"comment's\") + tr(\"Quillhaven's own\");\n",
        "ui/Wrapped.cpp": "namespace {\n"
                          "QString rowText(const char *text)\n{\n    return QCoreApplication::translate(\"Row\", text);\n}\n"
                          "QString counted(const char *comment, const char *text, int n) { return rowText(text); }\n"
                          "}\n"
                          "label->setText(rowText(\"Can’t open\"));\n"
                          "label->setText(rowText(\"Couldn't open\"));\n"
                          "label->setText(counted(\"the row's count\", \"%n task's\", n));\n"
                          "error = QStringLiteral(\"The meeting's notes couldn’t be read\");\n",
        "ui/Texts.h": "QString pageTr(const char *text);\n",
        "ui/Texts.cpp": "QString pageTr(const char *text) { return QCoreApplication::translate(\"Page\", text); }\n",
        "ui/Page.cpp": "title->setText(pageTr(\"The page's title\"));\n",
    }
    return tree_selftest.run(files, lambda src: [p.split(": ")[0] for p in problems(src)],
                             ["src/ui/Bad.cpp:1", "src/ui/Bad.cpp:2", "src/ui/Bad.cpp:4", "src/ui/Bad.cpp:5",
                              "src/ui/Page.cpp:1", "src/ui/Wrapped.cpp:9", "src/ui/Wrapped.cpp:10",
                              "src/ui/Wrapped.cpp:11"])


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
    print("every text a person reads under src writes its apostrophes as ’")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
