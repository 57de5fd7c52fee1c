#pragma once
// Which instrument each setup value in the settings file belongs to. The
// file keeps one set of setup sections for every instrument; a value there
// counts as the connected instrument's only when that instrument's own
// latest setup read (or register read), or the user's write to it, stored
// it. The note lives for the program run: values from an earlier run or
// another program belong to no instrument.
#include <map>
#include <string>

#include "platform/CString.h"
#include "platform/Types.h"

class CReportedValues {
public:
    // The instrument with that serial number reported the register, or the
    // user wrote it: the keys it fills are now that instrument's.
    void NoteRegister(const CString& serial, int reg);
    void NoteKey(const CString& serial, const CString& section, const CString& key);
    // An instrument's setup (or a register of it) was read: from now on the
    // note decides.
    void NoteRead() { m_bRead = TRUE; }
    // Whether the connected instrument's own read (or write) set it. While
    // nothing was read and no instrument is connected (the form edited
    // without an instrument), every stored value counts.
    BOOL IsOwnRegister(const CString& serial, int reg, BOOL connected) const;
    BOOL IsOwnKey(const CString& serial, const CString& section, const CString& key, BOOL connected) const;
    BOOL IsTracking(BOOL connected) const { return connected || m_bRead; }

private:
    std::map<int, std::string> m_registerOwner;
    std::map<std::string, std::string> m_keyOwner;
    BOOL m_bRead = FALSE;
};

// The same questions for the instrument now in g_pInstrument, on the main
// frame's note.
void NoteInstrumentRead();
void NoteInstrumentRegister(int reg);
void NoteInstrumentKey(const CString& section, const CString& key);
BOOL IsInstrumentRegister(int reg);
// Whether the note decides (an instrument is connected or was read).
BOOL IsInstrumentTracking();
BOOL IsInstrumentKey(const CString& section, const CString& key);
// The stored value when it is the instrument's, else the default.
CString GetInstrumentString(const CString& section, const CString& key, const CString& def);
int GetInstrumentInt(const CString& section, const CString& key, int def);
// A value the user gives the instrument: stored, and the instrument's from now on.
BOOL WriteInstrumentString(const CString& section, const CString& key, const CString& value);
BOOL WriteInstrumentInt(const CString& section, const CString& key, int value);
