#!/usr/bin/env bash
# Fails when a source file reaches the settings file past its door.
#
# The door is built: platform/Profile.h gives code compiled with
# KORVANE_NOTE_ONLY (every source of the program but the settings module,
# the note of reported values and the readers scripts/one-door-readers.txt
# names) neither a raw read of an instrument's section (platform/
# OwnedSections.h) nor the settings file's path. This check keeps what the
# compiler cannot see:
# - the readers built without the flag: each read of an instrument's
#   section or key is named in scripts/one-door-readers.txt by file, section
#   and the key the read resolves to (a literal, or a constant's one text;
#   a function that passes its own argument on is followed to its callers);
#   a section or key the check cannot name is refused;
# - everywhere: the file's path or name outside the settings module, the
#   in-memory settings file, the toolkit's own config classes (which open
#   any file), the door's flag undone and a profile read declared again.
set -uo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2
command -v python3 >/dev/null || { echo "check-one-door: python3 is needed" >&2; exit 2; }

python3 - <<'EOF'
import os
import re
import sys

TOPS = ["platform", "state", "instrument", "variables", "link", "engine",
        "liveview", "setup", "memory", "download", "app"]
# The settings module and the note: they own the file.
DOOR = {"state/ReportedValues.cpp", "platform/Profile.cpp", "platform/Profile.h",
        "platform/IniFile.cpp", "platform/IniFile.h", "platform/OwnedSections.h"}
TABLE = "platform/OwnedSections.h"
READERS = "scripts/one-door-readers.txt"

NAMES = ("GetProfileString", "GetProfileInt", "GetPrivateProfileString", "GetPrivateProfileInt",
         "GetPrivateProfileKeyNames", "GetProfileKeyNames", "GetPrivateProfileSectionNames")
MENTION = re.compile(r"\b(" + "|".join(NAMES) + r")\b")
# Ways to the settings file that need no profile function.
BYPASS = re.compile(r"\b(GetProfilePath|ResolveProfilePath|IniDocument|korvane::ini|KORVANE_NOTE_ONLY|"
                    r"wx(?:File|Memory|Reg)?Config(?:Base)?)\b|platform/IniFile\.h|"
                    r"wx/(?:config|fileconf|confbase|memconf)\.h")
# A profile read declared again, so that the door's header is not asked.
REDECLARED = re.compile(r"\b(?:int|CString|std::vector\s*<\s*CString\s*>)\s+(?:::\s*)?(" + "|".join(NAMES) +
                        r")\s*\(")
SETTINGS_NAME = "kor_vane.ini"


def fail(msg):
    print(f"check-one-door: {msg}", file=sys.stderr)
    sys.exit(2)


# A comment, or a quoted text (which may hold "//" or "/*"), wherever the
# text ends. Comments go; a block comment leaves its line breaks.
TOKEN = re.compile(r'//[^\n]*|/\*.*?(?:\*/|\Z)|"(?:\\.|[^"\\])*(?:"|\\?\Z)|\'(?:\\.|[^\'\\])*(?:\'|\\?\Z)', re.S)


def strip_comments(text):
    def keep(m):
        t = m.group(0)
        if t.startswith("//"):
            return ""
        if t.startswith("/*"):
            return "\n" * t.count("\n")
        return t
    return TOKEN.sub(keep, text)


def arguments(text, start):
    """The arguments of the call whose "(" is at start."""
    args, depth, cur, i = [], 0, [], start + 1
    while i < len(text):
        c = text[i]
        if c in "\"'":
            j = i + 1
            while j < len(text) and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            cur.append(text[i:j + 1])
            i = j + 1
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                if cur or args:
                    args.append("".join(cur).strip())
                break
            depth -= 1
        elif c == "," and depth == 0:
            args.append("".join(cur).strip())
            cur = []
            i += 1
            continue
        cur.append(c)
        i += 1
    return args


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


# --- the owned sections and the readers ---
try:
    table = strip_comments(open(TABLE, encoding="utf-8").read())
    reader_lines = open(READERS, encoding="utf-8").read().splitlines()
except OSError as e:
    fail(f"{e.filename} is missing")
OWNED = re.findall(r'\{\s*"([^"]*)"\s*,\s*OwnedMatch::(Name|Prefix|Numbered)\s*\}', table)
OWNED_KEYS = re.findall(r'\{\s*"([^"]*)"\s*,\s*"([^"]*)"\s*\}', table[table.find("kOwnedKeys"):])
if not OWNED or not OWNED_KEYS:
    fail(f"no owned sections found in {TABLE}")
BLANKS = " \t\r\v\f"


def fold(s):
    return s.strip(BLANKS).lower()


ALLOW = set()
for n, line in enumerate(reader_lines, 1):
    if not line.strip() or line.lstrip().startswith("#"):
        continue
    fields = [f.strip() for f in line.split("|")]
    if len(fields) != 4 or not all(fields):
        fail(f"{READERS}:{n}: want file | section | key | why")
    ALLOW.add((fields[0], fold(fields[1]), fold(fields[2])))
READER_FILES = {f for f, _, _ in ALLOW}


def is_owned(section, key):
    name = fold(section)
    for owned, how in OWNED:
        o = owned.lower()
        if (how == "Name" and name == o) or (how == "Prefix" and name.startswith(o)) or \
           (how == "Numbered" and name.startswith(o) and re.fullmatch(r"\d+", name[len(o):])):
            return True
    return key is not None and any(name == s.lower() and fold(key) == k.lower() for s, k in OWNED_KEYS)


# --- the sources ---
sources = {}
for top in TOPS:
    for folder, _, files in os.walk(top):
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    sources[path] = strip_comments(f.read())
for f in sorted(READER_FILES - set(sources)):
    fail(f"{READERS} names {f}, which is not a source of the program")

# Constants that name a text: their text stands for them; a name given two
# texts stands for neither.
CONSTS = {}
CONST_DEF = re.compile(r'(?:#\s*define\s+(\w+)\s+"((?:[^"\\]|\\.)*)"\s*$)|'
                       r'(?:\b(\w+)\s*(?:\[\s*\])?\s*=\s*"((?:[^"\\]|\\.)*)"\s*;)', re.M)
for text in sources.values():
    for m in CONST_DEF.finditer(text):
        name, value = (m.group(1), m.group(2)) if m.group(1) else (m.group(3), m.group(4))
        CONSTS[name] = value if CONSTS.get(name, value) == value else None


def resolve(arg):
    """The text an argument stands for, or None."""
    m = re.fullmatch(r'"((?:[^"\\]|\\.)*)"', arg or "")
    if m:
        return m.group(1)
    return CONSTS.get(arg) if re.fullmatch(r"[A-Za-z_]\w*", arg or "") else None


FUNC = re.compile(r"(\w+)\s*\(([^;{}()]*(?:\([^()]*\)[^;{}()]*)*)\)\s*(?:const\s*)?(?:noexcept\s*)?\{")
DECLARED = re.compile(r"(const\s+)?(char|CString|ProgramSection)\s*\*?\s*&?\s*\w+")


def enclosing_function(text, pos):
    """Name and parameter names of the function whose body holds pos."""
    best = None
    for m in FUNC.finditer(text, 0, pos):
        if m.group(1) in ("if", "for", "while", "switch", "catch", "return"):
            continue
        depth, i = 0, m.end() - 1
        while i < pos:
            depth += {"{": 1, "}": -1}.get(text[i], 0)
            if depth == 0:
                break
            i += 1
        if i >= pos and depth > 0:
            best = m
    if not best:
        return None, []
    return best.group(1), [(re.findall(r"\w+", p.split("=")[0]) or [""])[-1] for p in best.group(2).split(",")]


failures = []


def judge(path, text, pos, what, section, key, via=""):
    """A raw read of section/key (argument texts): a failure when it reaches an
    instrument's value and the readers' list does not name it."""
    where = f"{path}:{line_of(text, pos)}: {what}({section}, {key}, ...){via}"
    name = resolve(section)
    if name is None:
        failures.append(f"{where} reads a section the check cannot name: use a literal or a constant")
        return
    if not is_owned(name, None) and not any(fold(name) == s.lower() for s, _ in OWNED_KEYS):
        return
    if key is None:  # the key names of a section
        if is_owned(name, None):
            failures.append(f"{where} lists the keys of an instrument's section")
        return
    key_text = resolve(key)
    if key_text is None:
        failures.append(f"{where} reads an instrument's section by a key the check cannot name")
    elif is_owned(name, key_text) and (path, fold(name), fold(key_text)) not in ALLOW:
        failures.append(f"{where} reads an instrument's value past the note: "
                        f"use GetInstrumentString/GetInstrumentInt, or name the read in {READERS}")


headers = {p: t for p, t in sources.items() if p.endswith(".h")}
for path, text in sources.items():
    if path in DOOR:
        continue
    for m in BYPASS.finditer(text):
        failures.append(f"{path}:{line_of(text, m.start())}: reaches the settings file past its module "
                        f"({m.group(0)})")
    for m in REDECLARED.finditer(text):
        failures.append(f"{path}:{line_of(text, m.start())}: declares {m.group(1)} past platform/Profile.h")
    # The file's own name, joined literals included, but where the program selects it.
    for m in re.finditer(r'(?:"(?:[^"\\]|\\.)*"\s*)+', text):
        joined = "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(0)))
        if joined.strip().lower().endswith(SETTINGS_NAME) and \
                not re.search(r"\bSetProfileFileName\s*\(\s*$", text[max(0, m.start() - 40):m.start()]):
            failures.append(f"{path}:{line_of(text, m.start())}: names the settings file ({m.group(0).strip()})")
    # Built with the door's flag, a read is checked by the compiler and, for
    # a name made at run time, by the settings module.
    flagged = path.endswith(".cpp") and path not in READER_FILES and os.path.dirname(path) != "platform"
    if flagged:
        continue
    wrappers = []
    for m in MENTION.finditer(text):
        fn = m.group(1)
        after = text[m.end():].lstrip()
        if not after.startswith("("):
            failures.append(f"{path}:{line_of(text, m.start())}: {fn} taken without a call: "
                            "the check cannot follow it")
            continue
        if fn == "GetPrivateProfileSectionNames":
            failures.append(f"{path}:{line_of(text, m.start())}: {fn} lists an instrument's sections "
                            "with the program's")
            continue
        args = arguments(text, m.end() + text[m.end():].find("("))
        section = args[0] if args else ""
        key = args[1] if len(args) > 1 and not fn.endswith("KeyNames") else None
        if DECLARED.fullmatch(section):
            continue  # a declaration or definition of the function itself
        func, params = enclosing_function(text, m.start())
        if func and section in params:
            wrappers.append((func, params.index(section), params.index(key) if key in params else key,
                             m.start(), fn))
            continue
        judge(path, text, m.start(), fn, section, key)
    # A function that hands its own argument on as the section reads whatever
    # its callers name: each call is judged as a read.
    for func, si, ki, pos, fn in wrappers:
        if any(re.search(r"\b" + func + r"\s*\(", t) for t in headers.values()):
            failures.append(f"{path}:{line_of(text, pos)}: {func} passes its argument on to {fn} and is "
                            "declared for other files: the check cannot follow its callers")
            continue
        for c in re.finditer(r"\b" + func + r"\s*\(", text):
            args = arguments(text, c.end() - 1)
            if len(args) <= si or DECLARED.fullmatch(args[si]):
                continue
            key = args[ki] if isinstance(ki, int) and ki < len(args) else ki
            judge(path, text, c.start(), func, args[si], key, f" (through {fn})")

for f in failures:
    print(f)
if failures:
    print(f"check-one-door: {len(failures)} way(s) past the settings file's door", file=sys.stderr)
    sys.exit(1)
EOF
