#!/usr/bin/env bash
# Fails when a source file reads an instrument's value straight from the
# settings file instead of through the note of reported values
# (state/ReportedValues: GetInstrumentString, GetInstrumentInt). The settings
# file keeps one set of these sections for every instrument; only the note
# knows whether a stored value is the connected instrument's.
#
# A read is flagged when its section is one an instrument's setup read or a
# user's write for it stores, or when its section is not a plain text (the
# checker cannot tell then). Each entry of the allowlist below says why the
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
DOOR = {"state/ReportedValues.cpp", "platform/Profile.cpp", "platform/Profile.h"}

READS = re.compile(r"\b(GetProfileString|GetProfileInt|GetPrivateProfileString|GetPrivateProfileInt)\s*\(")

# Sections an instrument's setup read (or the user's write for it) fills.
OWNED = [re.compile(p, re.I) for p in (
    r"PROGR INSTR", r"VELMORO", r"RAM SETUP", r"RAM", r"Numeric Setup", r"Graphic Setup",
    r"Printer Setup", r"Profile Setup", r"PrintHarm_.*", r"Memory_.*", r"InOutHarm_.*",
    r"MMM.*", r"Period \d+",
)]
# Names the sources give those sections.
OWNED_NAMES = {"kProgr", "kVelmoro", "kRam", "kNumeric", "kGraphic", "kProfileSection",
               "RAM_SETUP_SECTION", "kIdentitySection", "kSection"}
# Single keys of other sections that an instrument reports.
OWNED_KEYS = {("COM", "Logic")}

# file, section as written, key as written (None: any): why it may bypass the note.
ALLOW = {
    ("link/SerialFollowUp.cpp", '"PROGR INSTR"', '"Baud"'):
        "the port follows the W80 the user has just written",
    ("link/SerialFollowUp.cpp", '"PROGR INSTR"', '"Parity"'):
        "the port follows the W80 the user has just written",
    ("link/SerialFollowUp.cpp", '"PROGR INSTR"', '"Baud_COM2"'):
        "the port follows the W81 the user has just written",
    ("link/SerialFollowUp.cpp", '"PROGR INSTR"', '"Parity_COM2"'):
        "the port follows the W81 the user has just written",
    ("state/MainFrameState.cpp", '"PROGR INSTR"', '"USER_RETRY"'):
        "the program's own retry count, never read from an instrument",
    ("instrument/Identity.cpp", "kIdentitySection", None):
        "the identification writes these keys for the instrument it has just identified",
    ("instrument/Identity.cpp", '"COM"', None):
        "the identification itself: the serial number the link connects to",
    ("app/FrameSelection.cpp", '"COM"', '"Logic"'):
        "the address the connection dialog set for the instrument being connected",
    ("setup/ProgrInstrModel.cpp", '"COM"', '"Logic"'):
        "the address the link speaks to, set in the connection dialog for this instrument",
    ("setup/ProgrSendChanges.cpp", '"COM"', '"Logic"'):
        "compared with the address the link speaks to, as the form shows it",
    ("memory/RamSetup.cpp", "RAM_SETUP_SECTION", '"AutoDL"'):
        "the program's own choice to download when an area fills, never sent",
    ("download/ConvertWcap.cpp", "kSection", None):
        "a conversion reads the setup stored with the download it converts",
    ("app/ui/MainFrame.cpp", "m_strComSection", None):
        "the connection's own section: the serial number to connect to",
    ("engine/DispatchAck.cpp", "section", None):
        "port indexes of the link's own sections",
    ("state/MainFrameState.cpp", "section", None):
        "port indexes of the link's own sections",
    ("engine/DispatchSetup.cpp", '"VELMORO"', "page.key"):
        "the EN50160 page's range, read right after the read that stored it",
    ("link/ui/ConnectionDlg.cpp", '"COM"', '"Logic"'):
        "the connection dialog is where the user sets the address to connect to",
    ("app/LanguageIni.cpp", "m_strSection", None):
        "language.ini, the program's own file",
    ("link/modbus/ModbusTables.cpp", "RESET_CODES_SECTION", None):
        "the reset codes are a program setting, not an instrument's",
    ("memory/en50160/ui/MmavgSetupDlg.cpp", "serial", None):
        "the section is the instrument's serial number: its own by name",
    ("memory/en50160/ui/VdropSetupDlg.cpp", "serial", None):
        "the section is the instrument's serial number: its own by name",
    ("memory/en50160/ui/WcapSetupDlg.cpp", "serial", None):
        "the section is the instrument's serial number: its own by name",
    ("setup/ProgrSend.cpp", "serial", None):
        "the section is the instrument's serial number: its own by name (its EN50160 recordings)",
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
    """The first two arguments of the call whose "(" is at start."""
    args, depth, cur, i = [], 0, [], start + 1
    while i < len(text) and len(args) < 2:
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
    while len(args) < 2:
        args.append("")
    return args


def literal(arg):
    m = re.fullmatch(r'"((?:[^"\\]|\\.)*)"', arg)
    return m.group(1) if m else None


# Whole files outside the sections this check covers.
ALLOW_FILES = {
    "setup/timebands/TimeBands.cpp": "time bands and holidays: their own schedule files and sections",
    "setup/timebands/ui/TimeBandEditors.cpp": "time bands and holidays: their own schedule files and sections",
    "instrument/ui/TimeBandTemplateDlg.cpp": "time-band templates: files of the user's, not of an instrument",
}

failures = []
for top in TOPS:
    for folder, _, files in os.walk(top):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            if path in DOOR or path in ALLOW_FILES:
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                text = strip_comments(f.read())
            for m in READS.finditer(text):
                section, key = arguments(text, m.end() - 1)
                # A function's own declaration or definition is no read.
                if re.fullmatch(r"(const\s+)?(char|CString)\s*\*?\s*&?\s*\w+", section):
                    continue
                sec = literal(section)
                if sec is not None:
                    owned = any(p.fullmatch(sec) for p in OWNED) or (sec.upper(), literal(key)) in OWNED_KEYS
                else:
                    owned = True  # a section the checker cannot name
                if not owned:
                    continue
                if (path, section, key) in ALLOW or (path, section, None) in ALLOW:
                    continue
                line = text.count("\n", 0, m.start()) + 1
                failures.append(f"{path}:{line}: {m.group(1)}({section}, {key}, ...) reads an instrument's "
                                "value past the note: use GetInstrumentString/GetInstrumentInt")

for f in failures:
    print(f)
if failures:
    print(f"check-one-door: {len(failures)} direct read(s) of instrument values", file=sys.stderr)
    sys.exit(1)
EOF
