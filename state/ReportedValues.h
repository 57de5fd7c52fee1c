#pragma once
// Which instrument each setup value in the settings file belongs to. The
// file keeps one set of setup sections for every instrument; a value there
// counts as the connected instrument's only when that instrument's own
// latest setup read (or register read), or the user's write to it, stored
// it. The note lives for the program run: values from an earlier run or
// another program belong to no instrument. An instrument without a serial
// number cannot be told from another one: it owns nothing.
#include <functional>
#include <map>
#include <string>

#include "platform/CString.h"
#include "platform/OwnedSections.h"
#include "platform/Profile.h"
#include "platform/Types.h"

class CReportedValues {
public:
    // The instrument with that serial number reported the register, or the
    // user wrote it: the keys it fills are now that instrument's.
    void NoteRegister(const CString& serial, int reg);
    void NoteKey(const CString& serial, const CString& section, const CString& key);
    // A key the setup item of that register stored: it stops counting when
    // a later setup read no longer reports the register.
    void NoteRegisterKey(const CString& serial, int reg, const CString& section, const CString& key);
    // The instrument's whole setup is being read again: its registers, and
    // the keys tied to them, count again only when this read reports them.
    // Registers for which keep() holds are brought by other reads and stay.
    void ForgetSetup(const CString& serial, const std::function<bool(int)>& keep);
    // A key stops being the instrument's (its register is no longer reported).
    void ForgetKey(const CString& serial, const CString& section, const CString& key);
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
    struct KeyOwner {
        std::string serial;
        int reg = -1; // the setup register that stored it, -1 for none
    };
    std::map<int, std::string> m_registerOwner;
    std::map<std::string, KeyOwner> m_keyOwner;
    BOOL m_bRead = FALSE;
};

// The same questions for the instrument now in g_pInstrument, on the main
// frame's note.
void NoteInstrumentRead();
void NoteInstrumentRegister(int reg);
void NoteInstrumentKey(const CString& section, const CString& key);
void NoteInstrumentRegisterKey(int reg, const CString& section, const CString& key);
// The connected instrument's whole setup is being read: it replaces what
// the note held for it (but for the registers keep() names).
void ForgetInstrumentSetup(const std::function<bool(int)>& keep);
void ForgetInstrumentKey(const CString& section, const CString& key);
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

// Many of the instrument's keys written with one replacement of the settings
// file (a user's edit of a whole time-band period, say): each key written
// is the instrument's from then on.
class CInstrumentBatch {
public:
    CInstrumentBatch();
    BOOL WriteString(const CString& section, const CString& key, const CString& value);
    BOOL WriteInt(const CString& section, const CString& key, int value);
    BOOL Commit() { return m_batch.Commit(); }

private:
    CProfileBatch m_batch;
};

