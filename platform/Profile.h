#pragma once
// Settings files with the semantics of the Windows profile functions:
// section and key names compare without regard to case, the first occurrence
// wins, values are trimmed and lose matching quotes, integers read the leading
// number, enumeration keeps file order and a write keeps the rest of the file.
// Every write replaces the file atomically; names and values holding CR, LF or
// NUL are refused (the write returns FALSE and changes nothing).
#include <vector>

#include "platform/CString.h"
#include "platform/OwnedSections.h"

// --- The application profile ("kor_vane.ini" in the settings folder) ---
// This module owns the settings file: code built behind the door
// (KORVANE_NOTE_ONLY) can neither get its path nor read it past the rules
// below; it reads an instrument's values through the note of reported values.

// Selects the application profile by file name (placed in the settings
// folder) or by absolute path.
void SetProfileFileName(const char* nameOrPath);
#if !defined(KORVANE_NOTE_ONLY)
CString GetProfilePath();
#endif

// A section name for the program's own reads. A literal is checked when the
// program is built: naming an instrument's section does not compile. Named()
// takes a name made at run time; in the settings file an instrument's
// section then reads as absent, while any other file (a template) is read
// by the name as given, whatever it begins with.
class ProgramSection {
public:
    consteval ProgramSection(const char* name) : m_name(name), m_owned(false)
    {
        if (!name || IsOwnedSection(name))
            ReadInstrumentSectionsThroughTheNote();
    }
    static ProgramSection Named(const char* name) { return ProgramSection(name, IsOwnedSection(name)); }
    const char* Name() const { return m_name; }
    // One of the sections an instrument's read fills.
    bool IsOwned() const { return m_owned; }

private:
    ProgramSection(const char* name, bool owned) : m_name(name), m_owned(owned) {}
    // Not constexpr: reached only by a refused literal, it stops the build.
    static void ReadInstrumentSectionsThroughTheNote();
    const char* m_name;
    bool m_owned;
};

#if !defined(KORVANE_NOTE_ONLY)
// Reads of any section. Code built behind the door has only the
// ProgramSection forms below.
int GetProfileInt(const char* section, const char* key, int defaultValue);
CString GetProfileString(const char* section, const char* key, const char* defaultValue = "");
#endif
// An instrument's section or key (platform/OwnedSections.h) reads as absent.
int GetProfileInt(ProgramSection section, const char* key, int defaultValue);
CString GetProfileString(ProgramSection section, const char* key, const char* defaultValue = "");
std::vector<CString> GetProfileKeyNames(ProgramSection section);
BOOL WriteProfileString(const char* section, const char* key, const char* value);
BOOL WriteProfileInt(const char* section, const char* key, int value);
// A number that changes whenever the application profile's content changes
// (or another profile is selected): lets callers keep what they derive from
// the settings until then.
unsigned long GetProfileGeneration();

// While one lives on a thread, reads there compare a settings file with the
// disk once and take what that look found for a few milliseconds: the link's
// timer tick reads several keys per answer, and one look a tick is enough.
// Writes always look at the disk. Scopes may nest.
class CProfileSnapshot {
public:
    CProfileSnapshot();
    ~CProfileSnapshot();
    CProfileSnapshot(const CProfileSnapshot&) = delete;
    CProfileSnapshot& operator=(const CProfileSnapshot&) = delete;

private:
    unsigned long m_outer;
};

// --- Private profiles on named files ---
#if !defined(KORVANE_NOTE_ONLY)
// A relative file name is taken in the settings folder, as Windows takes it
// in the Windows directory.
CString ResolveProfilePath(const char* file);
int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file);
CString GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, const char* file);
// Key names of a section and section names of the file, in file order.
std::vector<CString> GetPrivateProfileKeyNames(const char* section, const char* file);
std::vector<CString> GetPrivateProfileSectionNames(const char* file);
#endif
// A file is read by its own section names. Only when it is the settings
// file (by any path that leads to it) do the settings file's rules hold:
// an instrument's section or key reads as absent.
int GetPrivateProfileInt(ProgramSection section, const char* key, int defaultValue, const char* file);
CString GetPrivateProfileString(ProgramSection section, const char* key, const char* defaultValue, const char* file);
std::vector<CString> GetPrivateProfileKeyNames(ProgramSection section, const char* file);
// key == nullptr deletes the section; value == nullptr deletes the key.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);
BOOL WritePrivateProfileInt(const char* section, const char* key, int value, const char* file);

// Writes many keys of one file with one atomic replace (a setup decode writes
// hundreds of keys). Values nullptr delete the key.
class CProfileBatch {
public:
    // The settings file.
    CProfileBatch();
    explicit CProfileBatch(const char* file);
    ~CProfileBatch(); // commits
    CProfileBatch(const CProfileBatch&) = delete;
    CProfileBatch& operator=(const CProfileBatch&) = delete;
    BOOL WriteString(const char* section, const char* key, const char* value);
    BOOL WriteInt(const char* section, const char* key, int value);
    BOOL Commit();

private:
    struct Impl;
    Impl* m_p;
};
