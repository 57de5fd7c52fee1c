#!/usr/bin/env python3
"""Plants reads that bypass the note of reported values (and date texts that
bypass the stamp gate) in temporary copies of sources, and shows the build or
the source checks refusing each. A clean copy and a harmless read must pass,
so that a refusal means the door, not a broken setup. The build's own compile
commands show the door's flag on every source of the program but the
settings module's platform files, the note and the named readers.

Usage: door_plants.py <source root> <build dir with compile_commands.json>
"""
import concurrent.futures
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

root, build = sys.argv[1], sys.argv[2]

DIALOG = "setup/timebands/ui/TimeBandEditors.cpp"
CONVERTER = "download/ConvertWcap.cpp"
# Models beside the dialogs, outside ui/.
MODELS = ["setup/ProgrInstrModel.cpp", "memory/files/FlashMemoryModel.cpp", "setup/timebands/TimeBands.cpp",
          "setup/InputChannelModels.cpp"]
# Built without the door's flag: the settings module's own platform files,
# the note and the readers the readers' list names.
READERS = "scripts/one-door-readers.txt"
UNFLAGGED = {"state/ReportedValues.cpp"}

# name, planted code (a "#" line goes before the file, the rest after it),
# whether the build must refuse it
COMPILE_CASES = [
    ("harmless read", 'int Planted() { return GetProfileInt("General", "Left", 0); }', False),
    ("harmless runtime name", 'int Planted(const CString& s) { return GetProfileInt(ProgramSection::Named(s), "k", 0); }',
     False),
    ("harmless read of another file by its own names",
     'CString Planted(const CString& f) { return GetPrivateProfileString(ProgramSection::Named("MMM 2Period 1"), '
     '"Hour 1", "", f); }', False),
    ("harmless file opened by a path variable",
     '#include <cstdio>\n#include <fstream>\n'
     'bool Planted(const CString& f) { const CString p = f; std::ifstream in(p.c_str()); '
     'std::FILE* g = std::fopen(p.c_str(), "r"); return in.good() || g; }', False),
    ("raw read", 'int Planted() { return GetProfileInt("Holiday", "Enable", 0); }', True),
    ("other case", 'CString Planted() { return GetProfileString("period 3", "Hour 1", ""); }', True),
    ("trailing blank", 'int Planted() { return GetProfileInt("RAM SETUP ", "Samples", 0); }', True),
    ("through a wrapper",
     'int Via(const char* s) { return GetProfileInt(s, "Enable", 0); }\n'
     'int Planted() { return Via("Holiday"); }', True),
    ("through a variable",
     'int Planted() { CString s = "PROGR INSTR"; return GetProfileInt(s, "Baud", 0); }', True),
    ("private read of the settings file",
     'CString Planted() { return GetPrivateProfileString("VELMORO", "Type", "", GetProfilePath()); }', True),
    ("key names", 'size_t Planted() { return GetPrivateProfileKeyNames("Period 3", GetProfilePath()).size(); }',
     True),
    ("section names", 'size_t Planted() { return GetPrivateProfileSectionNames(GetProfilePath()).size(); }', True),
    ("the in-memory settings file", '#include "platform/IniFile.h"', True),
    ("the settings file's path in a variable",
     '#include <fstream>\n'
     'bool Planted() { const CString p = GetProfilePath(); std::ifstream in(p.c_str()); return in.good(); }', True),
    ("fopen of the settings file",
     '#include <cstdio>\n'
     'bool Planted() { return std::fopen(ResolveProfilePath("kor_vane.ini").c_str(), "r") != nullptr; }', True),
]
CONVERTER_CASES = [COMPILE_CASES[0], COMPILE_CASES[4], COMPILE_CASES[6], COMPILE_CASES[13]]
MODEL_CASES = [COMPILE_CASES[0], COMPILE_CASES[4], COMPILE_CASES[7],
               ("an allowlisted key outside its reader",
                'int Planted() { return GetProfileInt("PROGR INSTR", "Baud", 0); }', True),
               COMPILE_CASES[13]]

# file to plant in, planted code, check script that must refuse it
CHECK_CASES = [
    ("raw read", "engine/DispatchAck.cpp",
     'int PlantedRead() { return GetProfileInt("Holiday", "Enable", 0); }', "check-one-door.sh"),
    ("trailing blank", "engine/DispatchAck.cpp",
     'int PlantedRead() { return GetProfileInt("RAM SETUP ", "Samples", 0); }', "check-one-door.sh"),
    ("through the allowlisted wrapper", "engine/DispatchAck.cpp",
     'int PlantedRead() { return ReadIndex("PROGR INSTR", "Address", 0, 3); }', "check-one-door.sh"),
    ("through a new wrapper", "engine/DispatchAck.cpp",
     'int Via(const char* s) { return GetProfileInt(s, "Enable", 0); }\n'
     'int PlantedRead() { return Via("Holiday"); }', "check-one-door.sh"),
    ("an allowlisted file with another key", "link/SerialFollowUp.cpp",
     'int PlantedRead() { return GetProfileInt("PROGR INSTR", "Wiring", 0); }', "check-one-door.sh"),
    ("another reader's owned key", "link/SerialFollowUp.cpp",
     'CString PlantedRead() { return GetProfileString("COM", "Logic", ""); }', "check-one-door.sh"),
    ("a section the check cannot name", "link/SerialFollowUp.cpp",
     'int PlantedRead(const CString& s) { return GetProfileInt(s + "1", "Hour 1", 0); }', "check-one-door.sh"),
    ("an allowlisted argument's spelling", "engine/DispatchSetup.cpp",
     'CString PlantedRead() { struct { const char* key; } page{"Type"}; '
     'return GetProfileString("VELMORO", page.key, "0"); }', "check-one-door.sh"),
    ("a variable spelled as an allowlisted key", "link/SerialFollowUp.cpp",
     'int PlantedRead() { const char* Baud = "Wiring"; return GetProfileInt("PROGR INSTR", Baud, 0); }',
     "check-one-door.sh"),
    ("key names", "engine/DispatchAck.cpp",
     'size_t PlantedRead() { return GetPrivateProfileKeyNames("Period 3", "x.ini").size(); }',
     "check-one-door.sh"),
    ("section names", "engine/DispatchAck.cpp",
     'size_t PlantedRead() { return GetPrivateProfileSectionNames("x.ini").size(); }', "check-one-door.sh"),
    ("taken by address", "engine/DispatchAck.cpp",
     'auto PlantedRead = &GetProfileString;', "check-one-door.sh"),
    ("the in-memory settings file", "engine/DispatchAck.cpp",
     'korvane::ini::IniDocument PlantedDoc;', "check-one-door.sh"),
    ("the settings file opened as a file", "engine/DispatchAck.cpp",
     'bool PlantedOpen() { return std::fopen(GetProfilePath().c_str(), "r") != nullptr; }', "check-one-door.sh"),
    ("the settings file's path in a variable", "engine/DispatchAck.cpp",
     'bool PlantedOpen() { const CString p = GetProfilePath(); return std::fopen(p.c_str(), "r") != nullptr; }',
     "check-one-door.sh"),
    ("fopen of the settings file by its name", DIALOG,
     'bool PlantedOpen() { return std::fopen(JoinPath(GetSettingsDir(), "kor_vane.ini").c_str(), "r"); }',
     "check-one-door.sh"),
    ("the settings file's name in joined literals", "download/ConvertWcap.cpp",
     'const char* PlantedName() { return "/home/u/.config/korvane/KOR_" "vane.ini"; }', "check-one-door.sh"),
    ("the toolkit's config reader", DIALOG,
     'long PlantedRead() { wxFileConfig c(wxEmptyString, wxEmptyString, "x"); return c.GetNumberOfEntries(); }',
     "check-one-door.sh"),
    ("the toolkit's config header", "setup/ProgrInstrModel.cpp",
     '#include <wx/config.h>', "check-one-door.sh"),
    ("the toolkit's global config", "memory/files/FlashMemoryModel.cpp",
     'long PlantedRead() { return wxConfigBase::Get()->GetNumberOfEntries(); }', "check-one-door.sh"),
    ("the door's flag undone", DIALOG,
     '#undef KORVANE_NOTE_ONLY', "check-one-door.sh"),
    ("a raw read declared again", "setup/ProgrInstrModel.cpp",
     'int GetProfileInt(const char* section, const char* key, int defaultValue);\n'
     'int PlantedRead() { return GetProfileInt("PROGR INSTR", "Wiring", 0); }', "check-one-door.sh"),
    ("the settings file's path declared again", DIALOG,
     'CString GetProfilePath();', "check-one-door.sh"),
    ("a date from a format", "download/ConvertWcap.cpp",
     'CString PlantedDate(int d, int m, int y) { return FormatC("%02d/%02d/%02d", d, m, y); }',
     "check-stamp-gate.sh"),
    ("a date from joined texts", "download/ConvertWcap.cpp",
     'CString PlantedDate(const CString& d, const CString& m) { return d + "/" + m; }',
     "check-stamp-gate.sh"),
]

failures = []


def plant(text, code):
    """The source with the planted code: its "#" lines before it, the rest after it."""
    lines = code.split("\n")
    head = "".join(l + "\n" for l in lines if l.startswith("#"))
    body = "\n".join(l for l in lines if not l.startswith("#"))
    return head + text + ("\nnamespace {\n" + body + "\n}\n" if body.strip() else "")


def compile_command(source):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    full = os.path.realpath(os.path.join(root, source))
    for e in entries:
        if os.path.realpath(os.path.join(e["directory"], e["file"])) == full:
            args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
            return e["directory"], args
    raise SystemExit(f"no compile command for {source}")


def planted_build(source, code, work):
    directory, args = compile_command(source)
    if os.path.basename(args[0]).startswith("ccache"):
        args = args[1:]
    with open(os.path.join(root, source), encoding="utf-8") as f:
        text = f.read()
    planted = os.path.join(work, os.path.basename(source))
    with open(planted, "w", encoding="utf-8") as f:
        f.write(plant(text, code))
    full = os.path.realpath(os.path.join(root, source))
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a == "-c":
            continue
        if os.path.realpath(os.path.join(directory, a)) == full:
            continue
        out.append(a)
    out += ["-fsyntax-only", "-iquote", os.path.dirname(full), planted]
    r = subprocess.run(out, cwd=directory, capture_output=True, text=True)
    return r.returncode, r.stderr


def run_compile(source, case):
    name, code, refused = case
    with tempfile.TemporaryDirectory() as work:
        rc, err = planted_build(source, code, work)
    if refused and rc == 0:
        return f"{source}: the build took a planted bypass ({name})"
    if not refused and rc != 0:
        return f"{source}: a planted harmless read did not build ({name}):\n{err[-2000:]}"
    return None


def run_check(case, tree):
    name, source, code, script = case
    path = os.path.join(tree, source)
    with open(path, encoding="utf-8") as f:
        original = f.read()
    try:
        with open(path, "w", encoding="utf-8") as f:
            f.write(plant(original, code))
        r = subprocess.run(["bash", os.path.join(tree, "scripts", script), tree], capture_output=True, text=True)
    finally:
        with open(path, "w", encoding="utf-8") as f:
            f.write(original)
    if r.returncode != 1 or source not in r.stdout:
        return f"{script} took a planted bypass in {source} ({name}): rc {r.returncode}\n{r.stdout}{r.stderr}"
    return None


with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
    jobs = [pool.submit(run_compile, DIALOG, c) for c in COMPILE_CASES]
    jobs += [pool.submit(run_compile, CONVERTER, c) for c in CONVERTER_CASES]
    jobs += [pool.submit(run_compile, m, c) for m in MODELS for c in MODEL_CASES]

    with tempfile.TemporaryDirectory() as tree:
        for top in ("platform", "state", "instrument", "variables", "link", "engine", "liveview", "setup",
                    "memory", "download", "app", "scripts"):
            shutil.copytree(os.path.join(root, top), os.path.join(tree, top))
        for script in ("check-one-door.sh", "check-stamp-gate.sh"):
            r = subprocess.run(["bash", os.path.join(tree, "scripts", script), tree], capture_output=True, text=True)
            if r.returncode != 0:
                failures.append(f"{script} refuses the clean tree:\n{r.stdout}{r.stderr}")
        # One planted file at a time: the cases share the copy.
        for case in CHECK_CASES:
            msg = run_check(case, tree)
            if msg:
                failures.append(msg)
    for j in jobs:
        msg = j.result()
        if msg:
            failures.append(msg)

# The flag covers every source of the program but the settings module's
# platform files, the note and the named readers.
with open(os.path.join(root, READERS), encoding="utf-8") as f:
    readers = {l.split("|")[0].strip() for l in f if "|" in l and not l.lstrip().startswith("#")}
with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
    entries = json.load(f)
seen = set()
for e in entries:
    source = os.path.relpath(os.path.realpath(os.path.join(e["directory"], e["file"])), os.path.realpath(root))
    top = source.split(os.sep)[0]
    if top not in ("platform", "state", "instrument", "variables", "link", "engine", "liveview", "setup",
                   "memory", "download", "app") or os.path.dirname(source) == "platform":
        continue
    seen.add(source)
    flagged = "KORVANE_NOTE_ONLY" in (e.get("command") or " ".join(e.get("arguments", [])))
    if flagged != (source not in readers | UNFLAGGED):
        failures.append(f"{source} is built {'with' if flagged else 'without'} the door's flag")
for source in sorted(readers - seen):
    failures.append(f"{READERS} names {source}, which the build does not compile")

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
