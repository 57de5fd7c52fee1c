#!/usr/bin/env python3
"""Checks that every test source is classified in tests/cmake/TestLabels.cmake.

Every test source is listed once, as LOCALE or as C_ONLY, so the German pass
cannot forget one. Every test source that starts a thread is listed in THREADS
(and so runs under ThreadSanitizer): it starts one itself, or includes a
header of the tree whose class starts one (a test helper or a part of the
program). Usage: check_test_labels.py <source dir>
"""
import pathlib
import re
import sys

SRC = pathlib.Path(sys.argv[1]).resolve()
TESTS = SRC / "tests"
LABELS = TESTS / "cmake" / "TestLabels.cmake"
# The folders that hold no tests: shared support (its own reader thread is
# joined before it returns), the simulators and the build's own files.
NOT_TESTS = {"support", "sim", "cmake", "checks", "data"}
PRODUCT = ["platform", "state", "instrument", "variables", "link", "engine", "liveview",
           "setup", "memory", "download", "app", "loaders"]
# A thread object (not its id), a task run on its own, or a raw thread.
STARTS_THREAD = re.compile(r"std::j?thread\b(?!::)|std::async\b|pthread_create\b|wxThread\b(?!::)")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def read_lists():
    text = re.sub(r"#.*", "", LABELS.read_text())
    lists = {}
    for name, body in re.findall(r"set\(\s*KORVANE_TESTS_(\w+)(.*?)\)", text, re.S):
        lists[name] = body.split()
    return lists


def code(path):
    # Comments do not start threads.
    text = path.read_text(errors="replace")
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def thread_headers():
    """Headers of the tree whose class starts a thread (as included: from the
    source root, or from tests/): the header or its .cpp starts one, or the
    header includes such a header."""
    texts = {}
    for top in PRODUCT:
        for p in (SRC / top).rglob("*"):
            if p.suffix in (".cpp", ".h"):
                texts[p.relative_to(SRC).as_posix()] = code(p)
    for p in TESTS.rglob("*"):
        rel = p.relative_to(TESTS)
        if rel.parts[0] not in NOT_TESTS and p.suffix in (".cpp", ".h"):
            texts["tests/" + rel.as_posix()] = code(p)
    found = {k for k, v in texts.items()
             if k.endswith(".h") and (STARTS_THREAD.search(v) or STARTS_THREAD.search(texts.get(k[:-2] + ".cpp", "")))}
    grown = True
    while grown:
        grown = False
        for k, v in texts.items():
            if not k.endswith(".h") or k in found:
                continue
            for inc in INCLUDE.findall(v):
                if {inc, "tests/" + inc, (pathlib.PurePosixPath(k).parent / inc).as_posix()} & found:
                    found.add(k)
                    grown = True
                    break
    return found


def main():
    lists = read_lists()
    locale, c_only, threads = (lists.get(k, []) for k in ("LOCALE", "C_ONLY", "THREADS"))
    sources = sorted(p.relative_to(TESTS).as_posix() for p in TESTS.rglob("*.cpp")
                     if p.relative_to(TESTS).parts[0] not in NOT_TESTS)
    bad = []
    for s in sources:
        n = locale.count(s) + c_only.count(s)
        if n == 0:
            bad.append(f"{s}: not classified: list it in KORVANE_TESTS_LOCALE or KORVANE_TESTS_C_ONLY")
        elif n > 1:
            bad.append(f"{s}: listed more than once in KORVANE_TESTS_LOCALE / KORVANE_TESTS_C_ONLY")
    for s in set(locale + c_only + threads):
        if s not in sources:
            bad.append(f"{s}: listed in tests/cmake/TestLabels.cmake but no such test source")
    headers = thread_headers()
    for s in sources:
        p = TESTS / s
        text = code(p)
        why = None
        if STARTS_THREAD.search(text):
            why = "starts a thread"
        else:
            for inc in INCLUDE.findall(text):
                near = "tests/" + (pathlib.PurePosixPath(s).parent / inc).as_posix()
                if {inc, "tests/" + inc, near} & headers:
                    why = f"includes {inc}, whose class starts a thread"
                    break
        if why and s not in threads:
            bad.append(f"{s}: {why}: list it in KORVANE_TESTS_THREADS")
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
