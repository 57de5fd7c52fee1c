// The text files of a RAM download: their names and place, the tests on
// what a file already holds, the title lines, and the energy and harmonics
// rows made from the instrument's answers. Whether an answer is taken and
// which command follows is the answer handlers' business; these write.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "state/MainFrameState.h"
#include "download/RamFiles.h"
#include "instrument/DateTimeText.h"
#include "instrument/StampGate.h"
#include "instrument/DownloadClass.h"
#include "instrument/FileUtils.h"
#include "state/Instrument.h"
#include "instrument/Release.h"
#include "instrument/SharedText.h"
#include "instrument/ValueParse.h"
#include "instrument/Variables.h"
#include "link/Frame.h"
#include "platform/LangStrings.h"
#include "platform/Paths.h"
#include "state/DownloadFolder.h"

namespace {

constexpr UINT IDS_TITLE_START = 60139;
constexpr UINT IDS_ENERGY_TITLES_SHORT = 60136;
constexpr UINT IDS_ENERGY_TITLES = 60156;
constexpr UINT IDS_NO_VARIABLE = 61426;
constexpr UINT IDS_LEVEL = 60159;
constexpr UINT IDS_LEVEL_UNIT = 60164;
constexpr UINT IDS_NOT_AVAILABLE = 61368;
constexpr UINT IDS_DATE_PREFIX = 61369;
constexpr UINT IDS_TIME_PREFIX = 61370;
constexpr UINT IDS_INTERVAL = 61371;
// Controls of the download notice. The row writers fill them after a row has been appended, the
// third with a memory level or an interval.
constexpr int kDateControl = 1164;
constexpr int kTimeControl = 1165;
constexpr int kLevelControl = 1166;
// Memory file types for RamFilePathForType. The type's name becomes the extension of a file name
// built from the serial number.
constexpr int kEnergyType = 1;
constexpr int kHarmonicsType = 4;
// Where an area's level stands in the memory status answer.
constexpr int kEnergyLevelAt = 8;
// Six characters are read from this position, so this area's level occupies 22 to 27 of the
// 35-character status and the energy level 8 to 13.
constexpr int kHarmonicsLevelAt = 22;
// A missing value in an energy row (the trailing blank is part of it), and
// in a harmonics row.
const char* const kNoEnergyValue = "---.- ";
const char* const kNoHarmonicValue = "---.-";
// The harmonics file's variables, in title and row order.
constexpr int kHarmonicCodes[6] = {1, 2, 3, 8, 9, 10};
// Orders 1 to 25 get numbered titles, but each channel has 26 columns, because the header puts one
// IDS_NO_VARIABLE column before them. The two constants must change together.
constexpr int kHarmonicOrders = 25;
constexpr int kHarmonicValues = 26;

// An empty text is refused as well, so a missing serial number or type name cannot yield a file
// name. The cast to unsigned char is needed because isalnum is undefined for negative values.
bool IsLettersAndDigits(const CString& text)
{
    if (text.IsEmpty())
        return false;
    for (char c : text.str())
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Reads the whole file; false when it cannot be opened.
bool ReadWholeFile(const CString& path, std::string* content)
{
    // Binary mode keeps "\r\n" as it stands in the file, so the lines that callers compare or
    // return still carry both characters.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        content->append(buffer, n);
    std::fclose(f);
    return true;
}

// The file's lines, each with its line end.
std::vector<std::string> Lines(const std::string& content)
{
    std::vector<std::string> lines;
    // "a\r\nb" gives "a\r\n" and "b". A final line end adds no empty line, and empty content gives
    // no lines.
    for (size_t start = 0; start < content.size();) {
        size_t end = content.find('\n', start);
        end = end == std::string::npos ? content.size() : end + 1;
        lines.push_back(content.substr(start, end - start));
        start = end;
    }
    return lines;
}

// The row writers pass a frame cut at STX, so position 0 is STX and the first payload character is
// at 1.
int Field(const CString& frame, int at, int count) { return AtoiC(frame.Mid(at, count).c_str()); }

// "%5.2f" / "%3.2f" of a value with the user's decimal separator.
CString FormatValue(const char* format, double value, char decimalSep)
{
    CString text = FormatC(format, value);
    text.Replace('.', decimalSep);
    return text;
}

// The energy values: the factor 60 / T of the record, none when the period
// is 0 or longer than an hour (the factor would be 0 and the row would show
// readings of 0).
CString EnergyValue(const CString& field, int period, char decimalSep)
{
    if (period <= 0 || period > 60)
        return kNoEnergyValue;
    const float value = ParseValueWithSuffix(field.c_str(), 5);
    // The factor is a whole-number quotient: a period of 15 gives 4, so a parsed value of 12.5
    // becomes 50.00, while a period of 60 leaves the value unchanged.
    return FormatValue("%5.2f", static_cast<double>(value * static_cast<float>(60 / period)), decimalSep);
}

// Level text of an area of the memory status answer, as the notice shows it.
CString LevelText(const CString& status, int at)
{
    CString text = LoadLangString(IDS_LEVEL);
    // The level positions hold only for a status of exactly 35 characters; with another length the
    // notice shows the "not available" text.
    if (status.GetLength() != 35)
        return text + LoadLangString(IDS_NOT_AVAILABLE);
    CString level = status.Mid(at, 6);
    // Just the first zero becomes a blank, which keeps the width at six: "012345" is shown as "
    // 12345" and "001234" as " 01234".
    if (level[0] == '0')
        level = " " + level.Mid(1);
    return text + " " + level + LoadLangString(IDS_LEVEL_UNIT);
}


} // namespace

// An empty result means that no usable name exists. RamFilePathForType passes it on as an empty
// path, and the row writers turn that into a file error.
CString CMainFrameState::RamFileName(int memoryFileType)
{
    CInstrument* p = g_pInstrument;
    const CString extension = GetMemoryFileTypeName(memoryFileType);
    // Serial number and type name end up in a file name: nothing but
    // letters and digits may, so the name cannot leave its folder.
    if (!p || !IsLettersAndDigits(p->m_strSerialNumber) || !IsLettersAndDigits(extension))
        return CString();
    return p->MakeSerialFileName(extension);
}

CString CMainFrameState::RamFilePath(const CString& name)
{
    if (IsRamFamilyModel(g_pInstrument) && m_strDataPath != m_strDownloadPath)
        return m_strDataPath; // the file the user chose
    if (name.IsEmpty() || m_strDownloadPath.IsEmpty())
        return CString();
    // This runs on each call that gets here, so also for the tests that merely read, such as
    // DownloadFileHasData.
    MakeDefaultDownloadFolder(m_strDownloadPath);
    return JoinPath(m_strDownloadPath, name);
}

// The chosen file is tested before the name is built, so it serves even when the serial number
// gives no name. Both memory types then share that one path.
CString CMainFrameState::RamFilePathForType(int memoryFileType)
{
    if (IsRamFamilyModel(g_pInstrument) && m_strDataPath != m_strDownloadPath)
        return m_strDataPath;
    const CString name = RamFileName(memoryFileType);
    return name.IsEmpty() ? CString() : RamFilePath(name);
}

// Returns the last line holding '=', with its line end. A file that cannot be opened and a file
// without such a line both give an empty text.
CString CMainFrameState::ReadLastKeyLine(const CString& name)
{
    std::string content;
    if (!ReadWholeFile(RamFilePath(name), &content))
        return CString();
    std::string last;
    for (const std::string& line : Lines(content))
        if (line.find('=') != std::string::npos)
            last = line;
    return CString(last);
}

// Each archive title found replaces the earlier result, so the line after the last title decides.
// It is compared with its line end, which the expected text must therefore contain. A title on the
// file's last line resets the result to empty.
BOOL CMainFrameState::ArchiveMatchesInstrument(const CString& name, const CString& expected)
{
    std::string content;
    if (!ReadWholeFile(RamFilePath(name), &content))
        return FALSE;
    const std::vector<std::string> lines = Lines(content);
    std::string following;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("HVL2400 Min/Med/Max Archive") != std::string::npos)
            following = i + 1 < lines.size() ? lines[i + 1] : std::string();
    return following == expected.str();
}

// Judges the first line only: TRUE means a title is already there, and the header writers then
// append nothing. A file that is absent, empty or begins with a row gives FALSE.
BOOL CMainFrameState::DownloadFileHasData(const CString& name)
{
    FILE* f = std::fopen(RamFilePath(name).c_str(), "rb");
    if (!f)
        return FALSE;
    // fgets stores at most 4095 characters here, so a longer title line is judged by its
    // beginning.
    char line[4096] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!read)
        return FALSE;
    // A title line has letters; rows have none. The line's last character
    // (its line end, or a cut) does not count.
    const size_t length = std::strlen(line);
    // Written as i + 1 < length because length - 1 would wrap round to a huge value for a length
    // of 0, which a line beginning with NUL gives.
    for (size_t i = 0; i + 1 < length; ++i)
        if (std::isalpha(static_cast<unsigned char>(line[i])))
            return TRUE;
    return FALSE;
}

BOOL CMainFrameState::WriteEnergyFileHeader(const CString& name)
{
    if (DownloadFileHasData(name))
        return TRUE;
    CInstrument* p = g_pInstrument;
    CString tail;
    if (p) {
        const CString& release = p->m_strRelease;
        // The threshold is the first argument. Below release 5.19 these models get an empty tail,
        // and the title start stands alone. WriteRamEnergyRow uses the same release to choose
        // between 6 and 8 values for the first of these model groups.
        if (p->IsKdx9201OrKdx9200Rel500() || p->IsKdx9300() || p->IsKdx7110())
            tail = IsReleaseAtLeast(5.19f, release) ? LoadLangString(IDS_ENERGY_TITLES) : CString();
        else if (p->IsKdx7300OrKdx7140S() || p->IsHvl7100())
            tail = LoadLangString(IDS_ENERGY_TITLES);
        else
            tail = LoadLangString(IDS_ENERGY_TITLES_SHORT);
    }
    CString title = LoadLangString(IDS_TITLE_START);
    // The title start ends with a tab that only a following title needs.
    if (tail.IsEmpty() && !title.IsEmpty())
        title = title.Left(title.GetLength() - 1);
    const CString path = RamFilePath(name);
    // An empty path skips the append. Either failure stops the download before the caller sees
    // FALSE.
    if (path.IsEmpty() || !AppendToFile(path, title + tail + "\r\n")) {
        StopDownloadForFile(path, errno);
        return FALSE;
    }
    return TRUE;
}

// The title row must match WriteRamHarmonicsRow column for column: date and time titles, then 6
// variables of 26 columns each, 156 in all.
BOOL CMainFrameState::WriteHarmonicsFileHeader(const CString& name)
{
    if (DownloadFileHasData(name))
        return TRUE;
    CString title = LoadLangString(IDS_TITLE_START);
    const CString none = LoadLangString(IDS_NO_VARIABLE);
    for (int code : kHarmonicCodes) {
        title += none + "\t";
        const CString shortName = GetVariableShortName(code);
        // The tab is left out after the row's very last title. The test relies on code 10 standing
        // last in kHarmonicCodes, so a new order there needs a new test here.
        for (int order = 1; order <= kHarmonicOrders; ++order)
            title += shortName + "[" + FormatC("%d", order) + "]" + (code == 10 && order == kHarmonicOrders ? "" : "\t");
    }
    const CString path = RamFilePath(name);
    if (path.IsEmpty() || !AppendToFile(path, title + "\r\n")) {
        StopDownloadForFile(path, errno);
        return FALSE;
    }
    return TRUE;
}

// Decodes one of three layouts, passes the stamp through the gate, appends the row and then
// updates the notice. RAM_ROW_REFUSED is returned before anything has been written, so a repeated
// read cannot duplicate a row.
int CMainFrameState::WriteRamEnergyRow(const CString& frame)
{
    CInstrument* p = g_pInstrument;
    if (!p)
        return RAM_ROW_REFUSED;
    int stx = -1;
    int etx = -1;
    if (!FindFrameSpan(frame, &stx, &etx))
        return RAM_ROW_REFUSED;
    const CString f = frame.Mid(stx, etx - stx + 1); // positions count from STX
    const int bodyLength = etx - stx - 1;

    const BOOL family = IsRamFamilyModel(p);
    const BOOL hvl = !family && p->IsHvl7100();
    // Day, month and two-digit year stand at 4, 6 and 8 in all three layouts; what follows them
    // differs.
    int year = Field(f, 8, 2), month = Field(f, 6, 2), day = Field(f, 4, 2);
    int hour = 0, minute = 0, period = 15;
    std::vector<CString> values;
    CString intervalText;
    if (family) {
        period = Field(f, 10, 2);
        const int interval = Field(f, 12, 4);
        // Intervals are counted from midnight: number 37 of 15 minutes is 555 minutes, so 9:15.
        // Number 96 gives 24:00, which PassRamStamp moves to the next day.
        hour = interval * period / 60;
        minute = interval * period % 60;
        const int count =
            p->IsKdx9201OrKdx9200Rel500() && !IsReleaseAtLeast(5.19f, p->m_strRelease) ? 6 : 8;
        for (int i = 0; i < count; ++i)
            values.push_back(EnergyValue(f.Mid(16 + 6 * i, 6), period, m_chDecimalSep));
    } else if (hvl) {
        hour = Field(f, 10, 2);
        minute = Field(f, 12, 2);
        period = Field(f, 14, 2);
        // Fifteen payload characters precede the values and each value takes six: 15 + 2 * 6 = 27,
        // 15 + 6 * 6 = 51. A length not listed is read as eight values.
        const int count = bodyLength == 27 ? 2 : bodyLength == 33 ? 3 : bodyLength == 39 ? 4 : bodyLength == 51 ? 6 : 8;
        std::vector<CString> received;
        for (int i = 0; i < count; ++i)
            received.push_back(EnergyValue(f.Mid(16 + 6 * i, 6), period, m_chDecimalSep));
        // The row keeps eight columns whatever was received. With six values, numbers 0 to 2 stay
        // in place and 3 to 5 move to columns 4 to 6, so columns 3 and 7 keep the placeholder.
        values.assign(8, kNoEnergyValue);
        for (int i = 0; i < count; ++i)
            values[static_cast<size_t>(count == 6 && i >= 3 ? i + 1 : i)] = received[static_cast<size_t>(i)];
        intervalText = "-----";
    } else {
        // This layout carries no period, so the initial 15 minutes hold for both the time and the
        // factor 4 in EnergyValue.
        intervalText = f.Mid(10, 2);
        const int interval = Field(f, 10, 2);
        hour = interval * 15 / 60;
        minute = interval * 15 % 60;
        values.push_back(EnergyValue(f.Mid(12, 6), period, m_chDecimalSep));
        values.push_back(EnergyValue(f.Mid(18, 6), period, m_chDecimalSep));
    }

    const std::optional<GatedStamp> stamp = PassRamStamp(year, month, day, hour, minute);
    if (!stamp)
        return RAM_ROW_WRITTEN; // taken: left out and counted
    const CString date = StampDateText(*stamp, StampStyle::Frame());
    const CString time = StampTimeText(*stamp, StampStyle::Frame());
    CString row = date + "\t" + time;
    for (const CString& value : values)
        row += "\t" + value;
    row += "\r\n";

    const CString path = RamFilePathForType(kEnergyType);
    // Slot 0 is for the energy file and slot 1 for the harmonics file. It is set before the
    // append, so it also names a file whose write then fails.
    p->m_astrDownloadName[0] = FileNameOfPath(path);
    if (path.IsEmpty() || !AppendToFile(path, row)) {
        StopDownloadForFile(path, errno);
        return RAM_ROW_FILE_ERROR;
    }
    if (m_pDownloadProgressDlg) {
        StepDownloadNoticeAnimation();
        SetDownloadProgressText(kDateControl, LoadLangString(IDS_DATE_PREFIX) + date);
        SetDownloadProgressText(kTimeControl, LoadLangString(IDS_TIME_PREFIX) + time);
        SetDownloadProgressText(kLevelControl, family ? LevelText(p->m_strDataType, kEnergyLevelAt)
                                                      : LoadLangString(IDS_INTERVAL) + intervalText);
    }
    return RAM_ROW_WRITTEN;
}

int CMainFrameState::WriteRamHarmonicsRow(const CString& frame)
{
    CInstrument* p = g_pInstrument;
    if (!p)
        return RAM_ROW_REFUSED;
    int stx = -1;
    int etx = -1;
    if (!FindFrameSpan(frame, &stx, &etx))
        return RAM_ROW_REFUSED;
    const CString f = frame.Mid(stx, etx - stx + 1);
    // Counts the payload plus one framing character: 796 here means a payload of 795, that is 15
    // header characters and 6 * 130 of values.
    const int frameLength = etx - stx;

    int year, month, day, hour, minute, start;
    CString intervalText;
    if (frameLength == 796 && p->IsKdx9200FamNoVRel530OrKdx7110Fam()) {
        const int period = Field(f, 4, 2);
        day = Field(f, 6, 2);
        month = Field(f, 8, 2);
        year = Field(f, 10, 2);
        const int interval = Field(f, 12, 4);
        hour = interval * period / 60;
        minute = interval * period % 60;
        start = 16;
    } else {
        day = Field(f, 4, 2);
        month = Field(f, 6, 2);
        year = Field(f, 8, 2);
        intervalText = f.Mid(10, 3);
        // The three digits number quarter hours: 37 gives hour 9 and minute 1 * 15, so 9:15, and
        // 96 gives 24:00.
        const int quarter = Field(f, 10, 3);
        hour = quarter / 4;
        minute = quarter % 4 * 15;
        start = 13;
    }

    // Channels with values by wiring mode; the others hold placeholders.
    static const unsigned kChannelsWithValues[8] = {0x3F, 0x00, 0x28, 0x08, 0x38, 0x38, 0x1B, 0x09};
    const int wiring = p->m_nWiringMode;
    // Bit n stands for channel n, so a mask of 0x08 reads channel 3 alone. A wiring mode outside 0
    // to 7 measures nothing and the row holds placeholders throughout.
    const unsigned measured = wiring >= 0 && wiring < 8 ? kChannelsWithValues[wiring] : 0;
    CString values;
    for (int channel = 0; channel < 6; ++channel)
        for (int k = 0; k < kHarmonicValues; ++k) {
            CString value = kNoHarmonicValue;
            if (measured & (1u << channel)) {
                // A channel takes 26 * 5 = 130 characters. With start 13, value 2 of channel 3 is
                // at 13 + 390 + 10 = 413.
                const CString field = f.Mid(start + 130 * channel + 5 * k, 5);
                // Mid gives a short field past the frame's end, which the length test catches. The
                // check runs before the stamp gate, so a record that is read again has not been
                // counted there.
                if (field.GetLength() != 5 || !ContainsOnlyValueChars(field, ""))
                    return RAM_ROW_REFUSED; // the whole record is asked for again
                value = FormatValue("%3.2f", ParseValueWithSuffix(field.c_str(), 4) / 100.0, m_chDecimalSep);
            }
            values += (channel == 0 && k == 0 ? "" : "\t") + value;
        }

    const std::optional<GatedStamp> stamp = PassRamStamp(year, month, day, hour, minute);
    if (!stamp)
        return RAM_ROW_WRITTEN; // taken: left out and counted
    const CString date = StampDateText(*stamp, StampStyle::Frame());
    const CString time = StampTimeText(*stamp, StampStyle::Frame());

    const CString path = RamFilePathForType(kHarmonicsType);
    p->m_astrDownloadName[1] = FileNameOfPath(path);
    if (path.IsEmpty() || !AppendToFile(path, date + "\t" + time + "\t" + values + "\r\n")) {
        StopDownloadForFile(path, errno);
        return RAM_ROW_FILE_ERROR;
    }
    if (m_pDownloadProgressDlg) {
        StepDownloadNoticeAnimation();
        SetDownloadProgressText(kDateControl, LoadLangString(IDS_DATE_PREFIX) + date);
        SetDownloadProgressText(kTimeControl, LoadLangString(IDS_TIME_PREFIX) + time);
        SetDownloadProgressText(kLevelControl, IsRamFamilyModel(p) ? LevelText(p->m_strDataType, kHarmonicsLevelAt)
                                                                   : LoadLangString(IDS_INTERVAL) + intervalText);
    }
    return RAM_ROW_WRITTEN;
}

// EnergyValue is local to this file; through this function other files get the same factor and
// placeholder as the RAM rows.
CString RamEnergyValueText(const CString& field, int period, char decimalSep)
{
    return EnergyValue(field, period, decimalSep);
}

std::optional<GatedStamp> PassRamStamp(int year, int month, int day, int hour, int minute, int second)
{
    // Must come before the gate, which would otherwise be given a day past the month's end.
    RollOverMonthEnd(year, month, day);
    if (hour == 24 && minute == 0 && second == 0) {
        // The gate is given 00:00 of the same day and a full day is added afterwards: 24:00 on 31
        // December becomes 00:00 on 1 January. An hour of 24 with other minutes gets no such
        // treatment and goes to the gate as it is.
        const std::optional<GatedStamp> midnight = StampGate::Pass(StampFields {year, month, day, 0, 0, 0});
        if (midnight)
            return midnight->Plus(24 * 3600);
        return midnight;
    }
    return StampGate::Pass(StampFields {year, month, day, hour, minute, second});
}

CString RamLevelText(const CString& status, int at)
{
    return LevelText(status, at);
}

// Unlike the row writers, this does not stop the download on a failure; the caller has to act on
// false.
bool AppendRamText(const CString& path, const CString& text)
{
    return AppendToFile(path, text);
}
