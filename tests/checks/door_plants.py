#!/usr/bin/env python3
"""Plants reads that bypass the note of reported values (and date texts that
bypass the stamp gate) in temporary copies of sources, and shows the build or
the source checks refusing each. A clean copy and a harmless read must pass,
so that a refusal means the door, not a broken setup.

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

# name, planted code, whether the build must refuse it
COMPILE_CASES = [
    ("harmless read", 'int Planted() { return GetProfileInt("General", "Left", 0); }', False),
    ("harmless runtime name", 'int Planted(const CString& s) { return GetProfileInt(ProgramSection::Named(s), "k", 0); }',
     False),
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
]
CONVERTER_CASES = [COMPILE_CASES[0], COMPILE_CASES[2], COMPILE_CASES[4]]

# file to plant in, planted code, check script that must refuse it
CHECK_CASES = [
    ("raw read", "engine/DispatchAck.cpp",
     'int PlantedRead() { return GetProfileInt("Holiday", "Enable", 0); }', "check-one-door.sh"),
    ("trailing blank", "engine/DispatchAck.cpp",
     'int PlantedRead() { return GetProfileInt("RAM SETUP ", "Samples", 0); }', "check-one-door.sh"),
    ("through the allowlisted wrapper", "engine/DispatchAck.cpp",
     'int PlantedRead() { return ReadIndex("PROGR INSTR", "Address", 0, 3); }', "check-one-door.sh"),
    ("through a new wrapper", "setup/timebands/TimeBands.cpp",
     'int Via(const char* s) { return GetProfileInt(s, "Enable", 0); }\n'
     'int PlantedRead() { return Via("Holiday"); }', "check-one-door.sh"),
    ("an allowlisted file with another key", "link/SerialFollowUp.cpp",
     'int PlantedRead() { return GetProfileInt("PROGR INSTR", "Wiring", 0); }', "check-one-door.sh"),
    ("a section the check cannot name", "link/SerialFollowUp.cpp",
     'int PlantedRead(const CString& s) { return GetProfileInt(s + "1", "Hour 1", 0); }', "check-one-door.sh"),
    ("key names", "engine/DispatchAck.cpp",
     'size_t PlantedRead() { return GetPrivateProfileKeyNames("Period 3", GetProfilePath()).size(); }',
     "check-one-door.sh"),
    ("section names", "engine/DispatchAck.cpp",
     'size_t PlantedRead() { return GetPrivateProfileSectionNames(GetProfilePath()).size(); }',
     "check-one-door.sh"),
    ("taken by address", "engine/DispatchAck.cpp",
     'auto PlantedRead = &GetProfileString;', "check-one-door.sh"),
    ("the in-memory settings file", "engine/DispatchAck.cpp",
     'korvane::ini::IniDocument PlantedDoc;', "check-one-door.sh"),
    ("the settings file opened as a file", "engine/DispatchAck.cpp",
     'bool PlantedOpen() { return std::fopen(GetProfilePath().c_str(), "r") != nullptr; }', "check-one-door.sh"),
    ("a date from a format", "download/ConvertWcap.cpp",
     'CString PlantedDate(int d, int m, int y) { return FormatC("%02d/%02d/%02d", d, m, y); }',
     "check-stamp-gate.sh"),
    ("a date from joined texts", "download/ConvertWcap.cpp",
     'CString PlantedDate(const CString& d, const CString& m) { return d + "/" + m; }',
     "check-stamp-gate.sh"),
]

failures = []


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
        f.write(text + "\nnamespace {\n" + code + "\n}\n" if not code.startswith("#") else code + "\n" + text)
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
            f.write(original + "\nnamespace {\n" + code + "\n}\n")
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

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
