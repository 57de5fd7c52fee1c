/*
 * Keeps a note of which instrument serial number owns each register and each settings key, and
 * filters reads of the settings file through it. The free functions fetch the note from the main
 * frame and the serial from g_pInstrument, then pass both to CReportedValues. Writers store the
 * value first and note the key after; readers ask the note first and fall back to the caller's
 * default when the key belongs to another instrument or to none.
 */
#include "state/ReportedValues.h"

#include <cctype>
#include <iterator>

#include "platform/Profile.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"

namespace {

// Builds the map key in lower case, so lookups ignore case: "Setup" and "Rate" give "setup", a
// line break, "rate". The separator keeps "ab"+"c" apart from "a"+"bc". The cast to unsigned char
// is needed because tolower is undefined for negative char values.
std::string KeyName(const CString& section, const CString& key)
{
    std::string name = section.str();
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    name += '\n';
    for (char c : key.str())
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

CReportedValues* Note()
{
    CMainFrameState* frame = GetMainFrame();
    return frame ? &frame->m_reportedValues : nullptr;
}

// Without an instrument the serial is empty, which turns the Note calls below into no-ops.
CString Serial() { return g_pInstrument ? g_pInstrument->m_strSerialNumber : CString(); }
BOOL Connected() { return g_pInstrument && g_pInstrument->m_bConnected ? TRUE : FALSE; }

} // namespace

void CReportedValues::NoteRegister(const CString& serial, int reg)
{
    if (serial.IsEmpty())
        return;
    // A register has one owner at a time: a second instrument noting it takes it over from the
    // first.
    m_registerOwner[reg] = serial.str();
}

void CReportedValues::NoteKey(const CString& serial, const CString& section, const CString& key)
{
    if (serial.IsEmpty())
        return;
    // Register -1 ties the key to no setup item, so ForgetSetup leaves it alone. This also
    // replaces an earlier tie to a register.
    m_keyOwner[KeyName(section, key)] = KeyOwner{serial.str(), -1};
}

void CReportedValues::NoteRegisterKey(const CString& serial, int reg, const CString& section, const CString& key)
{
    if (serial.IsEmpty())
        return;
    m_keyOwner[KeyName(section, key)] = KeyOwner{serial.str(), reg};
}

void CReportedValues::ForgetSetup(const CString& serial, const std::function<bool(int)>& keep)
{
    if (serial.IsEmpty())
        return;
    const std::string owner = serial.str();
    // erase returns the next iterator, so the loop must not advance again after removing an entry.
    for (auto it = m_registerOwner.begin(); it != m_registerOwner.end();)
        it = it->second == owner && !keep(it->first) ? m_registerOwner.erase(it) : std::next(it);
    for (auto it = m_keyOwner.begin(); it != m_keyOwner.end();) {
        const KeyOwner& k = it->second;
        // Register 0 counts as a real register here; just negative ones are exempt.
        it = k.serial == owner && k.reg >= 0 && !keep(k.reg) ? m_keyOwner.erase(it) : std::next(it);
    }
}

void CReportedValues::ForgetKey(const CString& serial, const CString& section, const CString& key)
{
    // An empty serial needs no check of its own: no entry is ever stored with one, so it matches
    // nothing.
    const auto it = m_keyOwner.find(KeyName(section, key));
    if (it != m_keyOwner.end() && it->second.serial == serial.str())
        m_keyOwner.erase(it);
}

BOOL CReportedValues::IsOwnRegister(const CString& serial, int reg, BOOL connected) const
{
    // This test comes before the serial check, so offline editing accepts values even with no
    // serial.
    if (!IsTracking(connected))
        return TRUE;
    if (serial.IsEmpty())
        return FALSE;
    const auto owner = m_registerOwner.find(reg);
    return owner != m_registerOwner.end() && owner->second == serial.str();
}

BOOL CReportedValues::IsOwnKey(const CString& serial, const CString& section, const CString& key,
                               BOOL connected) const
{
    if (!IsTracking(connected))
        return TRUE;
    if (serial.IsEmpty())
        return FALSE;
    const auto owner = m_keyOwner.find(KeyName(section, key));
    return owner != m_keyOwner.end() && owner->second.serial == serial.str();
}

void NoteInstrumentRead()
{
    // Nothing in the class resets this flag, so the note goes on deciding after a disconnect.
    if (CReportedValues* note = Note())
        note->NoteRead();
}

void NoteInstrumentRegister(int reg)
{
    if (CReportedValues* note = Note())
        note->NoteRegister(Serial(), reg);
}

void NoteInstrumentKey(const CString& section, const CString& key)
{
    if (CReportedValues* note = Note())
        note->NoteKey(Serial(), section, key);
}

void NoteInstrumentRegisterKey(int reg, const CString& section, const CString& key)
{
    if (CReportedValues* note = Note())
        note->NoteRegisterKey(Serial(), reg, section, key);
}

void ForgetInstrumentSetup(const std::function<bool(int)>& keep)
{
    if (CReportedValues* note = Note())
        note->ForgetSetup(Serial(), keep);
}

void ForgetInstrumentKey(const CString& section, const CString& key)
{
    if (CReportedValues* note = Note())
        note->ForgetKey(Serial(), section, key);
}

BOOL IsInstrumentRegister(int reg)
{
    const CReportedValues* note = Note();
    // With no main frame there is no note to consult, and every register counts as the
    // instrument's.
    return !note || note->IsOwnRegister(Serial(), reg, Connected());
}

BOOL IsInstrumentTracking()
{
    const CReportedValues* note = Note();
    return note && note->IsTracking(Connected());
}

BOOL IsInstrumentKey(const CString& section, const CString& key)
{
    const CReportedValues* note = Note();
    return !note || note->IsOwnKey(Serial(), section, key, Connected());
}

CString GetInstrumentString(const CString& section, const CString& key, const CString& def)
{
    // A key the instrument doesn't own yields def even if the file holds a value for it.
    return IsInstrumentKey(section, key) ? GetProfileString(section, key, def) : def;
}

int GetInstrumentInt(const CString& section, const CString& key, int def)
{
    return IsInstrumentKey(section, key) ? GetProfileInt(section, key, def) : def;
}

BOOL WriteInstrumentString(const CString& section, const CString& key, const CString& value)
{
    const BOOL written = WriteProfileString(section, key, value);
    // A failed write leaves the key's previous owner in place.
    if (written)
        NoteInstrumentKey(section, key);
    return written;
}

BOOL WriteInstrumentInt(const CString& section, const CString& key, int value)
{
    const BOOL written = WriteProfileInt(section, key, value);
    if (written)
        NoteInstrumentKey(section, key);
    return written;
}

CInstrumentBatch::CInstrumentBatch() : m_batch(GetProfilePath()) {}

BOOL CInstrumentBatch::WriteString(const CString& section, const CString& key, const CString& value)
{
    const BOOL written = m_batch.WriteString(section, key, value);
    if (written)
        NoteInstrumentKey(section, key);
    return written;
}

BOOL CInstrumentBatch::WriteInt(const CString& section, const CString& key, int value)
{
    // Goes through WriteString, so the key is noted there; 5 is stored as the text "5".
    return WriteString(section, key, FormatC("%d", value));
}

