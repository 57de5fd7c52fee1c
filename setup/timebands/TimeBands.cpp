// Time-band settings: model conditions, the send and the template copy.
#include "setup/timebands/TimeBands.h"

#include <optional>

#include "instrument/Release.h"
#include "instrument/ValueFormat.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "state/ReportedValues.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"

namespace {

const char kHoliday[] = "Holiday";
const char kMonthDay[] = "Month_Day";
const char kMapKey[] = "Setup Month_Day";

BOOL IsRelease200(const CInstrument& instrument)
{
    // A release text shorter than "2.00" counts as earlier.
    return instrument.m_strRelease.GetLength() >= 4 && IsReleaseAtLeast(2.0f, instrument.m_strRelease);
}

// The separator has to be part of `name`: Key("Hour ", 3) gives "Hour 3", while Key("Day", 3)
// gives "Day3". A changed space would read and write a different key.
CString Key(const char* name, int n)
{
    return CString(name) + IntToString(n);
}

bool AllDigits(const CString& text)
{
    // An empty text gives the loop nothing to reject, so it is refused here.
    if (text.IsEmpty())
        return false;
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// Collects the first value out of range; once one is found the send is off.
class FieldCheck {
public:
    // Once a message is held, later failures are ignored, so the user is told of the first bad
    // field in build order. Callers go on building text after a failure, and BuildTimeBandSend
    // drops all of it at the end.
    void Range(const CString& section, const CString& key, const CString& shown, bool ok, int low, int high)
    {
        if (ok || !m_error.IsEmpty())
            return;
        m_error = FormatC("[%s] \"%s\" = \"%s\" is out of range (%d to %d). Nothing was sent.",
            section.c_str(), key.c_str(), shown.c_str(), low, high);
    }
    const CString& Error() const { return m_error; }

private:
    CString m_error;
};

// A stored two-digit time field: padded or cut to two characters.
CString TwoDigitField(const CString& section, const CString& key, int high, FieldCheck& check)
{
    // A stored "7" becomes "07" and passes, while an hour of "24" fails against 23. The digit test
    // runs before AtoiC, so a sign or letter is refused and no lower limit needs testing.
    CString text = GetInstrumentString(section, key, "00");
    PadLeftWithZeros(text, 2);
    check.Range(section, key, text, AllDigits(text) && AtoiC(text) <= high, 0, high);
    return text;
}

CString FlagField(const CString& section, const CString& key, FieldCheck& check)
{
    // A missing flag reads as 0. A value such as 2 is still returned as text, but the recorded
    // error keeps it from leaving BuildTimeBandSend.
    const int value = GetInstrumentInt(section, key, 0);
    check.Range(section, key, IntToString(value), value == 0 || value == 1, 0, 1);
    return IntToString(value);
}

} // namespace

TimeBandConditions GetTimeBandConditions(CInstrument& instrument)
{
    TimeBandConditions c;
    const BOOL rel200 = IsRelease200(instrument);
    const BOOL kdx9300 = instrument.IsKdx9300();
    const BOOL kdx7300 = instrument.IsKdx7300OrKdx7140S();
    const BOOL kdx526 = instrument.IsKdx526Fam();
    // Both the model and the release must fit. The condition for the month map is contained in
    // this one, so a model with the map also has the holiday list, and BuildTimeBandSend can put
    // the holiday period into the holiday lines.
    c.bHoliday = (kdx9300 || kdx7300 || kdx526) && rel200;
    c.bMonthMap = kdx526 && rel200;
    c.bEighthDay = (kdx9300 || kdx7300) && rel200;
    return c;
}

int GetLastTimeBand(const CInstrument& instrument)
{
    return instrument.m_nTouMode == 1 || instrument.m_nTouMode == 2 ? instrument.m_nTouMode + 3 : 3;
}

CString PeriodSection(int period)
{
    return "Period " + IntToString(period);
}

char PeriodChar(int period)
{
    // Period 10 needs its own character because '0' + 10 is ':'. One character per period keeps
    // the map at one character per cell.
    return period == 10 ? 'A' : static_cast<char>('0' + period);
}

BOOL BuildTimeBandSend(CInstrument& instrument, const CString* commandTexts,
    std::vector<TimeBandStep>* steps, CString* error)
{
    // The caller's list is emptied first and filled from `out` only on success, so a failed build
    // leaves neither steps of an earlier call nor half a send.
    steps->clear();
    error->Empty();
    const TimeBandConditions c = GetTimeBandConditions(instrument);
    const int lastBand = GetLastTimeBand(instrument);
    FieldCheck check;
    std::vector<TimeBandStep> out;

    for (int n = 1; n <= TIME_BAND_PERIODS; ++n) {
        const CString section = PeriodSection(n);
        // The text is the command prefix, the period character and eight groups of hour, minute
        // and band. A switch at 06:30 to band 2 adds "06302", so the groups take 40 characters.
        CString text = commandTexts[CMD_WD1];
        text += PeriodChar(n);
        for (int j = 1; j <= TIME_BAND_SWITCHES; ++j) {
            text += TwoDigitField(section, Key("Hour ", j), 23, check);
            text += TwoDigitField(section, Key("Minute ", j), 59, check);
            const CString bandKey = Key("Fascia ", j);
            const int band = GetInstrumentInt(section, bandKey, 0);
            check.Range(section, bandKey, IntToString(band), band >= 0 && band <= lastBand, 0, lastBand);
            text += IntToString(band);
        }
        // Without the map, the period's own text says on which day types and months it applies.
        // With the map these flags are left out, and the two map steps at the end carry the
        // assignment.
        if (!c.bMonthMap) {
            for (int d = 1; d <= 7; ++d)
                text += FlagField(section, Key("Day", d), check);
            if (c.bEighthDay)
                text += FlagField(section, "Day8", check);
            for (int m = 1; m <= 12; ++m)
                text += FlagField(section, Key("Month", m), check);
        }
        // The period number is also the command slot, so slots 1 to 10 carry the periods.
        out.push_back({n, text, LoadLangString(61393) + IntToString(n)});
    }

    if (c.bHoliday) {
        const CString enable = FlagField(kHoliday, "Enable", check);
        CString list;
        // All 20 rows are written, used or not, at four characters each. The list is therefore 80
        // characters long, and the split into halves below depends on that.
        for (int i = 1; i <= TIME_BAND_HOLIDAYS; ++i) {
            const CString dayKey = Key("Day_", i);
            const CString monthKey = Key("Month_", i);
            const int day = GetInstrumentInt(kHoliday, dayKey, 0);
            check.Range(kHoliday, dayKey, IntToString(day), day >= 0 && day <= 31, 0, 31);
            int month = GetInstrumentInt(kHoliday, monthKey, HOLIDAY_NO_MONTH);
            check.Range(kHoliday, monthKey, IntToString(month), month >= 0 && month <= HOLIDAY_NO_MONTH, 0,
                HOLIDAY_NO_MONTH);
            // Settings count months from 0, with 12 for none. For the map family 11 becomes 12,
            // and 12 becomes 13 and then 0. So 25 December goes out as "2512" here and as "2511"
            // otherwise, and an empty row as "0000" or "0012".
            if (c.bMonthMap) {
                // The family counts months 01..12 with 00 for none.
                month += 1;
                if (month > 12)
                    month = 0;
            }
            CString dayText = IntToString(day);
            CString monthText = IntToString(month);
            PadLeftWithZeros(dayText, 2);
            PadLeftWithZeros(monthText, 2);
            list += dayText + monthText;
        }
        // The map family takes the list in two steps of ten rows, each repeating the enable flag
        // and the period. The other models take it in one step and have no holiday period.
        if (c.bMonthMap) {
            const int period = GetInstrumentInt(kHoliday, "Period", 0);
            check.Range(kHoliday, "Period", IntToString(period), period >= 0 && period <= 10, 0, 10);
            // A period out of range gives an empty text instead of a character made from a bad
            // number; its error is already recorded.
            const CString p = period >= 0 && period <= 10 ? CString(PeriodChar(period)) : CString();
            const CString head = enable + "," + p + ",";
            out.push_back({CMD_WD9_0, commandTexts[CMD_WD9_0] + head + list.Left(40), LoadLangString(408)});
            out.push_back({CMD_WD9_1, commandTexts[CMD_WD9_1] + head + list.Right(40), LoadLangString(408)});
        } else {
            out.push_back({CMD_W9F, commandTexts[CMD_WD9] + enable + "," + list, LoadLangString(408)});
        }
    }

    if (c.bMonthMap) {
        // A missing map reads as 84 zeros and passes. A wrong length ends the check before the
        // first character is looked at.
        const CString map = GetInstrumentString(kMonthDay, kMapKey, CString('0', MONTH_DAY_CELLS));
        bool ok = map.GetLength() == MONTH_DAY_CELLS;
        for (int i = 0; ok && i < map.GetLength(); ++i)
            ok = (map[i] >= '0' && map[i] <= '9') || map[i] == 'A';
        // The map's message is made only when no field has failed, so the first error is the one
        // reported.
        if (!ok && check.Error().IsEmpty())
            *error = FormatC("[%s] \"%s\" must be %d characters 0 to 9 or A. Nothing was sent.", kMonthDay,
                kMapKey, MONTH_DAY_CELLS);
        // Cells lie in rows of twelve months, so the 48 characters are the first four day types
        // and the last 36 the other three.
        out.push_back({CMD_WD1_256, commandTexts[CMD_WD1_256] + "B" + map.Left(48), LoadLangString(442)});
        out.push_back({CMD_WD1_257, commandTexts[CMD_WD1_257] + "C" + map.Right(36), LoadLangString(442)});
    }

    if (!check.Error().IsEmpty())
        *error = check.Error();
    // The test is on *error and not on `check`, because the map's message is written there
    // directly.
    if (!error->IsEmpty())
        return FALSE;
    *steps = std::move(out);
    return TRUE;
}

void CopyTimeBandSections(const CString& srcPrefix, const TimeBandFile& srcFile, const CString& dstPrefix,
    const TimeBandFile& dstFile, const TimeBandConditions& conditions)
{
    // The settings file's side is the instrument's: read through the note,
    // and what a template brings in counts as the user's write to it. A
    // template's sections are its own, named after the template.
    CInstrumentBatch instrumentBatch;
    // The batch exists only when a template is written, and `copy` uses it only in that case.
    std::optional<CProfileBatch> fileBatch;
    if (!dstFile.bSettings)
        fileBatch.emplace(dstFile.strPath);
    auto copy = [&](const CString& srcSection, const CString& dstSection, const CString& key, const char* def) {
        CString value = srcFile.bSettings
            ? GetInstrumentString(srcSection, key, def)
            : GetPrivateProfileString(ProgramSection::Named(srcSection), key, def, srcFile.strPath);
        // Longer values are cut to 254 characters; the 84-character map fits whole.
        if (value.GetLength() > 254)
            value = value.Left(254);
        if (dstFile.bSettings)
            instrumentBatch.WriteString(dstSection, key, value);
        else
            fileBatch->WriteString(dstSection, key, value);
    };
    for (int n = 1; n <= TIME_BAND_PERIODS; ++n) {
        const CString src = srcPrefix + IntToString(n);
        const CString dst = dstPrefix + IntToString(n);
        for (int j = 1; j <= TIME_BAND_SWITCHES; ++j) {
            copy(src, dst, Key("Hour ", j), "00");
            copy(src, dst, Key("Minute ", j), "00");
            copy(src, dst, Key("Fascia ", j), "0");
        }
        for (int d = 1; d <= 7; ++d)
            copy(src, dst, Key("Day", d), "0");
        if (conditions.bEighthDay)
            copy(src, dst, "Day8", "0");
        for (int m = 1; m <= 12; ++m)
            copy(src, dst, Key("Month", m), "0");
    }
    // The template's name is the part by which the longer prefix is longer.
    const bool loading = srcPrefix.GetLength() > dstPrefix.GetLength();
    // With "Office Period " (14 characters) and "Period " (7), the first 7 characters, "Office ",
    // are the name, and the other sections become "Office Month_Day" and "Office Holiday".
    // Prefixes of equal length give an empty name, so both sides use the plain section names.
    const CString name = loading ? srcPrefix.Left(srcPrefix.GetLength() - dstPrefix.GetLength())
                                 : dstPrefix.Left(dstPrefix.GetLength() - srcPrefix.GetLength());
    const CString srcName = loading ? name : CString();
    const CString dstName = loading ? CString() : name;
    if (conditions.bMonthMap)
        copy(srcName + kMonthDay, dstName + kMonthDay, kMapKey, CString('0', MONTH_DAY_CELLS));
    if (conditions.bHoliday) {
        const CString src = srcName + kHoliday;
        const CString dst = dstName + kHoliday;
        copy(src, dst, "Enable", "0");
        if (conditions.bMonthMap)
            copy(src, dst, "Period", "0");
        for (int i = 1; i <= TIME_BAND_HOLIDAYS; ++i) {
            copy(src, dst, Key("Day_", i), "0");
            // A missing row has no month (12), not January.
            copy(src, dst, Key("Month_", i), "12");
        }
    }
}

CString MonthDayMapForEditing(const CString& stored)
{
    return stored.GetLength() == MONTH_DAY_CELLS ? stored : CString('0', MONTH_DAY_CELLS);
}

int MonthDayCellItem(char cell)
{
    if (cell == 'A')
        return 10;
    return cell >= '0' && cell <= '9' ? cell - '0' : 0;
}

void WritePeriodFlagsFromMap(const CString& map)
{
    // `map` must hold 84 characters, since its cells are read below without a length check.
    // MonthDayMapForEditing returns such a text for any input.
    CInstrumentBatch batch;
    for (int n = 1; n <= TIME_BAND_PERIODS; ++n) {
        const CString section = PeriodSection(n);
        // The eighth day flag is cleared too, although the map has only seven day types and so
        // never sets it again.
        for (int d = 1; d <= 8; ++d)
            batch.WriteInt(section, Key("Day", d), 0);
        for (int m = 1; m <= 12; ++m)
            batch.WriteInt(section, Key("Month", m), 0);
    }
    for (int d = 0; d < 7; ++d)
        for (int m = 0; m < 12; ++m) {
            // Cell 14 is day type index 1 and month index 2 (1 * 12 + 2), so it sets "Day2" and
            // "Month3" of the period it names.
            const int period = MonthDayCellItem(map[d * 12 + m]);
            if (period == 0)
                continue;
            const CString section = PeriodSection(period);
            batch.WriteInt(section, Key("Day", d + 1), 1);
            batch.WriteInt(section, Key("Month", m + 1), 1);
        }
}

int HolidayMonthDays(int monthIndex, int year)
{
    switch (monthIndex) {
    case 0: case 2: case 4: case 6: case 7: case 9: case 11:
        return 31;
    case 3: case 5: case 8: case 10:
        return 30;
    case 1:
        return year % 4 == 0 ? 29 : 28;
    default:
        return 0;
    }
}
