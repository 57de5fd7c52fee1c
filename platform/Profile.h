#pragma once
// Settings files with the semantics of the Windows profile functions:
// section and key names compare without regard to case, the first occurrence
// wins, values are trimmed and lose matching quotes, integers read the leading
// number, enumeration keeps file order and a write keeps the rest of the file.
// Every write replaces the file atomically; names and values holding CR, LF or
// NUL are refused (the write returns FALSE and changes nothing).
#include <vector>

#include "platform/CString.h"

// --- The application profile ("kor_vane.ini" in the settings folder) ---

// Selects the application profile by file name (placed in the settings
// folder) or by absolute path.
void SetProfileFileName(const char* nameOrPath);
CString GetProfilePath();

int GetProfileInt(const char* section, const char* key, int defaultValue);
CString GetProfileString(const char* section, const char* key, const char* defaultValue = "");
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
// A relative file name is taken in the settings folder, as Windows takes it
// in the Windows directory.
CString ResolveProfilePath(const char* file);

int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file);
CString GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, const char* file);
// key == nullptr deletes the section; value == nullptr deletes the key.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);
BOOL WritePrivateProfileInt(const char* section, const char* key, int value, const char* file);

// Key names of a section and section names of the file, in file order.
std::vector<CString> GetPrivateProfileKeyNames(const char* section, const char* file);
std::vector<CString> GetPrivateProfileSectionNames(const char* file);

// Writes many keys of one file with one atomic replace (a setup decode writes
// hundreds of keys). Values nullptr delete the key.
class CProfileBatch {
public:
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
