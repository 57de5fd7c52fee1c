// Registers the instrument never reported. A field whose register was not in
// the setup the instrument sent shows no value of this instrument (empty, or
// a list's own choice); such a register is written only once the user
// changed what the form showed.
#include <cctype>
#include <string>
#include <vector>

#include "engine/SetupDecoder.h"

#include "instrument/Release.h"
#include "link/LinkGlobals.h"
#include "platform/Profile.h"
#include "setup/ProgrInstrModel.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "state/ReportedValues.h"
#include "platform/HexDigit.h"

namespace {

// A value the instrument's setup read left in the settings file: stored and
// not empty.
bool Stored(const char* section, const char* key)
{
    const CString none = "\x01";
    const CString value = GetInstrumentString(section, key, none);
    return value != none && !value.IsEmpty();
}

// A digit text, hexadecimal for the address, with an optional fraction;
// its value without leading zeros, trailing fraction zeros and case.
std::string Normalised(const CString& text)
{
    std::string s = text.str();
    while (!s.empty() && s.front() == ' ')
        s.erase(s.begin());
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (s.empty())
        return s;
    const size_t point = s.find('.');
    std::string whole = s.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : s.substr(point + 1);
    auto digits = [](const std::string& part) {
        for (char c : part)
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return false;
        return true;
    };
    if (!digits(whole) || !digits(fraction) || fraction.find('.') != std::string::npos)
        return s;
    while (whole.size() > 1 && whole.front() == '0')
        whole.erase(whole.begin());
    if (whole.empty())
        whole = "0";
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    return fraction.empty() ? whole : whole + "." + fraction;
}

// The register a command writes: its text is one "Wrr=..." item.
int WriteRegister(int command)
{
    CMainFrameState* frame = GetMainFrame();
    if (!frame || command < 0 || command >= COMMAND_COUNT)
        return -1;
    const CString& text = frame->m_astrCommandText[command];
    if (text.GetLength() < 4 || text[0] != 'W' || text[3] != '=')
        return -1;
    // Command texts spell registers in upper case; "Wa0=" is no write.
    auto digit = [](char c) { return c >= 'a' ? -1 : HexDigitValue(c); };
    const int hi = digit(text[1]), lo = digit(text[2]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// The instrument clock (date and time, the older and the newer register).
bool IsClockCommand(int command)
{
    const int reg = WriteRegister(command);
    return reg == 0x85 || reg == 0x89;
}

// The setup write commands; whether a read can report their register is the
// decoder's own table's answer (IsDecodedSetupRegister).
std::vector<int> SetupCommands()
{
    std::vector<int> commands;
    for (int command = 0; command < COMMAND_COUNT; ++command) {
        const int reg = WriteRegister(command);
        if (reg >= 0 && !IsClockCommand(command))
            commands.push_back(command);
    }
    return commands;
}

} // namespace

BOOL SameSetupValue(const CString& a, const CString& b) { return Normalised(a) == Normalised(b); }

BOOL CProgrInstrModel::IsRegisterReported(int command) const
{
    // The clock goes out when the user set it, whatever the read brought.
    if (IsClockCommand(command))
        return TRUE;
    const int reg = command == 1 && IsTwoPortModel() && m_bCom2Selected ? 0x81 : WriteRegister(command);
    if (reg < 0)
        return TRUE;
    // A register no setup read decodes is never reported: the form can only
    // show a default for it.
    if (IsInstrumentTracking())
        return IsDecodedSetupRegister(reg) && IsInstrumentRegister(reg);
    // Edited without an instrument: what the file holds counts, in the keys
    // the decoder stores for that register. A register kept in the
    // instrument record leaves nothing in the file to go by.
    const std::vector<SetupKey> keys = DecodedSetupKeys(reg);
    if (keys.empty())
        return TRUE;
    for (const SetupKey& key : keys)
        if (Stored(key.section, key.key))
            return TRUE;
    return FALSE;
}

CString CProgrInstrModel::RegisterSignature(int command)
{
    auto n = [](int v) { return FormatC("%d|", v); };
    auto t = [](const CString& v) { return v + "|"; };
    switch (command) {
    case 1:
        return n(m_nBaudSel) + n(m_nParitySel) + n(m_bUseAsciiModbus) + n(m_bCom2Selected);
    case 2:
        return n(m_nPowerDigits);
    case 3:
        return t(m_strLogic);
    case 7: {
        CString s = t(m_strCtRatio) + n(m_nCurrInMode) + t(m_strRange) + n(m_nOutput);
        for (const CString& k : m_astrKI)
            s += t(k);
        return s;
    }
    case 8:
        return t(m_strVtRatio) + t(m_strKU) + n(m_nVoltInMode) + t(m_strPrimaryInt) + t(m_strPrimaryFrac) +
               t(m_strSecondary) + n(m_nMultPrim);
    case 9:
        return t(m_strIntegrationTime) + t(m_strIntegrationTimeAlt) + t(m_strIntegrationTimeHvl);
    case 10:
        return t(m_strLightOnTime);
    case 34:
        return t(m_strSolarHour);
    case 71:
        return t(m_strSyncLeft) + t(m_strSyncRight) + n(m_nSyncMode);
    case 72:
        return n(m_nEnCounterMode);
    case 73:
        return n(m_nWiringModeIndex) + t(m_strClampFs) + t(m_strVl1RmsInt) + t(m_strVl1RmsFrac) + t(m_strPf1Int) +
               t(m_strPf1Frac) + n(m_nMultiplicVl1) + n(m_nMultiplicPf1);
    case 74:
        return n(m_nClampsMode);
    case 75:
        return t(m_strClampsRatio);
    case 85:
        return n(m_nLanguage);
    case 86:
        return t(m_strCurrentFullScale);
    case 93:
        return n(m_bMonodirectional);
    case 94:
        return n(m_nCounters);
    case 101:
        return t(m_strKtaUnit) + t(m_strKtaDecimal);
    case 102:
        return t(m_strKtvUnit) + t(m_strKtvDecimal);
    case 105:
        return n(m_bClampsCheck);
    case 150:
        return n(m_nWindow);
    case 231:
        return n(GetComboSelection(1295));
    case 232:
        return n(GetComboSelection(1207));
    case 233:
        return n(GetComboSelection(1206));
    case 234:
        return n(GetComboSelection(1089)) + n(GetComboSelection(1090));
    default:
        return CString();
    }
}

void CProgrInstrModel::NoteShownValues()
{
    m_shownSignatures.clear();
    for (int command : SetupCommands())
        m_shownSignatures[command] = RegisterSignature(command);
}

void CProgrInstrModel::NoteLeftOutWrites()
{
    m_leftOut.clear();
    m_untouched.clear();
    for (int command : SetupCommands()) {
        const auto shown = m_shownSignatures.find(command);
        const bool untouched = shown != m_shownSignatures.end() && shown->second == RegisterSignature(command);
        if (untouched)
            m_untouched.insert(command);
        if (IsRegisterReported(command))
            continue;
        if (shown == m_shownSignatures.end() || untouched)
            m_leftOut.insert(command);
    }
}

void CProgrInstrModel::NoteEmptyWrites()
{
    m_emptyWrites.clear();
    CMainFrameState* frame = GetMainFrame();
    for (int command = 0; command < COMMAND_COUNT; ++command) {
        const CString& text = frame->m_astrCommandText[command];
        if (!text.IsEmpty() && text[text.GetLength() - 1] == '=')
            m_emptyWrites.insert(command);
    }
}

BOOL CProgrInstrModel::IsUntouched(int command) const { return m_untouched.count(command) ? TRUE : FALSE; }

BOOL CProgrInstrModel::IsUnreportedAndUntouched(int command) const { return m_leftOut.count(command) ? TRUE : FALSE; }

BOOL CProgrInstrModel::IsWriteLeftOut(int command) const
{
    return m_leftOut.count(command) || m_emptyWrites.count(command) ? TRUE : FALSE;
}

void CProgrInstrModel::NoteSentRegisters(const std::vector<int>& commands) const
{
    for (int command : commands) {
        const int reg = command == 1 && IsTwoPortModel() && m_bCom2Selected ? 0x81 : WriteRegister(command);
        if (reg >= 0)
            NoteInstrumentRegister(reg);
    }
}
