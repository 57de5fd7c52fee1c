// Handlers of the general registers: outputs and wiring of the small meters,
// serial ports, power digits, phase map, address, clock, display light,
// synchronisation, the input and transformer registers and the wiring mode.
#include "state/MainFrameState.h"
#include "engine/SetupDecoder.h"
#include "engine/SetupFields.h"
#include "instrument/Identity.h"
#include "state/Instrument.h"
#include "instrument/Release.h"
#include "instrument/SharedText.h"
#include "platform/LangStrings.h"

namespace {

// Decodes the registers for ports, address, clock, synchronisation, input ratios and wiring into
// settings keys and instrument members. The decoder's Run calls a handler with the item's value;
// the handler cuts out fields by separator or position and stores them through WriteString and
// WriteInt, often under keys that depend on the model. Most numbers that cannot be read leave
// their key as it was, while baud rates and list positions fall back to a default index. Handlers
// that refresh controls or views flush the batch first.
const char* const kProgr = "PROGR INSTR";

// The settings and the frame hold the index, not the rate, so the order is part of the stored
// format: 9600 is index 5, the default.
constexpr int kBaudRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr int kDefaultBaudIndex = 5;

// Always yields a usable index: "19200" gives 6, while an unlisted rate such as 14400, or no
// number at all, gives 5.
int BaudIndex(const CString& field)
{
    std::optional<int> rate = ReadLeadingDecimal(field);
    for (int i = 0; rate && i < static_cast<int>(std::size(kBaudRates)); ++i)
        if (kBaudRates[i] == *rate)
            return i;
    return kDefaultBaudIndex;
}

// -1 for a letter that names no parity.
int ParityIndex(char letter)
{
    // Capitals only; 'e' is as unknown as any other letter.
    switch (letter) {
    case 'N': return 0;
    case 'E': return 1;
    case 'O': return 2;
    default: return -1;
    }
}

// Position (from 0) of the number among the entries of a ",a,b,c" list; the
// search ends at the first empty entry; 0 when no entry matches.
int ListPosition(const CString& list, std::optional<int> number)
{
    // In ",700,3000" the number 3000 gives 1 and 700 gives 0, so a match on the first entry looks
    // the same as no match.
    for (int n = 1;; ++n) {
        CString entry = ExtractListItem(list, n, ',');
        if (entry.IsEmpty())
            return 0;
        // The test of number is needed: two empty optionals compare equal, so without it an
        // unreadable number would match the first entry that has no number.
        if (number && ReadLeadingDecimal(entry) == number)
            return n - 1;
    }
}

// Scale letter of a primary or nominal value: blank 0, k 1, M 2.
std::optional<int> MultiplierIndex(char c)
{
    // Case matters: 'K' and 'm' name no scale, and the callers then leave the stored multiplier
    // alone.
    switch (c) {
    case ' ': return 0;
    case 'k': return 1;
    case 'M': return 2;
    default: return std::nullopt;
    }
}

} // namespace

// Does nothing unless the programming dialog exists. The flush comes first so that the pending
// keys are in the settings before control leaves the decoder.
void CSetupDecoder::CallEnableModeControls()
{
    if (m_frame.m_pProgrInstrDlg) {
        Flush();
        m_frame.EnableProgrammingModeControls();
    }
}

// Takes exactly four characters: outputs, wiring, one that is not used, and counter. "2101" means
// outputs '2', wiring '1' and counter '1'.
void CSetupDecoder::OnOutputsAndWiring(CString& value, int)
{
    if (!m_inst.IsSmallFam() || value.GetLength() != 4)
        return;
    char outputs = value[0], wiring = value[1], counter = value[3];
    // Only the I/O list and the pending codes depend on this state; the wiring part below runs
    // either way.
    if (m_frame.m_bPendingActive && !m_inst.m_bConnected) {
        // The CString around the first literal is needed, as a bare literal plus a char would be
        // pointer arithmetic. Outputs '2' and counter '1' give "00,02,00,00,00,01".
        BuildIoListFromCode(CString("00,0") + outputs + ",00,00,00,0" + counter);
        WriteString("VELMORO", "Outputs", m_inst.m_ioModules.BuildSummary());
        // The registers of digital outputs 3, 2 and 1 ("RA4", "RB0", "RA0").
        if (outputs == '3')
            m_frame.AddPendingCode(122);
        // The tests add up: '3' queues 122, 120 and 118, '2' queues 120 and 118, '1' only 118.
        if (outputs == '3' || outputs == '2')
            m_frame.AddPendingCode(120);
        if (outputs == '3' || outputs == '2' || outputs == '1')
            m_frame.AddPendingCode(118);
        if (counter == '1')
            m_frame.AddPendingCode(126); // energy counter 1, "RC0"
    }
    // The instrument member and the stored key number the wirings differently: wiring '1' is 7 in
    // the member and 1 in the key. Without it the key is 0 and the member 0 or 6 by family; a
    // small meter of neither family gets 0 for both.
    int member = 0, key = 0;
    bool second = wiring == '1';
    if (m_inst.IsKdx50() || m_inst.IsHvl500()) {
        member = second ? 7 : 0;
        key = second ? 1 : 0;
    } else if (m_inst.IsKdx40() || m_inst.IsHvl400()) {
        member = second ? 7 : 6;
        key = second ? 1 : 0;
    }
    m_inst.m_nWiringMode = member;
    WriteInt(kProgr, "WiringMode", key);
    Flush();
    if (m_frame.m_pCommandPanel)
        m_frame.UpdateCommandPanelButtons();
    m_inst.SelectCaptionTables();
}

void CSetupDecoder::OnSerialPort(CString& value, int port)
{
    bool second = port == 2;
    // Stored before the parity is looked at, so an item with an unknown parity letter still
    // updates the baud rate.
    int baud = BaudIndex(SetupField(value, 1));
    WriteInt(kProgr, second ? "Baud_COM2" : "Baud", baud);
    // The port the program itself talks through follows the instrument.
    bool followed = second ? m_inst.m_bHasCom2 == 1 : m_inst.m_bHasCom2 == 0;
    if (followed)
        m_frame.m_nBaudIndex = baud;
    // A letter that names no parity leaves the parity alone: an undefined
    // index would reach the local port through the port-change follow-up.
    int parity = ParityIndex(SetupField(value, 2)[0]);
    if (parity < 0)
        return;
    WriteInt(kProgr, second ? "Parity_COM2" : "Parity", parity);
    if (followed)
        m_frame.m_nParity = parity;
}

void CSetupDecoder::OnPowerDigits(CString& value, int)
{
    // The key counts from four digits: 4 is stored as 0 and 6 as 2.
    if (std::optional<int> digits = ReadLeadingDecimal(value))
        WriteInt(kProgr, "Power Digits", *digits - 4);
}

void CSetupDecoder::OnPhaseMap(CString& value, int)
{
    // Checked before anything is assigned, so a short text changes neither the map nor its mode.
    if (!m_inst.IsHvl2400() || value.GetLength() < 14)
        return;
    m_inst.m_strPhaseMap = SetupField(value, 1).Left(12);
    if (std::optional<int> mode = ReadLeadingDecimal(SetupField(value, 2)))
        m_inst.m_nPhaseMapMode = *mode;
    // Only a request: Run rescales once after the last item, however many handlers ask for it.
    m_bRescale = TRUE;
    CallEnableModeControls();
}

void CSetupDecoder::OnLogicAddress(CString& value, int)
{
    // Written first: if the write is refused, the throw skips the next line and the member keeps
    // its old address along with the setting.
    WriteString("COM", "Logic", value);
    m_inst.m_strLogicAddress = value;
}

// The date is split at "/" with the year first and the time at ":", and the parts are stored as
// text: 24/03/05 gives year 24, month 03, day 05.
void CSetupDecoder::OnClock(CString& value, int)
{
    CString date = SetupField(value, 1), time = SetupField(value, 2);
    WriteString(kProgr, "Year", SetupField(date, 1, '/'));
    WriteString(kProgr, "Month", SetupField(date, 2, '/'));
    WriteString(kProgr, "Day", SetupField(date, 3, '/'));
    WriteString(kProgr, "Hour", SetupField(time, 1, ':'));
    WriteString(kProgr, "Minutes", SetupField(time, 2, ':'));
    WriteString(kProgr, "Seconds", SetupField(time, 3, ':'));
    // The KDX 8400 number is stored as it comes; for the other models it is shifted to count from
    // 0, so 1 becomes 0.
    if (std::optional<int> weekday = ReadLeadingDecimal(SetupField(value, 3)))
        WriteInt(kProgr, "Week Day", m_inst.IsKdx8400() ? *weekday : *weekday - 1);
}

void CSetupDecoder::OnLightOnTime(CString& value, int)
{
    WriteString(kProgr, "Light On Time", value);
}

void CSetupDecoder::OnSynchronisation(CString& value, int)
{
    if (std::optional<int> mode = ReadLeadingDecimal(SetupField(value, 1)))
        WriteInt(kProgr, "SyncMode", *mode);
    CString f = SetupField(value, 2);
    // The value may come with or without its decimal point, which decides where the right part
    // begins.
    bool point = f.Find('.') >= 0;
    CString left, right;
    if (m_inst.IsKdx526Fam() && IsReleaseAtLeast(2.00f, m_inst.m_strRelease)) {
        // Three characters and the one right after them: "4001" gives "400" and "1".
        left = f.Mid(0, 3);
        right = f.Mid(3, 1);
    } else if (m_inst.HasReleaseSuffixMFWH() && AtofC(f) > 100.0) {
        // Both "400.05" and "40005" give "400" and "05".
        left = f.Mid(0, 3);
        right = point ? f.Mid(4, 2) : f.Mid(3, 2);
    } else {
        // Two digits on the left: "50.02" and "5002" both give "50" and "02".
        left = f.Mid(0, 2);
        right = point ? f.Mid(3, 2) : f.Mid(2, 2);
    }
    WriteString(kProgr, "SyncLeft", left);
    WriteString(kProgr, "SyncRight", right);
}

// --- inputs and transformers ---

namespace {

// Models whose 0x90 and 0x92 values start with a mode number and go on in parts split at ":". Both
// input handlers ask here, so they agree on the layout; the remaining models send one plain ratio,
// apart from the HVL 2400, which is handled before.
bool InKdx9200Or7110Group(CInstrument& inst)
{
    return inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300() || inst.IsKdx7110() || inst.IsKdx7300OrKdx7140S();
}

} // namespace

void CSetupDecoder::OnCurrentInput(CString& value, int)
{
    if (m_inst.IsHvl2400()) {
        // Tested ahead of the first write, so a short text does not store just some of the twelve
        // constants.
        if (value.GetLength() < 59)
            return;
        for (int k = 1; k <= 12; ++k)
            WriteString(kProgr, FormatC("K-I%d", k), SetupField(value, k));
        CallEnableModeControls();
        return;
    }
    if (!InKdx9200Or7110Group(m_inst)) {
        WriteString(kProgr, "CT Ratio", value);
        return;
    }
    if (std::optional<int> mode = ReadLeadingDecimal(value.Left(2)))
        WriteInt(kProgr, "CurrInMode", *mode);
    CString part2 = ExtractListItem(value, 2, ':');
    CString part3 = ExtractListItem(value, 3, ':');
    CString part4 = ExtractListItem(value, 4, ':');
    // Each part is cut by position: the range is the four characters from index 3, the output the
    // last two. "abc0500/05" gives "0500" and 5.
    WriteString(kProgr, "Range_Volt", part2.Mid(3, 4));
    // What is stored is the place of the number in the language list, so the order of that list
    // gives the key its meaning; a number not in it is stored as 0.
    WriteInt(kProgr, "OutputV", ListPosition(LoadLangString(60208), ReadLeadingDecimal(part2.Right(2))));
    WriteString(kProgr, "Range_Amp", part3.Mid(3, 4));
    WriteInt(kProgr, "OutputA", ListPosition(LoadLangString(60209), ReadLeadingDecimal(part3.Right(2))));
    // These models choose from a fixed list of two ranges, where 3000 is stored as 1 and 700 as 0.
    // The others take the list from the language texts, so the same index can mean another range.
    bool builtInProbes =
        m_inst.HasMemoryLetterFOrRD() && (m_inst.IsKdx9201OrKdx9200Rel500() || m_inst.IsKdx9300());
    CString probes = builtInProbes ? CString(",700,3000") : LoadLangString(55);
    WriteInt(kProgr, "RangeA_Flex", ListPosition(probes, ReadLeadingDecimal(part4.Mid(3, 4))));
}

void CSetupDecoder::OnCurrentConstantUnit(CString& value, int)
{
    if (!m_inst.HasKtUnitOption())
        return;
    // "2/3" stores 2 as the unit and 3 as the decimals.
    WriteString(kProgr, "KTA_Unit", SetupField(value, 1, '/'));
    WriteString(kProgr, "KTA_Decimal", SetupField(value, 2, '/'));
}

void CSetupDecoder::OnVoltageInput(CString& value, int)
{
    if (m_inst.IsHvl2400()) {
        WriteString(kProgr, "K-U", value);
        return;
    }
    if (!InKdx9200Or7110Group(m_inst)) {
        WriteString(kProgr, "VT Ratio", value);
        return;
    }
    if (std::optional<int> mode = ReadLeadingDecimal(value.Left(2)))
        WriteInt(kProgr, "VoltInMode", *mode);
    // Cut by position: in "abc020.00k/100" the primary is "020" and "00", the letter at index 9 is
    // its scale and the last three characters are the secondary.
    CString part2 = ExtractListItem(value, 2, ':');
    WriteString(kProgr, "Primary Int", part2.Mid(3, 3));
    WriteString(kProgr, "Primary Frac", part2.Mid(7, 2));
    WriteString(kProgr, "Secondary", part2.Right(3));
    // Guards index 9; a shorter part has no scale letter and keeps the stored multiplier.
    if (part2.GetLength() >= 10)
        if (std::optional<int> mult = MultiplierIndex(part2[9]))
            WriteInt(kProgr, "MultPrim", *mult);
}

void CSetupDecoder::OnWindowOrVoltageUnit(CString& value, int)
{
    // The window option is asked first, so a model with both options has its value read as a
    // window.
    if (m_inst.HasWinOption()) {
        WriteString(kProgr, "Window", SetupField(value, 1));
    } else if (m_inst.HasKtUnitOption()) {
        WriteString(kProgr, "KTV_Unit", SetupField(value, 1, '/'));
        WriteString(kProgr, "KTV_Decimal", SetupField(value, 2, '/'));
    }
}

void CSetupDecoder::OnClampsRatio(CString& value, int)
{
    WriteString(kProgr, m_inst.IsKdx9200Rel301() ? "Clamps Ratio" : "CT Ratio", value);
}

// --- wiring mode ---

namespace {

// Works as a marker because no wiring number in the tables is negative.
constexpr int kKeep = -1;

// Wiring modes for codes 1..10 by family; kKeep leaves the member.
constexpr int kWiringB[10] = {7, 6, 2, 0, 1, 3, 4, kKeep, kKeep, kKeep};
// The only table with entries for codes 8, 9 and 10, which become wirings 5, 8 and 9.
constexpr int kWiringC[10] = {7, 6, 2, 0, 1, 3, 4, 5, 8, 9};
constexpr int kWiringD[10] = {7, kKeep, 2, 0, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep};
constexpr int kWiringENew[10] = {7, 6, 2, 0, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep};
// Here codes 2 and 3 mean wirings 2 and 0, which the newer table gives to codes 3 and 4, so the
// choice of table changes the result for the same code.
constexpr int kWiringEOld[10] = {7, 2, 0, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep};
constexpr int kWiringF[10] = {7, kKeep, 1, 0, 3, 10, kKeep, kKeep, kKeep, kKeep};
constexpr int kWiringG[10] = {7, 6, 1, 0, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep};

// Codes count from 1, so code 3 reads index 2: with kWiringD it gives 2, while code 2 finds kKeep
// and returns the current wiring. The parameter type accepts only arrays of ten.
int Translate(const int (&table)[10], int code, int current)
{
    if (code < 1 || code > 10 || table[code - 1] == kKeep)
        return current;
    return table[code - 1];
}

} // namespace

// The code is hexadecimal: "0A" is 10, while "10" is 16 and falls outside the tables. The model
// tests form a chain in which the first match picks the table.
void CSetupDecoder::OnWiringMode(CString& value, int)
{
    // A code field of any length is read whole; no number is an unlisted code.
    int code = ReadLeadingHex(SetupField(value, 1)).value_or(-1);
    // A reference, so each assignment below changes the instrument at once, before the key is
    // written.
    int& wiring = m_inst.m_nWiringMode;
    int key;
    if (m_inst.IsKdx9200Rel301()) {
        // No code is kept here: anything but 1 and 3, an unreadable one included, sets 0. The key
        // has its own numbers: code 1 gives member 7 and key 2.
        wiring = code == 1 ? 7 : code == 3 ? 1 : 0;
        key = code == 1 ? 2 : code == 3 ? 1 : 0;
    } else {
        if (m_inst.IsKdx7300OrKdx7140S()) {
            wiring = Translate(kWiringB, code, wiring);
        } else if (m_inst.IsKdx9201OrKdx9200Rel500() || m_inst.IsKdx9300() || m_inst.IsKdx7110()) {
            wiring = Translate(kWiringC, code, wiring);
            if (code == 8) {
                // "230.00k" gives "230", "00" and multiplier 1; a power factor "1.000C" gives "1",
                // "000" and 1, with 0 for a final I. Another last letter leaves the multiplier as
                // stored.
                CString nominal = SetupField(value, 2), pf = SetupField(value, 3);
                WriteString(kProgr, "VL1_Rms Int", nominal.Mid(0, 3));
                WriteString(kProgr, "VL1_Rms Frac", nominal.Mid(4, 2));
                if (!nominal.IsEmpty())
                    if (std::optional<int> mult = MultiplierIndex(nominal[nominal.GetLength() - 1]))
                        WriteInt(kProgr, "MultiplicVL1", *mult);
                WriteString(kProgr, "PF1 Int", pf.Mid(0, 1));
                WriteString(kProgr, "PF1 Frac", pf.Mid(2, 3));
                char last = pf.IsEmpty() ? '\0' : pf[pf.GetLength() - 1];
                if (last == 'I' || last == 'C')
                    WriteInt(kProgr, "MultiplicPF1", last == 'I' ? 0 : 1);
            } else if (code == 10) {
                // This code also fixes the current input mode, a key that register 0x90 writes
                // from its own item.
                WriteString(kProgr, "Clamp FS", SetupField(value, 2));
                WriteInt(kProgr, "CurrInMode", 4);
            }
        } else if (m_inst.IsKdx8400()) {
            wiring = Translate(kWiringD, code, wiring);
        } else if (m_inst.IsKdx520Fam() || m_inst.IsKdx526Fam()) {
            // Any one of the three conditions is enough for the newer table.
            bool newer = IsReleaseAtLeast(1.03f, m_inst.m_strRelease) || m_inst.IsKdx526Fam()
                || m_inst.m_strModel == "RZV 6040";
            wiring = Translate(newer ? kWiringENew : kWiringEOld, code, wiring);
        } else if (m_inst.IsKdx507()) {
            wiring = Translate(kWiringF, code, wiring);
        } else {
            wiring = Translate(kWiringG, code, wiring);
        }
        // A code that kept the wiring still stores the current number, so key and member agree.
        key = wiring;
    }
    WriteInt(kProgr, "WiringMode", key);
    // The new mode has to be in the settings before the captions and the open views are refreshed.
    Flush();
    m_inst.SelectCaptionTables();
    m_frame.UpdateActiveDocumentViews();
}
