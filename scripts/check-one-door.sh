#!/usr/bin/env bash
# Fails when a source file reads an instrument's value straight from the
# settings file instead of through the note of reported values
# (state/ReportedValues: GetInstrumentString, GetInstrumentInt).
#
# The sections an instrument's reads fill are listed once, in
# platform/OwnedSections.h; this check takes them from there. Dialogs and
# converters cannot compile such a read (platform/Profile.h); this check
# covers the rest of the program and what the compiler cannot see:
# - every reader of the settings file (the profile reads, key and section
#   listings, the in-memory settings file, the file opened as a file);
# - names compared as the settings file compares them (case, blanks at
#   either end), constants resolved to their text;
# - a function that passes its own argument on as the section is followed
#   to its callers;
# - a section the check cannot name is refused; ProgramSection::Named()
#   refuses an instrument's section when the program runs.
# Each entry of the allowlist names one file, section and key, and why that
# read may bypass the note.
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
# The door itself, and the profile layer under it.
DOOR = {"state/ReportedValues.cpp", "platform/Profile.cpp", "platform/Profile.h",
        "platform/IniFile.cpp", "platform/IniFile.h"}
TABLE = "platform/OwnedSections.h"

NAMES = ("GetProfileString", "GetProfileInt", "GetPrivateProfileString", "GetPrivateProfileInt",
         "GetPrivateProfileKeyNames", "GetPrivateProfileSectionNames")
MENTION = re.compile(r"\b(" + "|".join(NAMES) + r")\b")
# The in-memory settings file reads any file whole; so does opening the
# settings file as a file.
RAW_FILE = re.compile(r"\bIniDocument\b|\bkorvane::ini\b|platform/IniFile\.h|"
                      r"\b(?:fopen|ifstream|open|\w*Read\w*File\w*|\w*Load\w*File\w*)\s*\([^;]*"
                      r"\b(?:GetProfilePath|ResolveProfilePath)\s*\(")

# file, section name, key as written: why it may bypass the note.
ALLOW = {
    ("link/SerialFollowUp.cpp", "PROGR INSTR", '"Baud"'):
        "the port follows the W80 the user has just written",
    ("link/SerialFollowUp.cpp", "PROGR INSTR", '"Parity"'):
        "the port follows the W80 the user has just written",
    ("link/SerialFollowUp.cpp", "PROGR INSTR", '"Baud_COM2"'):
        "the port follows the W81 the user has just written",
    ("link/SerialFollowUp.cpp", "PROGR INSTR", '"Parity_COM2"'):
        "the port follows the W81 the user has just written",
    ("engine/DispatchAck.cpp", "PROGR INSTR", '"Baud"'):
        "the port follows the W80 the instrument has just acknowledged",
    ("engine/DispatchAck.cpp", "PROGR INSTR", '"Parity"'):
        "the port follows the W80 the instrument has just acknowledged",
    ("state/MainFrameState.cpp", "PROGR INSTR", '"USER_RETRY"'):
        "the program's own retry count, never read from an instrument",
    ("instrument/Identity.cpp", "VELMORO", '"Special"'):
        "the identification writes these keys for the instrument it has just identified",
    ("instrument/Identity.cpp", "VELMORO", '"Type"'):
        "the identification writes these keys for the instrument it has just identified",
    ("instrument/Identity.cpp", "VELMORO", '"Outputs"'):
        "the identification writes these keys for the instrument it has just identified",
    ("instrument/Identity.cpp", "VELMORO", '"Ram"'):
        "the identification writes these keys for the instrument it has just identified",
    ("instrument/Identity.cpp", "VELMORO", '"Year"'):
        "the identification writes these keys for the instrument it has just identified",
    ("instrument/Identity.cpp", "COM", '"Logic"'):
        "the identification itself: the address the link speaks to",
    ("app/FrameSelection.cpp", "COM", '"Logic"'):
        "the address the connection dialog set for the instrument being connected",
    ("setup/ProgrInstrModel.cpp", "COM", '"Logic"'):
        "the address the link speaks to, set in the connection dialog for this instrument",
    ("setup/ProgrSendChanges.cpp", "COM", '"Logic"'):
        "compared with the address the link speaks to, as the form shows it",
    ("memory/RamSetup.cpp", "RAM SETUP", '"AutoDL"'):
        "the program's own choice to download when an area fills, never sent",
    ("engine/DispatchSetup.cpp", "VELMORO", "page.key"):
        "the EN50160 page's range, read right after the read that stored it",
    ("link/ui/ConnectionDlg.cpp", "COM", '"Logic"'):
        "the connection dialog is where the user sets the address to connect to",
}


def strip_comments(text):
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            out.append("\n" * text.count("\n", i, n if j < 0 else j))
            i = n if j < 0 else j + 2
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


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


def literal(arg):
    m = re.fullmatch(r'"((?:[^"\\]|\\.)*)"', arg)
    return m.group(1) if m else None


# --- the owned sections, from the table in the code ---
try:
    table = strip_comments(open(TABLE, encoding="utf-8").read())
except OSError:
    print(f"check-one-door: {TABLE} is missing", file=sys.stderr)
    sys.exit(2)
OWNED = re.findall(r'\{\s*"([^"]*)"\s*,\s*OwnedMatch::(Name|Prefix|Numbered)\s*\}', table)
keys_block = table[table.find("kOwnedKeys"):]
OWNED_KEYS = re.findall(r'\{\s*"([^"]*)"\s*,\s*"([^"]*)"\s*\}', keys_block)
if not OWNED or not OWNED_KEYS:
    print(f"check-one-door: no owned sections found in {TABLE}", file=sys.stderr)
    sys.exit(2)
BLANKS = " \t\r\v\f"


def is_owned(section, key_text):
    name = section.strip(BLANKS).lower()
    for owned, how in OWNED:
        o = owned.lower()
        if how == "Name" and name == o:
            return True
        if how == "Prefix" and name.startswith(o):
            return True
        if how == "Numbered" and name.startswith(o) and re.fullmatch(r"\d+", name[len(o):]):
            return True
    key = literal(key_text) if key_text else None
    return any(name == s.lower() and key is not None and key.strip(BLANKS).lower() == k.lower()
               for s, k in OWNED_KEYS)


# --- the sources ---
sources = {}
for top in TOPS:
    for folder, _, files in os.walk(top):
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    sources[path] = strip_comments(f.read())

# Constants that name a section: their text stands for them.
CONSTS = {}
CONST_DEF = re.compile(r'(?:#\s*define\s+(\w+)\s+"((?:[^"\\]|\\.)*)"\s*$)|'
                       r'(?:\b(\w+)\s*(?:\[\s*\])?\s*=\s*"((?:[^"\\]|\\.)*)"\s*;)', re.M)
for text in sources.values():
    for m in CONST_DEF.finditer(text):
        name, value = (m.group(1), m.group(2)) if m.group(1) else (m.group(3), m.group(4))
        # A name given two texts stands for neither.
        CONSTS[name] = value if CONSTS.get(name, value) == value else None

FUNC = re.compile(r"(\w+)\s*\(([^;{}()]*(?:\([^()]*\)[^;{}()]*)*)\)\s*(?:const\s*)?(?:noexcept\s*)?\{")


def enclosing_function(text, pos):
    """Name and parameter names of the function whose body holds pos."""
    best = None
    for m in FUNC.finditer(text, 0, pos):
        if m.group(1) in ("if", "for", "while", "switch", "catch", "return"):
            continue
        # The body must still be open at pos.
        depth, i = 0, m.end() - 1
        while i < pos:
            c = text[i]
            if c == "{":
                depth += 1
            elif c == "}":
                depth -= 1
                if depth == 0:
                    break
            i += 1
        if i >= pos and depth > 0:
            best = m
    if not best:
        return None, []
    params = []
    for p in best.group(2).split(","):
        p = p.split("=")[0].strip()
        ident = re.findall(r"\w+", p)
        params.append(ident[-1] if ident else "")
    return best.group(1), params


failures = []
wrappers = []  # (file, function, section index, key index or None)


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


def judge(path, text, pos, what, section, key, via=""):
    """A read of section/key (argument texts) at pos; a failure when owned and not allowed."""
    line = line_of(text, pos)
    where = f"{path}:{line}: {what}({section}, {key}, ...){via}"
    if section.startswith("ProgramSection::Named("):
        return  # refused at run time when it names an instrument's section
    name = literal(section)
    if name is None and re.fullmatch(r"[A-Za-z_]\w*", section) and CONSTS.get(section) is not None:
        name = CONSTS[section]
    if name is None:
        failures.append(f"{where} reads a section the check cannot name: "
                        "use the note, a literal, or ProgramSection::Named()")
        return
    if not is_owned(name, key):
        return
    if (path, name.strip(BLANKS).upper(), key) in {(f, s.upper(), k) for f, s, k in ALLOW}:
        return
    failures.append(f"{where} reads an instrument's value past the note: "
                    "use GetInstrumentString/GetInstrumentInt")


for path, text in sources.items():
    if path in DOOR:
        continue
    for m in RAW_FILE.finditer(text):
        failures.append(f"{path}:{line_of(text, m.start())}: reads the settings file past the profile "
                        f"functions ({m.group(0)})")
    for m in MENTION.finditer(text):
        fn = m.group(1)
        after = text[m.end():].lstrip()
        if not after.startswith("("):
            failures.append(f"{path}:{line_of(text, m.start())}: {fn} taken without a call: "
                            "the check cannot follow it")
            continue
        args = arguments(text, m.end() + text[m.end():].find("("))
        if fn == "GetPrivateProfileSectionNames":
            failures.append(f"{path}:{line_of(text, m.start())}: {fn} lists an instrument's sections "
                            "with the program's")
            continue
        section = args[0] if args else ""
        key = args[1] if len(args) > 1 and fn != "GetPrivateProfileKeyNames" else None
        # A function's own declaration or definition is no read.
        if re.fullmatch(r"(const\s+)?(char|CString|ProgramSection)\s*\*?\s*&?\s*\w+", section):
            continue
        func, params = enclosing_function(text, m.start())
        if func and section in params:
            wrappers.append((path, func, params.index(section),
                             params.index(key) if key in params else key, m.start(), fn))
            continue
        judge(path, text, m.start(), fn, section, key or "")

# A function that hands its own argument on as the section reads whatever
# its callers name: each call is judged as a read.
headers = {p: t for p, t in sources.items() if p.endswith(".h")}
for path, func, si, ki, pos, fn in wrappers:
    text = sources[path]
    if any(re.search(r"\b" + func + r"\s*\(", t) for t in headers.values()):
        failures.append(f"{path}:{line_of(text, pos)}: {func} passes its argument on to {fn} and is "
                        "declared for other files: the check cannot follow its callers")
        continue
    for c in re.finditer(r"\b" + func + r"\s*\(", text):
        args = arguments(text, c.end() - 1)
        if len(args) <= si or re.fullmatch(r"(const\s+)?(char|CString)\s*\*?\s*&?\s*\w+", args[si]):
            continue  # the definition itself
        key = ki if not isinstance(ki, int) else args[ki] if ki < len(args) else ""
        key = key or ""
        judge(path, text, c.start(), func, args[si], key, f" (through {fn})")

for f in failures:
    print(f)
if failures:
    print(f"check-one-door: {len(failures)} direct read(s) of instrument values", file=sys.stderr)
    sys.exit(1)
EOF
