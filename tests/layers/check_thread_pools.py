#!/usr/bin/env python3
"""Lists the places under SRC that start work on Qt's global thread pool.

usage: check_thread_pools.py SRC
       check_thread_pools.py --self-test

Qt's painting and image conversions split their work over the global pool and wait for it, so a
job of ours there (reading a file, hashing a model, waiting on a process) stops the drawing; on
one processor that pool has one thread. Our jobs go to qh::backgroundPool() (core/BackgroundPool.h)
or a pool or thread of their owner's: QtConcurrent::run, map and filter (blocking ones too) take the
pool as their first argument, and
QThreadPool::globalInstance() is not used at all.

Nor is work sized by the processor count: QThread::idealThreadCount() and
std::thread::hardware_concurrency() know neither a cgroup's quota nor what else is running, so
thread counts come from ThreadBudget (core/ThreadBudget.h), the one place that reads them.
"""
import re
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # no cache beside the sources
import tree_selftest  # noqa: E402

# A first argument that names a pool: its address, or a smart pointer's get().
RUN = re.compile(r"\bQtConcurrent::((?:blocking)?(?:[Mm]ap|[Mm]apped|[Mm]appedReduced|[Ff]ilter|[Ff]iltered|[Ff]ilteredReduced)|run)\s*\(\s*(?=\S)(?!&|[\w>.-]+\.get\(\)\s*,)")
GLOBAL = re.compile(r"\bQThreadPool::globalInstance\s*\(")
COUNT = re.compile(r"\b(?:QThread::idealThreadCount|std::thread::hardware_concurrency)\s*\(")
COUNT_OWNER = "core/ThreadBudget.cpp"
COMMENT = re.compile(r"//[^\n]*")
SUFFIXES = (".h", ".cpp")


def problems(src):
    found = []
    for path in sorted(src.rglob("*")):
        if not path.is_file() or not path.name.endswith(SUFFIXES):
            continue
        rel = path.relative_to(src).as_posix()
        text = COMMENT.sub("", path.read_text(errors="replace"))
        patterns = [(RUN, "QtConcurrent without a pool of ours"), (GLOBAL, "Qt's global thread pool")]
        if rel != COUNT_OWNER:
            patterns.append((COUNT, "a thread count not from ThreadBudget"))
        for pattern, what in patterns:
            for match in pattern.finditer(text):
                line = text.count("\n", 0, match.start()) + 1
                found.append(f"src/{rel}:{line}: {what}")
    return found


def self_test():
    return tree_selftest.run({
        "ui/Good.cpp": "QtConcurrent::run(&backgroundPool(), [] {});\n"
                       "QtConcurrent::run(\n    &backgroundPool(), [] {});\n"
                       "QtConcurrent::run(&m_pool, fn, 1);\n"
                       "QtConcurrent::run(m_queue.get(), fn);\n"
                       "// QtConcurrent::run([] {}) would stop the painting\n",
        "ui/Bad.cpp": "auto f = QtConcurrent::run([] { return 1; });\n"
                      "QtConcurrent::run(\n    copy, a);\n"
                      "QThreadPool::globalInstance()->start(job);\n",
        "meetings/Map.h": "QtConcurrent::mapped(list, fn);\n"
                          "QtConcurrent::blockingMap(chunks, work);\n"
                          "QtConcurrent::blockingMap(&backgroundPool(), chunks, work);\n",
        "ai/Threads.cpp": "int n = std::max(1, QThread::idealThreadCount() - 1);\n"
                          "// QThread::idealThreadCount() ignores the quota\n"
                          "unsigned m = std::thread::hardware_concurrency ();\n",
        "core/ThreadBudget.cpp": "return QThread::idealThreadCount();\n",
    }, lambda src: [line.split(": ")[0] for line in problems(src)],
       ["src/ai/Threads.cpp:1", "src/ai/Threads.cpp:3", "src/meetings/Map.h:1", "src/meetings/Map.h:2", "src/ui/Bad.cpp:1", "src/ui/Bad.cpp:2", "src/ui/Bad.cpp:4"])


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
    print("no job of ours runs on Qt's global thread pool or takes its thread count from anything but ThreadBudget")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
