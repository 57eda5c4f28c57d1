#!/usr/bin/env python3
"""Fails when two tests that link into one executable define one name outside an anonymous
namespace.

The tests of a folder link into one executable. A helper class or function that two tests both
define with external linkage (a `Fixture`, a `FakeClock` with inline members, a type given to
Q_DECLARE_METATYPE) breaks the one-definition rule there: the linker silently keeps one
definition, and the other test runs code it never wrote. This reads the tests' object files (ELF
symbol tables) and reports every global or weak symbol that two tests define strongly, or that
two tests define while both their own sources define a class or function the symbol names. Copies
of inline code from headers (Qt's, the standard library's, ours, a test helper header) are the
same definition even where the compiler inlined differently, and pass.

Usage: QuillhavenTestSymbols.py LIST, where LIST holds "<test>\t<object file>" and
"<test>\tsource\t<source file>" lines.
"""
import collections
import hashlib
import re
import struct
import subprocess
import sys

WRAPPERS = ("typeinfo for ", "typeinfo name for ", "vtable for ", "VTT for ", "guard variable for ",
            "construction vtable for ", "non-virtual thunk to ", "virtual thunk to ",
            "TLS init function for ", "TLS wrapper function for ", "covariant return thunk to ")
CLASS = re.compile(r"\b(?:class|struct|union|enum(?:\s+class)?)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)"
                   r"(?:\s+final)?\s*(?::[^;{()]*)?\{")
FUNCTION = re.compile(r"\b(\w+)\s*\([^;{}]*\)\s*(?:const\s*)?(?:noexcept\s*)?(?:->\s*[\w:<>\s]+)?\{")
NAMESPACE = re.compile(r"\bnamespace\s+([\w:]+)\s*\{")
ANONYMOUS = re.compile(r"\bnamespace\s*\{")


def own_names(paths):
    """The classes, functions and namespaces that a test's own sources define."""
    classes, functions, namespaces = set(), set(), set()
    for path in paths:
        try:
            with open(path, errors="replace") as f:
                text = f.read()
        except OSError:
            continue
        text = re.sub(r"//[^\n]*|/\*.*?\*/", "", text, flags=re.S)
        classes.update(CLASS.findall(text))
        functions.update(FUNCTION.findall(text))
        for name in NAMESPACE.findall(text):
            namespaces.update(name.split("::"))
    return classes, functions, namespaces


def qualified(readable):
    """The name before the parameter list, wrappers taken off: "qh::Fixture::run"."""
    for wrapper in WRAPPERS:
        if readable.startswith(wrapper):
            readable = readable[len(wrapper):]
    depth = 0
    for i, c in enumerate(readable):
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "(" and depth == 0 and i > 0:
            return readable[:i]
    return readable


def defines(names, readable):
    classes, functions, namespaces = names
    name = qualified(readable)
    if any(word in classes for word in re.findall(r"[A-Za-z_]\w*", name)):
        return True
    outer = re.sub(r"<.*>", "", name).split("::")
    # A free function of the test's own: every enclosing scope a namespace the test opens.
    return outer[-1] in functions and all(part in namespaces for part in outer[:-1])


def symbols(path):
    """Yields (name, strong, size, digest) for each global or weak symbol the object defines."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        raise SystemExit(f"{path}: not a 64-bit little-endian ELF object")
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    if shnum == 0:
        shnum, = struct.unpack_from("<Q", data, shoff + 0x20)
    sections = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize) for i in range(shnum)]
    for sh_name, sh_type, _, _, sh_offset, sh_size, sh_link, _, _, sh_entsize in sections:
        if sh_type != 2:  # SHT_SYMTAB
            continue
        strtab = sections[sh_link]
        str_offset = strtab[4]
        for off in range(sh_offset + sh_entsize, sh_offset + sh_size, sh_entsize):
            st_name, st_info, _, st_shndx, st_value, st_size = struct.unpack_from("<IBBHQQ", data, off)
            bind = st_info >> 4
            if bind not in (1, 2, 10) or st_shndx == 0:  # GLOBAL, WEAK, GNU_UNIQUE; defined
                continue
            end = data.index(b"\0", str_offset + st_name)
            name = data[str_offset + st_name:end].decode()
            digest = b""
            if st_shndx < len(sections) and st_shndx < 0xFF00:
                sec = sections[st_shndx]
                if sec[1] != 8:  # not SHT_NOBITS
                    start = sec[4] + st_value
                    digest = hashlib.blake2b(data[start:start + st_size], digest_size=16).digest()
            yield name, bind == 1, st_size, digest


def demangle(names):
    try:
        out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True,
                             check=True).stdout.splitlines()
        if len(out) == len(names):
            return out
    except (OSError, subprocess.CalledProcessError):
        pass
    return list(names)


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    definitions = collections.defaultdict(dict)  # symbol -> test -> strong
    sources = collections.defaultdict(list)
    with open(sys.argv[1]) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 3 and fields[1] == "source":
                if fields[2].endswith((".cpp", ".cc", ".cxx")):
                    sources[fields[0]].append(fields[2])
                continue
            if len(fields) != 2 or not fields[1].endswith(".o"):
                continue
            test, path = fields
            for name, strong, _, _ in symbols(path):
                if name.startswith(("__odr_asan", "__asan", "__ubsan", "__sancov", "_GLOBAL_")):
                    continue
                definitions[name][test] = definitions[name].get(test, False) or strong
    suspects = [(name, tests) for name, tests in definitions.items() if len(tests) > 1]
    readable = demangle([name for name, _ in suspects])
    names = {test: own_names(paths) for test, paths in sources.items()}
    empty = (set(), set(), set())
    faults = []
    for (name, tests), shown in zip(suspects, readable):
        strong = sum(1 for s in tests.values() if s)
        own = [test for test in tests if defines(names.get(test, empty), shown)]
        if strong > 1 or len(own) > 1:
            faults.append(f"  {shown}\n    defined by {', '.join(sorted(tests))}")
    if faults:
        print(f"{sys.argv[1]}: tests linked into one executable define these names with external "
              "linkage; move the helpers into an anonymous namespace:", file=sys.stderr)
        print("\n".join(sorted(faults)), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
