/*
 * Holds the values of the programming dialog and turns them into the texts of the commands that
 * program an instrument. The constructor reads the settings and picks defaults and ratio formats
 * by model, the save methods write clock and coefficients back, and BuildSetupCommands pads the
 * members in place and appends them to the main frame's command texts. Instrument and main frame
 * must both exist. Because values are appended, the command table must hold its bare starting
 * texts before a build; a second build on the same table adds the values again.
 */
#include "setup/ProgrInstrModel.h"

#include <cstdio>

#include "instrument/DateTimeText.h"
#include "instrument/Identity.h"
#include "instrument/Release.h"
#include "instrument/SharedText.h"
#include "instrument/ValueFormat.h"
#include "instrument/ValueParse.h"
#include "link/net/TcpLink.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "state/ReportedValues.h"

namespace {

const char kProgr[] = "PROGR INSTR";

CString ReadText(const char* key, const char* def) { return ReadOwnProgrText(key, def); }

// Pads a shown text to its form; an empty field stays empty.
void PadShown(CString& text, int width)
{
    // Padding an empty text would make it look like a reported value of zeros.
    if (!text.IsEmpty())
        PadLeftWithZeros(text, width);
}

void FormatShown(CString& text, int decimals)
{
    if (!text.IsEmpty())
        FormatFixedPointText(text, decimals);
}

CString Release() { return g_pInstrument->m_strRelease; }

BOOL ReleaseAtLeast(float release) { return IsReleaseAtLeast(release, g_pInstrument->m_strRelease); }

// Returns a reference into the frame's table, so += changes the stored command text itself. The
// index is not checked.
CString& Command(int n) { return GetMainFrame()->m_astrCommandText[n]; }

// Works on a copy, so the caller's member keeps its text, unlike a direct call of
// PadLeftWithZeros.
CString Padded(CString text, int width)
{
    PadLeftWithZeros(text, width);
    return text;
}

} // namespace

CString ReadOwnProgrText(const char* key, const char* def)
{
    // While tracking is on, a key that is not the instrument's own gives an empty text instead of
    // the default. PadShown and FormatShown keep it empty, so the field stays blank.
    if (IsInstrumentTracking() && !IsInstrumentKey(kProgr, key))
        return CString();
    return GetInstrumentString(kProgr, key, def);
}

BOOL IsInputModeModel()
{
    CInstrument* p = g_pInstrument;
    // For these families BuildSetupCommands sends descriptions of the current and voltage inputs
    // in commands 7 and 8, where other models send ratios.
    return p->IsKdx9201OrKdx9200Rel500() || p->IsKdx9300() || p->IsKdx7110() || p->IsKdx7300OrKdx7140S();
}

BOOL IsTwoPortModel()
{
    CInstrument* p = g_pInstrument;
    // The release limit holds for the KDX 520 family alone; the other two qualify with any
    // release.
    return (p->IsKdx520Fam() && ReleaseAtLeast(1.03f)) || p->IsKdx526Fam() || p->m_strModel == "RZV 6040";
}

BOOL IsDateOrderModel()
{
    CInstrument* p = g_pInstrument;
    return (p->IsKdx9300() || p->IsKdx7300OrKdx7140S() || p->IsKdx526Fam()) && ReleaseAtLeast(2.00f);
}

BOOL ClampFullScaleApplies()
{
    CInstrument* p = g_pInstrument;
    if (p->IsKdx9300())
        return TRUE;
    if (!p->IsKdx9201OrKdx9200Rel500())
        return FALSE;
    // From release 6.05 on the value applies whatever the options. From 5.63 up to there it needs
    // both options absent, so release 5.70 with the Vdrop option gives FALSE.
    if (ReleaseAtLeast(6.05f))
        return TRUE;
    return ReleaseAtLeast(5.63f) && !p->HasVdropOption() && !p->HasMmavgOption();
}

CProgrInstrModel::CProgrInstrModel()
{
    m_strKeyBaud = "Baud";
    m_strKeyParity = "Parity";
    m_strKeyLogic = "Logic";
    m_strSection = kProgr;
    m_strKeySolarHour = "Solar Hour";
    m_strKeyYear = "Year";
    m_strKeySeconds = "Seconds";
    m_strKeyMinutes = "Minutes";
    m_strKeyHour = "Hour";
    m_strKeyDay = "Day";
    m_strKeyMonth = "Month";
    m_strKeyLightOnTime = "Light On Time";
    m_strKeyWeekDay = "Week Day";
    m_strKeyCtRatio = "CT Ratio";
    m_strKeyClampsRatio = "Clamps Ratio";
    m_strKeyVtRatio = "VT Ratio";
    m_strKeyIntegrationTime = "Integration Time";
    m_strKeyPowerDigits = "Power Digits";
    m_strKeyKI = "K-I";
    m_strKeyKU = "K-U";
    m_strKeyLanguage = "Language";

    CInstrument* p = g_pInstrument;

    // Carried by the wiring register only on the clamp wiring: another
    // wiring reports none, and the form's value goes with it.
    m_strClampFs = GetInstrumentString(kProgr, "Clamp FS", "00");
    m_strSolarHour = ReadText("Solar Hour", "02");
    m_strClockYear = ReadText("Year", "94");
    m_strClockSeconds = ReadText("Seconds", "00");
    m_strClockMinutes = ReadText("Minutes", "00");
    m_strClockMonth = ReadText("Month", "01");
    m_strLightOnTime = ReadText("Light On Time", "60");
    m_strClockDay = ReadText("Day", "01");
    m_strClockHour = ReadText("Hour", "00");

    // The second port has keys of its own, and exactly one of the two selection flags is set. The
    // default baud position 5 stands for 9600 in kBaudTexts.
    if (p->m_bHasCom2) {
        m_nBaudSel = GetInstrumentInt(kProgr, "Baud_COM2", 5);
        m_nParitySel = GetInstrumentInt(kProgr, "Parity_COM2", 0);
        m_bCom2Selected = 1;
        m_bCom1Selected = 0;
    } else {
        m_nBaudSel = GetInstrumentInt(kProgr, "Baud", 5);
        m_nParitySel = GetInstrumentInt(kProgr, "Parity", 0);
        m_bCom1Selected = 1;
        m_bCom2Selected = 0;
    }

    m_bUseAsciiModbus = GetProfileInt("NET SETUP", "AsciiModbus", 1);
    m_strIntegrationTime = ReadText("Integration Time", "15");
    m_strLogic = GetLinkLogicAddress("01");
    m_nPowerDigits = GetInstrumentInt(kProgr, "Power Digits", 0);
    m_nWeekDay = GetInstrumentInt(kProgr, "Week Day", 0);
    m_strKU = ReadText("K-U", "0001");
    m_strCtRatio = ReadText("CT Ratio", "0001");
    m_strClampsRatio = ReadText("Clamps Ratio", "0001");
    m_strVtRatio = ReadText("VT Ratio", "0001");
    m_strKtaUnit = ReadText("KTA_Unit", "0000001");
    m_strKtvUnit = ReadText("KTV_Unit", "0000001");
    m_strKtaDecimal = ReadText("KTA_Decimal", "1");
    m_strKtvDecimal = ReadText("KTV_Decimal", "001");
    ReadCurrentCoefficients();
    PadShown(m_strKtaUnit, 7);
    PadShown(m_strKtvUnit, 7);
    PadShown(m_strKtaDecimal, 1);
    PadShown(m_strKtvDecimal, 3);

    m_bClampsCheck = GetInstrumentInt(kProgr, "ClampsCheck", 0);
    if (p->HasNewCurrentFullScale()) {
        m_strCurrentFullScale = ReadText("KDX500New_CurrFS", "01");
        // The fallback is limited to the untracked case: with tracking on, an empty text means the
        // key is not the instrument's own and has to stay visible as blank.
        if (m_strCurrentFullScale.IsEmpty() && !IsInstrumentTracking())
            m_strCurrentFullScale = "01";
    }

    // Ratio formats by model; a later row overwrites an earlier one.
    m_bVtRatioDecimals = 0;
    m_nVtRatioDecimals = 3;
    m_bCtRatioDecimals = 0;
    m_nCtRatioDecimals = 3;
    auto both = [this](int decimals) {
        m_bVtRatioDecimals = 1;
        m_nVtRatioDecimals = decimals;
        m_bCtRatioDecimals = 1;
        m_nCtRatioDecimals = decimals;
    };
    // Here the VT ratio alone gets decimals; the CT ratio remains a plain number unless a later
    // row changes it.
    if (p->IsKdx500Rel300() || p->IsKdx530Rel300()) {
        m_bVtRatioDecimals = 1;
        m_nVtRatioDecimals = 3;
    }
    if (p->IsHvl7100()) {
        m_bVtRatioDecimals = 1;
        m_nVtRatioDecimals = 3;
    }
    if (p->IsKdx58X())
        both(2);
    if (p->IsKdx50() || p->IsHvl500())
        both(2);
    if (p->IsKdx40() || p->IsHvl400())
        both(2);
    // Zero decimals is not the same as no decimals: the flags are still set, so the ratios go
    // through FormatFixedPointText and the exchange table binds controls 1449 and 1056 instead of
    // 1035 and 1036.
    if (p->IsSerialIXOrIAOrKdx472() || p->IsRzv430() || p->IsRzv6030() || p->IsKdx507() || p->IsKdx505())
        both(0);
    if (p->IsSerialIZ())
        both(0);
    if (p->IsKdx520Fam() || p->IsKdx526Fam()) {
        // both(0) also sets the VT count, so the next line must follow it. The result is a CT
        // ratio without decimals and a VT ratio with three.
        both(0);
        m_nVtRatioDecimals = 3;
    }

    // Has to stay below the model rows, since it uses the final flags and counts.
    // BuildSetupCommands repeats the same widths, including five digits for the VT ratio of KDX
    // 8400.
    if (m_bVtRatioDecimals)
        FormatShown(m_strVtRatio, m_nVtRatioDecimals);
    else
        PadShown(m_strVtRatio, p->IsKdx8400() ? 5 : 4);
    if (m_bCtRatioDecimals)
        FormatShown(m_strCtRatio, m_nCtRatioDecimals);
    else
        PadShown(m_strCtRatio, 4);

    if (p->HasSyncMode()) {
        m_strSyncLeft = ReadText("SyncLeft", p->HasReleaseSuffixMFWH() ? "050" : "50");
        m_strSyncRight = ReadText("SyncRight", "00");
    }
    if (IsInputModeModel()) {
        m_nEnCounterMode = GetInstrumentInt(kProgr, "EnCounterMode", 0);
        m_nClampsMode = GetInstrumentInt(kProgr, "ClampsMode", 0);
    }
    if (p->IsHvl7100()) {
        m_bMonodirectional = GetInstrumentInt(kProgr, "Monodirectional", 0);
        m_strIntegrationTimeHvl = ReadText("Integration Time", "15");
    }
    m_bFillingDate = 0;
    if (p->HasWinOption()) {
        m_nWindow = GetInstrumentInt(kProgr, "Window", 0);
        // Only options 0..3 exist; anything else would go out as a bad field.
        if (m_nWindow > 3 || m_nWindow < 0)
            m_nWindow = 0;
    }
    // Comes last so that the values are noted in their padded and corrected form.
    NoteShownValues();
}

void CProgrInstrModel::ReadCurrentCoefficients()
{
    // Two copies are kept: m_astrKI is the field the user edits and m_astrReadKI the value last
    // read, which lets RereadCurrentCoefficients detect an edit. The keys count from 1, so index 0
    // is "K-I1" and index 11 is "K-I12".
    for (int i = 0; i < 12; ++i)
        m_astrKI[i] = m_astrReadKI[i] = ReadText(FormatC("K-I%d", i + 1), "0001");
}

void CProgrInstrModel::RereadCurrentCoefficients()
{
    for (int i = 0; i < 12; ++i) {
        const CString stored = ReadText(FormatC("K-I%d", i + 1), "0001");
        // A field that still equals the value last read was not edited and takes the new one. If
        // "0001" was read, "0050" typed and "0020" is stored now, the field keeps "0050"; without
        // the typing it becomes "0020".
        if (m_astrKI[i] == m_astrReadKI[i])
            m_astrKI[i] = stored;
        // The reference value moves on even when the field is kept, so the next reread compares
        // with the latest stored value.
        m_astrReadKI[i] = stored;
    }
}

void CProgrInstrModel::SaveClockToProfile()
{
    WriteProfileString(kProgr, "Day", m_strClockDay);
    WriteProfileString(kProgr, "Month", m_strClockMonth);
    WriteProfileString(kProgr, "Year", m_strClockYear);
    WriteProfileString(kProgr, "Hour", m_strClockHour);
    WriteProfileString(kProgr, "Minutes", m_strClockMinutes);
    WriteProfileString(kProgr, "Seconds", m_strClockSeconds);
    WriteProfileInt(kProgr, "Week Day", m_nWeekDay);
    // Each key written above is noted here as well; a key added to one list has to be added to the
    // other.
    for (const char* key : {"Day", "Month", "Year", "Hour", "Minutes", "Seconds", "Week Day"})
        NoteInstrumentKey(kProgr, key);
}

void CProgrInstrModel::SaveCurrentCoefficients()
{
    // Writes the fields as they stand. The four-digit form comes from BuildSetupCommands, so a
    // save before a build stores what was typed.
    for (int i = 0; i < 12; ++i) {
        WriteProfileString(kProgr, FormatC("K-I%d", i + 1), m_astrKI[i]);
        NoteInstrumentKey(kProgr, FormatC("K-I%d", i + 1));
    }
    WriteProfileString(kProgr, "K-U", m_strKU);
    NoteInstrumentKey(kProgr, "K-U");
}

void CProgrInstrModel::BuildClockCommands()
{
    // The parts are joined without separators, so each needs exactly two digits to keep its place:
    // year 94, January 5th, 9:07:00 becomes "940105090700".
    PadLeftWithZeros(m_strClockYear, 2);
    PadLeftWithZeros(m_strClockMonth, 2);
    PadLeftWithZeros(m_strClockDay, 2);
    PadLeftWithZeros(m_strClockHour, 2);
    PadLeftWithZeros(m_strClockMinutes, 2);
    PadLeftWithZeros(m_strClockSeconds, 2);
    // Shows the padded members in the controls again.
    UpdateData(FALSE);
    CString digits =
        m_strClockYear + m_strClockMonth + m_strClockDay + m_strClockHour + m_strClockMinutes + m_strClockSeconds;
    Command(4) += digits;
    Command(39) += digits;
    // Command 39 takes a weekday after the same digits as command 4. The position 0 to 6 goes out
    // unchanged on KDX 8400 and as 1 to 7 elsewhere, so position 2 becomes "3" there. Without a
    // valid selection no weekday digit is added.
    if (m_nWeekDay >= 0 && m_nWeekDay <= 6)
        Command(39) += IntToString(g_pInstrument->IsKdx8400() ? m_nWeekDay : m_nWeekDay + 1);
}

void CProgrInstrModel::ReadClockFields()
{
    // On other models the exchange table fills the clock members, and reading them here would
    // bypass it.
    if (!IsDateOrderModel())
        return;
    // The three controls hold the date in the instrument's own order. The Mid calls below rely on
    // DateFromInstrumentOrder leaving year, month and day with two digits each, as in "94/01/05".
    CString date = GetControlText(1029) + "/" + GetControlText(1030) + "/" + GetControlText(1031);
    DateFromInstrumentOrder(date);
    m_strClockYear = date.Mid(0, 2);
    m_strClockMonth = date.Mid(3, 2);
    m_strClockDay = date.Mid(6, 2);

    // A single digit gets a leading zero so that the fixed positions below fit. An empty part
    // stays empty.
    CString parts[3] = {GetControlText(1032), GetControlText(1033), GetControlText(1034)};
    for (CString& part : parts)
        if (part.GetLength() == 1)
            part = "0" + part;
    CString time = parts[0] + ":" + parts[1] + ":" + parts[2];
    // With a part missing, as in "12::30", the text is too short and the time members keep their
    // former values, although the date has already been taken over.
    if (time.GetLength() < 8)
        return;
    m_strClockHour = time.Mid(0, 2);
    m_strClockMinutes = time.Mid(3, 2);
    m_strClockSeconds = time.Mid(6, 2);

    CString marker = GetControlText(1478);
    int hour = TextToInt(m_strClockHour);
    // Converts to 24 hours: 1 PM becomes 13, 12 PM first becomes 24 and then 12 again, and 12 AM
    // becomes "00". With any other marker the hour is taken as it was typed.
    if (marker == "PM") {
        hour += 12;
        if (hour == 24)
            hour = 12;
        m_strClockHour.Format("%02d", hour);
    } else if (marker == "AM") {
        if (hour == 12)
            hour = 0;
        m_strClockHour.Format("%02d", hour);
    }
}

namespace {

// The position in this table is what the settings store as the baud selection, so reordering it
// changes the meaning of stored values. The range check in BuildSetupCommands depends on its ten
// entries.
const char* const kBaudTexts[] = {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};

} // namespace

void CProgrInstrModel::BuildSetupCommands()
{
    // The numbered steps below work on commands chosen by model; where a step's condition fails,
    // that step leaves its commands alone.
    CInstrument* p = g_pInstrument;
    CMainFrameState* frame = GetMainFrame();
    const BOOL inputMode = IsInputModeModel();
    const BOOL twoPort = IsTwoPortModel();

    // 1. Serial port.
    if (p->IsNotSerialGY()) {
        // A two-port model replaces the command text instead of extending it, because the port
        // decides which write command is meant. With COM1, 9600 baud and no parity the finished
        // text is "W80=9600,N,8,1".
        if (twoPort)
            Command(1) = m_bCom2Selected == 1 ? "W81=" : "W80=";
        CString baud;
        if (m_nBaudSel >= 0 && m_nBaudSel <= 9)
            baud = kBaudTexts[m_nBaudSel];
        // These models expect five digits, so 9600 is sent as "09600".
        if (inputMode || p->IsKdx8400())
            PadLeftWithZeros(baud, 5);
        CString framing;
        static const char kParity[] = {'N', 'E', 'O'};
        if (m_nParitySel >= 0 && m_nParitySel <= 2) {
            // Seven data bits need all three: a family that supports them, a Modbus link and the
            // ASCII choice. Otherwise eight are sent.
            BOOL sevenBits = (p->IsKdx520Fam() || p->IsKdx526Fam() || p->IsKdx7300OrKdx7140S()) && frame->m_bModbus &&
                             m_bUseAsciiModbus;
            framing.Format(",%c,%c,1", kParity[m_nParitySel], sevenBits ? '7' : '8');
        }
        Command(1) += baud + framing;
        if (!frame->m_bSerialLink && !twoPort)
            SetConverterConfigured(FALSE);
    }

    // 2. Power digits.
    if (p->IsNotSmallKdx8400Kdx52xOrLetterFam()) {
        if (m_nPowerDigits == 0)
            Command(2) += "4";
        else if (m_nPowerDigits == 1)
            Command(2) += "5";
    }

    // 3. Logical address.
    PadLeftWithZeros(m_strLogic, 2);
    // An address may contain letters, so "a" goes out as "0A".
    m_strLogic.MakeUpper();
    Command(3) += m_strLogic;

    // 4. Clock.
    if (IsDateOrderModel())
        ReadClockFields();
    // Follows ReadClockFields, which on date-order models has just filled the members that
    // BuildClockCommands pads and joins.
    if (p->HasMemory())
        BuildClockCommands();

    // 5. Ratios and coefficients.
    if (p->IsHvl2400()) {
        for (CString& k : m_astrKI)
            PadLeftWithZeros(k, 4);
        CString text;
        for (int i = 0; i < 12; ++i) {
            if (i)
                text += ",";
            // In phase map mode 2 the first coefficient of each group of three stands for the
            // whole group: indexes 0, 1 and 2 send entry 0, indexes 3, 4 and 5 send entry 3. The
            // text still holds twelve values.
            text += p->m_nPhaseMapMode == 2 ? m_astrKI[(i / 3) * 3] : m_astrKI[i];
        }
        Command(7) += text;
        PadLeftWithZeros(m_strKU, 4);
        Command(8) += m_strKU;
    } else if (!p->HasKtUnitOption() && !inputMode) {
        // Formatted again because the field may have been edited since the constructor did so.
        if (m_bCtRatioDecimals)
            FormatFixedPointText(m_strCtRatio, m_nCtRatioDecimals);
        else
            PadLeftWithZeros(m_strCtRatio, 4);
        Command(7) += m_strCtRatio;
        if (m_bVtRatioDecimals)
            FormatFixedPointText(m_strVtRatio, m_nVtRatioDecimals);
        else
            PadLeftWithZeros(m_strVtRatio, p->IsKdx8400() ? 5 : 4);
        Command(8) += m_strVtRatio;
    }

    // 6. Input descriptions.
    if (inputMode) {
        PadLeftWithZeros(m_strRange, 4);
        // Turns the position into an item number counted from 1; a position past the fourth item
        // selects the first.
        int n = m_nOutput + 1;
        if (n > 4)
            n = 1;
        // Each text has the form mode, four digits, slash, two digits. With range "100" and a list
        // item "5", mode 1 gives "01,0100/05". A mode outside 0 to 3 adds nothing.
        switch (m_nCurrInMode) {
        case 0:
            Command(7) += "00,0000/00";
            break;
        case 1:
            Command(7) += "01," + m_strRange + "/" + Padded(ExtractListItem(LoadLangString(60208), n, ','), 2);
            break;
        case 2:
            Command(7) += "02," + m_strRange + "/" + Padded(ExtractListItem(LoadLangString(60209), n, ','), 2);
            break;
        case 3: {
            CString list = (p->HasMemoryLetterFOrRD() && (p->IsKdx9201OrKdx9200Rel500() || p->IsKdx9300()))
                               ? CString(",700,3000")
                               : LoadLangString(55);
            Command(7) += "03," + Padded(ExtractListItem(list, n, ','), 4) + "/00";
            break;
        }
        default:
            break;
        }
        if (m_nVoltInMode != 0) {
            // The fraction is filled on the right so that its value stays the same: "15", "5" and
            // "100" give "01,015.50k/100".
            PadLeftWithZeros(m_strPrimaryInt, 3);
            PadRightWithZeros(m_strPrimaryFrac, 2);
            PadLeftWithZeros(m_strSecondary, 3);
            Command(8) += "01," + m_strPrimaryInt + "." + m_strPrimaryFrac + "k/" + m_strSecondary;
        } else {
            Command(8) += "00,000.00k/000";
        }
    }

    // 7. Integration time of the memory models.
    if (p->HasMemoryLetterFOrRD()) {
        // The list entry beginning with "EX" is a word, not a number of minutes, and is sent as
        // the code 61.
        if (m_strIntegrationTimeAlt.Left(2) == "EX")
            m_strIntegrationTimeAlt = "61";
        PadLeftWithZeros(m_strIntegrationTimeAlt, 2);
        Command(9) += m_strIntegrationTimeAlt;
    }

    // 8. KT units.
    if (p->HasKtUnitOption()) {
        PadLeftWithZeros(m_strKtaUnit, 7);
        PadLeftWithZeros(m_strKtvUnit, 7);
        PadLeftWithZeros(m_strKtaDecimal, 1);
        PadLeftWithZeros(m_strKtvDecimal, 3);
        // A unit of 100 with the decimal part "1" gives "0000100/1"; the KTV text has three digits
        // after the slash.
        Command(101) += m_strKtaUnit + "/" + m_strKtaDecimal;
        Command(102) += m_strKtvUnit + "/" + m_strKtvDecimal;
    }

    // 9. Light-on time.
    if (p->IsNotKdx500SmallHvlKdx520OrLetterFam()) {
        // On this model a time below 1 is raised to 1 before it is sent.
        if (p->m_strModel == "KDX 481" && TextToInt(m_strLightOnTime) < 1)
            m_strLightOnTime = "001";
        PadLeftWithZeros(m_strLightOnTime, 3);
        Command(10) += m_strLightOnTime;
    }

    // 10. Synchronisation; without its integer part (not reported, not
    // typed) there is no frequency to send.
    if (p->HasSyncMode() && !m_strSyncLeft.IsEmpty()) {
        // From release 2.00 the KDX 526 family takes three integer digits and one decimal. The
        // other models take two decimals and two integer digits, or three for a value from 100 on
        // with the release suffix.
        if (p->IsKdx526Fam() && ReleaseAtLeast(2.00f)) {
            PadLeftWithZeros(m_strSyncLeft, 3);
            PadRightKeepTail(m_strSyncRight, 1);
        } else {
            if (p->HasReleaseSuffixMFWH() && TextToInt(m_strSyncLeft) >= 100)
                PadLeftWithZeros(m_strSyncLeft, 3);
            else
                PadLeftWithZeros(m_strSyncLeft, 2);
            PadRightKeepTail(m_strSyncRight, 2);
        }
        CString mode = IntToString(m_nSyncMode);
        // Input mode models get a decimal point. The others get the digits run together, so there
        // the widths set above are what separates integer part and fraction.
        if (inputMode)
            Command(71) += mode + "," + m_strSyncLeft + "." + m_strSyncRight;
        else
            Command(71) += mode + "," + m_strSyncLeft + m_strSyncRight;
    }

    // 11. Daylight saving.
    if (p->HasRamOptionMemoryOnly()) {
        PadLeftWithZeros(m_strSolarHour, 2);
        Command(34) += m_strSolarHour;
    }

    // 12. Integration time.
    if (p->IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam() || p->IsSmallOrLetterFamOrKdx52xNotVariantS() ||
        p->IsKdx8400()) {
        PadLeftWithZeros(m_strIntegrationTime, 2);
        // "EX" is already two characters long, so the padding above leaves it intact for this
        // comparison.
        if (p->IsKdx526Fam() && ReleaseAtLeast(2.00f) && m_strIntegrationTime == "EX")
            m_strIntegrationTime = "61";
        Command(9) += m_strIntegrationTime;
    }

    // 13. Wiring mode, language and counter mode.
    const int w = m_nWiringModeIndex;
    // The codes stand in the order of the model's wiring list, so position 2 of {"04", "03", "01"}
    // sends "01". A position outside the list, such as -1 for no selection, sends nothing.
    auto wiring = [&](std::initializer_list<const char*> codes) {
        if (w >= 0 && w < static_cast<int>(codes.size()))
            Command(73) += codes.begin()[w];
    };
    auto language = [&] { Command(85) += Padded(IntToString(m_nLanguage), 2); };
    // The order of the list is the reverse of the code: position 0 sends "01" and position 1 sends
    // "00".
    auto counter = [&] { Command(72) += "0" + IntToString(1 - m_nEnCounterMode); };
    const CString release = Release();
    const CString model = p->m_strModel;
    // The first family that matches decides, so the order of these branches matters for an
    // instrument that would satisfy more than one.
    if (p->IsKdx8400()) {
        wiring({"04", "03", "01"});
        language();
    } else if (p->IsKdx507()) {
        wiring({"04", "03", "05", "06", "01"});
        language();
    } else if (p->IsSerialIXOrIAOrKdx472() || p->IsRzv6030() || p->IsKdx505()) {
        wiring({"04", "03", "02"});
    } else if (p->IsRzv430()) {
        // The eighth character of the release selects the shorter list; the length test keeps the
        // index inside the text.
        if (release.GetLength() >= 8 && release[7] == '3')
            wiring({"04", "01"});
        else
            wiring({"04", "03", "01"});
    } else if (p->IsSerialIZ()) {
        wiring({"04", "03"});
    } else if (p->IsKdx526Fam()) {
        wiring({"04", "03", "01"});
        language();
    } else if (p->IsKdx520Fam()) {
        if (ReleaseAtLeast(1.03f) || model == "RZV 6040") {
            // The longer list puts "02" at position 2 and moves "01" to position 3, so the same
            // position means another wiring from these releases on.
            if ((model == "KDX 7160" && ReleaseAtLeast(1.14f)) || (model == "KDX 520" && ReleaseAtLeast(2.00f)))
                wiring({"04", "03", "02", "01"});
            else
                wiring({"04", "03", "01"});
        } else {
            wiring({"03", "02", "01"});
        }
    } else if (p->IsKdx7300OrKdx7140S()) {
        wiring({"04", "05", "03", "06", "07", "02", "01"});
        counter();
        language();
    } else if (p->IsKdx9201OrKdx9200Rel500() || p->IsKdx9300() || p->IsKdx7110()) {
        // Position 5 carries typed values instead of a fixed code. Voltage 230.00 without a
        // multiplier and power factor 0.950 with m_nMultiplicPf1 at 0 give "08,230.00 ,0.950I".
        if (w == 5) {
            PadLeftWithZeros(m_strVl1RmsInt, 3);
            PadLeftWithZeros(m_strVl1RmsFrac, 2);
            PadLeftWithZeros(m_strPf1Int, 1);
            PadLeftWithZeros(m_strPf1Frac, 3);
            CString text = "08," + m_strVl1RmsInt + "." + m_strVl1RmsFrac;
            if (m_nMultiplicVl1 == 0)
                text += " ,";
            else if (m_nMultiplicVl1 == 1)
                text += "k,";
            text += m_strPf1Int + "." + m_strPf1Frac + (m_nMultiplicPf1 != 0 ? "C" : "I");
            Command(73) += text;
        } else {
            // The empty entry holds the place of position 5, which is handled above; without it
            // positions 6 to 9 would send the wrong codes.
            wiring({"04", "05", "03", "06", "07", "", "02", "01", "09", "0A"});
        }
        counter();
        // Extends the wiring text just written, as in "04,00", so it has to stay after the wiring
        // code.
        if (ClampFullScaleApplies())
            Command(73) += "," + m_strClampFs;
        // The clamps mode is left out for current input modes 0 and 3.
        if (m_nCurrInMode != 0 && m_nCurrInMode != 3)
            Command(74) += "0" + IntToString(m_nClampsMode);
        language();
    } else if (p->IsKdx9200Rel301()) {
        // Unlike wiring(), this falls back to "04" for any other position, including no selection.
        Command(73) += w == 1 ? "03" : (w == 2 || w == 3) ? "01" : "04";
        PadLeftWithZeros(m_strClampsRatio, 4);
        Command(75) += m_strClampsRatio;
        Command(105) += m_bClampsCheck ? "01" : "00";
    } else if (p->IsKdx58X()) {
        Command(73) += "03";
    } else if (p->IsKdx50() || p->IsHvl500()) {
        // Any position but 1 counts as the default wiring here and in the next branch, so a code
        // is sent even without a selection.
        Command(73) += w == 1 ? "01" : "03";
    } else if (p->IsKdx40() || p->IsHvl400()) {
        Command(73) += w == 1 ? "01" : "02";
    }

    // 14. HVL 7100 counters.
    if (p->IsHvl7100()) {
        // The flag is inverted on the way out: checked sends "00".
        Command(93) += m_bMonodirectional ? "00" : "01";
        static const char* const kCounters[] = {"02", "06", "08"};
        if (m_nCounters >= 0 && m_nCounters <= 2)
            Command(94) += kCounters[m_nCounters];
    }

    // 15. Current full scale.
    if (p->HasNewCurrentFullScale()) {
        PadLeftWithZeros(m_strCurrentFullScale, 2);
        Command(86) += m_strCurrentFullScale;
    }

    // 16. Window option.
    if (p->HasWinOption())
        Command(150) += Padded(IntToString(m_nWindow), 2);

    // 17-19. Combos of the newer releases; a combo without a selection sends
    // nothing rather than "-1".
    const BOOL newRelease = ReleaseAtLeast(2.00f);
    if (p->IsKdx9300() && newRelease) {
        int sel = GetComboSelection(1295);
        // This selection is sent as two hexadecimal digits, so position 10 becomes "0A".
        if (sel >= 0)
            Command(231) += FormatC("%02X", sel);
    }
    BOOL dateCombos = FALSE;
    if ((p->IsKdx9300() || p->IsKdx7300OrKdx7140S()) && newRelease) {
        int sel = GetComboSelection(1207);
        if (sel >= 0)
            Command(232) += IntToString(sel);
        // The KDX 526 family shares the synchronisation, date and time combos below but not
        // command 232.
        dateCombos = TRUE;
    } else if (p->IsKdx526Fam() && newRelease) {
        dateCombos = TRUE;
    }
    if (dateCombos) {
        int sync = GetComboSelection(1206);
        if (sync >= 0)
            Command(233) += IntToString(sync);
        int dateOrder = GetComboSelection(1089);
        int timeFormat = GetComboSelection(1090);
        // Date order and time format travel as one pair, such as "1,0", so the command gets
        // nothing unless both have a selection.
        if (dateOrder >= 0 && timeFormat >= 0)
            Command(234) += FormatC("%d,%d", dateOrder, timeFormat);
    }
}
