/*
 * Turns the instrument's memory directory text into the lines, texts and button states of the
 * stored-files page, and starts the commands that act on those files. LoadDirectory splits the
 * text into display lines and a parallel list of file records; a position in one is the same file
 * in the other, and selection, marks and downloads rely on that. Commands go out through the main
 * frame's shared state, either by setting the current operation or through its command queue.
 * OnRefreshTimer asks for the directory again when the link is idle and no line is marked, and
 * keeps a running read of the file setups going.
 */
#include "memory/files/FlashMemoryModel.h"

#include <cmath>
#include <cstdlib>

#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "platform/LangStrings.h"
#include "instrument/Release.h"
#include "instrument/SharedText.h"
#include "link/CaptureLog.h"

namespace {

CString Field(const CString& list, int index) { return ExtractListItem(list, index, ','); }

// Reads a hexadecimal field, so "0C" gives 12. Text without a leading number, a negative value or
// one above FFFF gives 0, which is also a real type code; an unreadable type is therefore listed
// as type 0.
int HexValue(const CString& text)
{
    const char* s = text.c_str();
    char* end = nullptr;
    long value = std::strtol(s, &end, 16);
    if (end == s || value < 0 || value > 0xFFFF)
        return 0;
    return static_cast<int>(value);
}

long DecimalValue(const CString& text) { return std::strtol(text.c_str(), nullptr, 10); }

CString StripLeadingZeros(CString text)
{
    text.TrimLeft('0');
    return text;
}

// Size column: n / 1024 "." and n mod 1024 in three digits (padded, or cut
// to its first three).
CString SizeText(const CString& field)
{
    // 1536 gives "1.512": one whole 1024, then the remainder 512. A negative number counts as 0,
    // and 1030 gives "1.006" because the remainder is padded to three digits.
    long n = DecimalValue(field);
    if (n < 0)
        n = 0;
    CString rest = FormatC("%03ld", n % 1024);
    return FormatC("%ld.", n / 1024) + rest.Left(3);
}

CString FormatPercent(double value) { return FormatC("%.2f%%", value); }

// The main frame must exist before anything here calls this, as the pointer is dereferenced at
// once.
CMainFrameState& Frame() { return *GetMainFrame(); }

// The size column of a percent-memory file whose entry gives no share.
const char kNoUsage[] = "--";

// Five digits: the hundredths of per cent of a percent-memory entry.
bool IsUsageField(const CString& field)
{
    if (field.GetLength() != 5)
        return false;
    for (int i = 0; i < 5; ++i)
        if (field[i] < '0' || field[i] > '9')
            return false;
    return true;
}

} // namespace

// The values 1, 2 and 4 are taken as megabytes whatever follows them, so "2M" and "2" both give
// 2048, while "512" stays 512. Text without a number gives 0, which LoadDirectory treats as an
// unknown size.
int MemorySizeKB(const CString& ramSize)
{
    int n = std::atoi(ramSize.c_str());
    if (n == 1 || n == 2 || n == 4)
        n *= 1024;
    return n < 0 ? 0 : n;
}

// Expects the five digits that IsUsageField checks for. "01234" becomes "012.34" and then "12.34";
// "00005" becomes ".05" once the zeros are gone and gets one zero back, "0.05"; "10000" gives
// "100.00".
CString UsageText(const CString& field)
{
    CString text = field.Left(3) + "." + field.Right(2);
    text.TrimLeft('0');
    if (text.GetAt(0) == '.')
        text = "0" + text;
    return text;
}

// The units text holds the day, hour and minute letters at positions 0 to 2 and the seconds unit
// from 3 on. The full time is built first and then cut at the first separator, which leaves days
// and the next larger part: with units "dhms" and ':' as separator, 93784 seconds build "1d
// 2h:3m:4s" and return "1d 2h", and 184 seconds return "3m".
CString SecondsText(long seconds, const CString& units, char timeSep)
{
    if (seconds < 0)
        seconds = 0;
    const long d = seconds / 86400, h = (seconds % 86400) / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
    CString text;
    if (d)
        text += FormatC("%ld%c ", d, units.GetAt(0));
    if (h)
        text += FormatC("%ld%c%c", h, units.GetAt(1), timeSep);
    text += FormatC("%ld%c%c%ld", m, units.GetAt(2), timeSep, s) + units.Mid(3);
    const int cut = text.Find(timeSep);
    return cut >= 0 ? text.Left(cut) : text;
}

// Lower-case letters are refused too, so "0a" does not pass. Identifiers are later appended to
// command texts and joined with commas, so a comma or semicolon let through here would shift the
// fields of those texts.
BOOL IsValidFileId(const CString& id)
{
    if (id.GetLength() != 2)
        return FALSE;
    for (int i = 0; i < 2; ++i) {
        const char c = id[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')))
            return FALSE;
    }
    return TRUE;
}

// Gives the multiplier that FormatRemainingTimeText uses for files of type 2. It depends on the
// character at position 10 of the release text, but only for the listed instrument families; other
// instruments, and no instrument at all, get 26.
int HarmonicRateFactor()
{
    CInstrument* instrument = g_pInstrument;
    if (!instrument)
        return 26;
    const char letter = instrument->m_strRelease.GetAt(10);
    const bool family = instrument->IsKdx9201OrKdx9200Rel500() || instrument->IsKdx9300() ||
                        instrument->IsKdx7110() || instrument->IsKdx7300OrKdx7140S();
    if (family && letter == 'B')
        return 32;
    if (family && (letter == 'C' || letter == 'D'))
        return 50;
    return 26;
}

// Adds up how many bytes per minute the files write and divides the free memory by that. One type
// 0 file with 10 variables and a period of 15 writes (240 * 10 + 720) / 15 = 208 bytes a minute;
// 1024 KB with nothing used then last 5041 minutes, returned as "3d 12h 1m". Without a file of
// type 0 to 3 there is no rate, and dashes are returned.
CString FormatRemainingTimeText(const std::vector<FlashFileRecord>& files, double usedKB, const CString& ramSize,
                                int harmonicFactor)
{
    // Here the letter M in the text decides on megabytes, unlike MemorySizeKB, which goes by the
    // number.
    double memoryKB = std::atoi(ramSize.c_str());
    if (ramSize.Find('M') >= 0 || ramSize.Find('m') >= 0)
        memoryKB *= 1024;
    double rate = 0; // bytes per minute
    bool endless = false;
    for (const FlashFileRecord& file : files) {
        const double v = file.m_nVariableCount;
        double bytes = 0;
        switch (file.m_nType) {
        case 0: bytes = 240 * v + 720; break;
        case 1:
        case 3: bytes = 120 * v + 720; break;
        case 2: bytes = 120.0 * harmonicFactor * v + 720; break;
        // Other types are skipped before their period is looked at, so a zero period in one of
        // them does not force the "0m" result.
        default: continue;
        }
        if (file.m_nIntegrationTime <= 0) {
            // Filled at once: no time is left.
            endless = true;
            continue;
        }
        rate += bytes / file.m_nIntegrationTime;
    }
    // Tested before the rate: a file with a zero period adds nothing to the rate, and alone it
    // would otherwise end in the dashes below.
    if (endless)
        return "0m";
    if (rate <= 0)
        return "------";
    double free = (memoryKB - usedKB) * 1024;
    // Use above the capacity makes the free space negative; it then counts as no time left.
    long minutes = free > 0 ? static_cast<long>(free / rate) : 0;
    const long days = minutes / 1440, hours = (minutes % 1440) / 60;
    minutes %= 60;
    CString text;
    if (days)
        text += FormatC("%ldd ", days);
    if (hours)
        text += FormatC("%ldh ", hours);
    return text + FormatC("%ldm", minutes);
}

BOOL CFlashMemoryModel::IsPercentMemoryInstrument()
{
    CInstrument* instrument = g_pInstrument;
    return instrument && (instrument->IsKdx9300() || instrument->IsKdx7300OrKdx7140S()) &&
           IsReleaseAtLeast(2.0f, instrument->m_strRelease);
}

BOOL CFlashMemoryModel::IsEn50160Instrument()
{
    CInstrument* instrument = g_pInstrument;
    return instrument && (instrument->HasVdropOption() || instrument->HasMmavgOption() || instrument->HasWcapOption());
}

// An item that was never set counts as enabled, and in IsItemShown as shown, so the maps hold just
// the items some method has touched.
bool CFlashMemoryModel::IsItemEnabled(int id) const
{
    auto it = m_enabled.find(id);
    return it == m_enabled.end() || it->second;
}

bool CFlashMemoryModel::IsItemShown(int id) const
{
    auto it = m_shown.find(id);
    return it == m_shown.end() || it->second;
}

CString CFlashMemoryModel::GetItemText(int id) const
{
    auto it = m_texts.find(id);
    return it == m_texts.end() ? CString() : it->second;
}

// The count is cleared along with the records because ReadFileSetups and OnRefreshTimer use count
// - 1 as an index into them.
void CFlashMemoryModel::DeleteFileRecords()
{
    m_arrFiles.clear();
    Frame().m_nFileSetupsToRead = 0;
}

void CFlashMemoryModel::InitControls()
{
    CInstrument& instrument = *g_pInstrument;
    const BOOL percent = IsPercentMemoryInstrument();
    if (percent)
        ShowItem(IDC_FM_READ_SETUPS, false);
    if (m_bPanelMode) {
        for (int id : {IDC_FM_TOGGLE, IDC_FM_ERASE, IDC_FM_NEW_FILE, IDC_FM_READ_SETUPS})
            EnableItem(id, false);
    }
    const bool mmavg = percent && instrument.HasMmavgOption();
    const bool vdrop = percent && instrument.HasVdropOption();
    ShowItem(IDC_FM_LABEL_USAGE, mmavg || vdrop);
    ShowItem(IDC_FM_EN50160_USAGE, mmavg || vdrop);
    ShowItem(IDC_FM_LABEL_MMAVG, mmavg);
    ShowItem(IDC_FM_MMAVG_TIME, mmavg);
    // The read-mode button is visible on percent-memory instruments but starts disabled;
    // OnSelChangeFiles enables it when file "0A" is selected.
    ShowItem(IDC_FM_READ_MODE, percent);
    if (percent)
        EnableItem(IDC_FM_READ_MODE, false);
}

// Builds the same short form as SecondsText, but from digits already split into parts. "001023004"
// gives 1 day, 2 hours, 30 minutes and 4 seconds and, cut at the first separator, shows the days
// and hours only. Parts that are all zeros are left out, except the seconds, which fall back to
// "0" so that the text is never just a unit.
CString CFlashMemoryModel::RemainingTimeFromEntry(const CString& entry) const
{
    // DDDHHMMSS at characters 41-49 of the entry.
    if (entry.GetLength() < 50)
        return "------";
    const CString field = entry.Mid(41, 9);
    const CString units = LoadLangString(326);
    const char sep = Frame().m_chTimeSep;
    CString days = StripLeadingZeros(field.Left(3));
    CString hours = StripLeadingZeros(field.Mid(3, 2));
    CString minutes = StripLeadingZeros(field.Mid(5, 2));
    CString seconds = StripLeadingZeros(field.Mid(7, 2));
    if (seconds.IsEmpty())
        seconds = "0";
    CString text;
    if (!days.IsEmpty())
        text += days + units.GetAt(0) + " ";
    if (!hours.IsEmpty())
        text += hours + units.GetAt(1) + sep;
    if (!minutes.IsEmpty())
        text += minutes + units.GetAt(2) + sep;
    text += seconds + units.Mid(3);
    const int cut = text.Find(sep);
    if (cut >= 0)
        text = text.Left(cut);
    // A field filled with dashes passes through the steps above with its units added, so it is
    // recognised here and replaced as a whole.
    if (text.Find("---") >= 0)
        text = "------";
    return text;
}

// Rebuilds lines, records, usage texts and button states from m_strDirectory. The current
// instrument must be set. Marks are lost, since the new lines start unmarked, while the selection
// is carried over by position.
void CFlashMemoryModel::LoadDirectory()
{
    CMainFrameState& frame = Frame();
    CInstrument& instrument = *g_pInstrument;
    const BOOL percent = IsPercentMemoryInstrument();
    const BOOL vdrop = instrument.HasVdropOption();
    const BOOL mmavg = instrument.HasMmavgOption();

    // 1-2
    const int remembered = m_nSelection < 0 ? 0 : m_nSelection;
    if (instrument.HasMemoryLettersRDNoF())
        ShowItem(IDC_FM_READ_SETUPS, false);
    m_lines.clear();
    m_nSelection = -1;
    DeleteFileRecords();
    // 3
    if (m_strDirectory == "E004") {
        // This answer leaves an empty list on show: lines and records were already cleared above,
        // and the usage texts and most button states are not worked out again.
        ShowMembers();
        return;
    }
    // 4
    m_strDirectory = ";" + m_strDirectory;
    const int memoryKB = MemorySizeKB(instrument.m_strRamSize);
    const CString fileWord = LoadLangString(60640);
    const CString typeNames = LoadLangString(60641);
    const CString modeNames = LoadLangString(62603);
    const CString units = LoadLangString(326);
    double used = 0;
    // The semicolon put in front makes the first entry item 1, which is why counting starts there.
    // It is added to the member itself, so m_strDirectory has to be set afresh before each call:
    // with a second semicolon item 1 would be empty and the list would end at once.
    for (int k = 1;; ++k) {
        const CString entry = ExtractListItem(m_strDirectory, k, ';');
        if (entry.IsEmpty())
            break;
        const CString id = Field(entry, 0);
        if (!IsValidFileId(id)) {
            // Instrument text never reaches a command or a file name.
            AppendCaptureLog("Memory list: entry " + FormatC("%d", k) + " has no valid file identifier; not listed");
            continue;
        }
        // Numbered by the lines already listed and not by k, so a rejected entry leaves no gap in
        // the file numbers.
        const int number = static_cast<int>(m_lines.size()) + 1;
        // The line is a comma list whose column numbers the other methods use: 1 file name, 2 type
        // name, 4 time or mode, 5 size or share, 6 state. Columns 0 and 3 stay empty; a request
        // for column 3 is answered with the identifier from the record.
        CString line = "," + fileWord + FormatC("%d", number);
        const int type = HexValue(Field(entry, 2));
        instrument.m_nMemoryTypeCode = type;
        CString typeName;
        // Type names start at item 2 of the list, so type 12 takes item 14. Item 15 is reached
        // only by the special case of type 9, because types from 13 on are shown as unknown first.
        if (type >= 13)
            typeName = "? ";
        else if (type == 9 && (instrument.m_strModeList == "2,5" || instrument.m_strModeList == "5") &&
                 instrument.IsWiringMode0Or6Or7())
            typeName = Field(typeNames, 15);
        else
            typeName = Field(typeNames, type + 2);
        line += "," + typeName + ",";

        CString column4;
        const CString blanks(' ', 11);
        switch (type) {
        case 4: case 7: case 8: case 9: case 11: case 12:
            column4 = blanks + Field(modeNames, 2);
            break;
        case 5: case 6: {
            const CString mode = Field(entry, 5);
            column4 = blanks + Field(modeNames, mode == "1" ? 1 : mode == "2" ? 2 : 3);
            break;
        }
        default: {
            const CString when = Field(entry, 1);
            // The twelve digits come as year, month, day, hour, minute and second, and the day is
            // moved to the front: "AABBCCDDEEFF" shows as "CC/BB/AA DD:EE:FF". Any other length
            // gives the zero time.
            if (when.GetLength() == 12)
                column4 = when.Mid(4, 2) + "/" + when.Mid(2, 2) + "/" + when.Left(2) + " " + when.Mid(6, 2) + ":" +
                          when.Mid(8, 2) + ":" + when.Mid(10, 2);
            else
                column4 = "00/00/00 00:00:00";
        }
        }
        const bool isEn50160File = id == "00";
        if (isEn50160File && percent) {
            if (vdrop)
                m_strEn50160Usage = UsageText(Field(entry, 6)) + "%";
            if (mmavg) {
                m_strEn50160Usage = UsageText(Field(entry, 6)) + "%";
                m_strMmavgTime = Field(entry, 4) == "00"
                                     ? CString("------")
                                     : SecondsText(DecimalValue(Field(entry, 7)), units, frame.m_chTimeSep);
            }
        }
        // The usage has a point before its last two digits, so "100" is found in "100.00%" but not
        // in "1.00%" or "10.00%".
        ShowItem(IDC_FM_FULL, m_strEn50160Usage.Find("100") >= 0);
        line += "," + column4;

        // 7: size (the instrument's numbers use a point whatever the user's locale)
        CString sizeText = SizeText(Field(entry, 3));
        double size = AtofC(sizeText.c_str());
        const bool vdropOff = isEn50160File && vdrop && !IsWiringModeZeroOrSixToEight();
        CString column5;
        if (percent) {
            const CString usage = Field(entry, 6);
            if (IsUsageField(usage)) {
                column5 = UsageText(usage);
                const CString code = Field(entry, 2);
                // Files with these codes show their share but are not added to the used total. For
                // the others the share is turned into kilobytes: 12.50% of 2048 KB adds 256.
                if (code != "04" && code != "05" && code != "06" && code != "07" && code != "08")
                    used += AtofC(column5.c_str()) * memoryKB / 100;
            } else {
                // No share given: nothing made up (a download takes the size in bytes).
                column5 = kNoUsage;
            }
        } else {
            if (vdropOff) {
                size = 0;
                sizeText = "0.00";
            }
            column5 = sizeText;
            if (!(isEn50160File && (vdrop || mmavg)))
                used += size;
        }
        line += "," + column5;
        // 8: state
        const CString state = Field(entry, 4);
        // The state is kept as its display text, and OnSelChangeFiles and OnToggleFile compare it
        // with strings 77 and 76. Any other state gets the third text, which matches neither and
        // so disables the toggle button.
        UINT stateId = state == "1" ? 77 : state == "0" ? 76 : 59442;
        if (vdropOff)
            stateId = 76;
        line += "," + LoadLangString(stateId);
        // 9
        m_lines.push_back({line, 0});
        // The record keeps the size from field 3 even where the line shows a per cent share;
        // GetCheckedFieldList falls back on it when no share was given. The variable count and
        // integration time are not set here, yet FormatRemainingTime needs them.
        FlashFileRecord record;
        record.m_nType = type;
        record.m_dSize = size;
        record.m_strId = id;
        m_arrFiles.push_back(record);
        frame.m_nFileSetupsToRead += 1;
    }
    // 5
    if (memoryKB != 0) {
        // Entries that add up to more than the memory holds count as a full memory. With an
        // unknown size of 0 this block is skipped, which also avoids a division by zero.
        if (used > memoryKB)
            used = memoryKB;
        m_dUsedKB = used;
        const bool plain = memoryKB <= 1024 || memoryKB == 2048 || memoryKB == 4096;
        m_strUsedPercent = FormatPercent(100.0 * used / (plain ? memoryKB : 1024.0 * memoryKB));
    }
    // 6
    if (remembered < static_cast<int>(m_lines.size()))
        m_nSelection = remembered;
    // Nothing is selected when the remembered position no longer exists, for instance position 4
    // in a list of three lines, or when the list is empty. OnSelChangeFiles returns at once in
    // that case, so the buttons must be disabled here.
    if (m_nSelection < 0) {
        for (int id : {IDC_FM_OPEN, IDC_FM_ERASE, IDC_FM_TOGGLE, IDC_FM_DOWNLOAD})
            EnableItem(id, false);
    } else {
        EnableItem(IDC_FM_OPEN, true);
        EnableItem(IDC_FM_TOGGLE, true);
    }
    // 7
    if (IsAnswerFieldTwo(m_strDirectory, 34)) {
        ShowItem(IDC_FM_MODE_NOTICE, true);
        instrument.m_bMemoryDialogFlag = 1;
        if (instrument.HasMemoryLettersRDNoF()) {
            SetItemText(IDC_FM_MODE_NOTICE, LoadLangString(60668));
        } else {
            EnableItem(IDC_FM_TOGGLE, false);
            EnableItem(IDC_FM_NEW_FILE, false);
        }
    } else {
        ShowItem(IDC_FM_MODE_NOTICE, false);
        EnableItem(IDC_FM_NEW_FILE, true);
        instrument.m_bMemoryDialogFlag = 0;
    }
    // 8
    EnableItem(IDC_FM_READ_SETUPS, !m_arrFiles.empty());
    if (!instrument.HasRamOption() && vdrop) {
        ShowItem(IDC_FM_MODE_NOTICE, false);
        for (int id : {IDC_FM_TOGGLE, IDC_FM_ERASE, IDC_FM_NEW_FILE, IDC_FM_READ_SETUPS})
            EnableItem(id, false);
    } else if (!instrument.HasRamOption() && mmavg) {
        // Unlike the branch above, this one leaves the toggle button alone; for file "00"
        // OnSelChangeFiles sets it from the file's state.
        ShowItem(IDC_FM_MODE_NOTICE, false);
        for (int id : {IDC_FM_ERASE, IDC_FM_NEW_FILE, IDC_FM_READ_SETUPS})
            EnableItem(id, false);
    }
    // 9
    ShowMembers();
    // Has to come after the general button settings above, since it refines them for the selected
    // line.
    OnSelChangeFiles();
    // A list shown from the command panel's request only reads.
    if (m_bPanelMode)
        EnableItem(IDC_FM_NEW_FILE, false);
    // 10
    if (percent) {
        // Leaves room for the leading semicolon and the 50 characters that RemainingTimeFromEntry
        // needs from an entry; that method checks the chosen entry's own length again.
        if (m_strDirectory.GetLength() >= 53) {
            // On EN50160 instruments (WCAP only included) file "00" comes first.
            const int entryIndex = IsEn50160Instrument() ? 2 : 1;
            m_strRemainingTime = RemainingTimeFromEntry(ExtractListItem(m_strDirectory, entryIndex, ';'));
        } else {
            m_strUsedPercent = "------";
            m_strRemainingTime = "------";
        }
        ShowMembers();
    }
}

// Returns an empty text when no valid line is selected, which OnToggleFile uses as its sign to do
// nothing.
CString CFlashMemoryModel::GetSelectedField(int n)
{
    if (m_nSelection < 0 || m_nSelection >= static_cast<int>(m_lines.size()))
        return CString();
    if (n == 3) {
        FlashFileRecord* record = GetFileRecord(m_nSelection);
        return record ? record->m_strId : CString();
    }
    return Field(m_lines[static_cast<size_t>(m_nSelection)].text, n);
}

// Joins one column of the marked lines with commas, in list order. OnDownload calls it for
// identifiers, sizes and types and depends on equal positions in the three lists meaning the same
// file.
CString CFlashMemoryModel::GetCheckedFieldList(int n)
{
    const BOOL percent = IsPercentMemoryInstrument();
    CString list;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (!m_lines[i].check)
            continue;
        CString value;
        if (n == 3) {
            if (i >= m_arrFiles.size())
                continue;
            value = m_arrFiles[i].m_strId;
        } else {
            value = Field(m_lines[i].text, n);
            if (n == 5 && percent && value == kNoUsage) {
                if (i < m_arrFiles.size())
                    value = FormatC("%.3f", m_arrFiles[i].m_dSize);
            } else if (n == 5 && percent) {
                // Shares are turned back into kilobytes for the download. For the four types below
                // the share refers to 1024 KB, so 50.00 gives "512.00"; otherwise it refers to the
                // whole memory, where 50.00 of 2048 KB gives "1024.00".
                const int t = FindMemoryFileType(Field(m_lines[i].text, 2));
                const double pct = AtofC(value.c_str());
                if (t == 6 || t == 7 || t == 9 || t == 10) {
                    value = FormatC("%.02f", pct * 1024 / 100);
                } else if (t == 8) {
                    for (const FlashFileRecord& record : m_arrFiles)
                        if (record.m_strId == "10")
                            value = FormatC("%.02f", record.m_dSize);
                } else {
                    value = FormatC("%.02f", pct * MemorySizeKB(g_pInstrument->m_strRamSize) / 100);
                }
            }
        }
        if (!list.IsEmpty())
            list += ",";
        list += value;
    }
    return list;
}

int CFlashMemoryModel::FindNextChecked(int start) const
{
    const int count = static_cast<int>(m_lines.size());
    if (start >= count)
        return 0;
    for (int i = start < 0 ? 0 : start; i < count; ++i)
        if (m_lines[static_cast<size_t>(i)].check)
            return i;
    return count;
}

// A negative index means the first marked line; without one, FindNextChecked's result fails the
// range check and null is returned. The pointer leads into m_arrFiles and is no longer valid once
// LoadDirectory or DeleteFileRecords has cleared it.
FlashFileRecord* CFlashMemoryModel::GetFileRecord(int index)
{
    if (index < 0)
        index = FindNextChecked(0);
    if (index < 0 || index >= static_cast<int>(m_arrFiles.size()))
        return nullptr;
    return &m_arrFiles[static_cast<size_t>(index)];
}

void CFlashMemoryModel::ToggleCurrentCheck()
{
    if (m_nSelection < 0 || m_nSelection >= static_cast<int>(m_lines.size()))
        return;
    int& check = m_lines[static_cast<size_t>(m_nSelection)].check;
    check = check == 0 ? 1 : 0;
    ShowMembers();
    // Needed after each change of a mark, because the erase and download buttons depend on the
    // marks.
    OnSelChangeFiles();
}

// Sets the buttons for the selected line. Opening and toggling go by the selection, erasing and
// downloading by the marks, so both are looked at here. In panel mode it changes nothing, and the
// buttons InitControls disabled stay that way.
void CFlashMemoryModel::OnSelChangeFiles()
{
    if (m_nSelection < 0 || m_nSelection >= static_cast<int>(m_lines.size()))
        return;
    CInstrument& instrument = *g_pInstrument;
    const CString state = GetSelectedField(6);
    if (m_bPanelMode)
        return;
    EnableItem(IDC_FM_OPEN, true);
    const CString id = GetSelectedField(3);
    const CString on = LoadLangString(77), off = LoadLangString(76);
    auto nameToggle = [&] {
        if (state == on) {
            EnableItem(IDC_FM_TOGGLE, true);
            SetItemText(IDC_FM_TOGGLE, LoadLangString(60654));
        } else if (state == off) {
            EnableItem(IDC_FM_TOGGLE, true);
            SetItemText(IDC_FM_TOGGLE, LoadLangString(60653));
        } else {
            EnableItem(IDC_FM_TOGGLE, false);
        }
    };
    const bool marked = !GetCheckedFieldList(2).IsEmpty();
    if (IsEn50160Instrument() && id == "00") {
        if (!instrument.HasMmavgOption())
            EnableItem(IDC_FM_TOGGLE, false);
        else
            nameToggle();
        if (marked) {
            EnableItem(IDC_FM_OPEN, true);
            if (!instrument.HasVdropOption() || IsWiringModeZeroOrSixToEight()) {
                EnableItem(IDC_FM_DOWNLOAD, true);
                EnableItem(IDC_FM_ERASE, true);
            } else if (!m_lines.empty()) {
                // Takes file "00" to be the first line of the list.
                m_lines[0].check = 0;
            }
        } else {
            EnableItem(IDC_FM_DOWNLOAD, false);
            EnableItem(IDC_FM_ERASE, false);
        }
    } else {
        nameToggle();
        // Must follow nameToggle, which may just have enabled the button.
        if (IsAnswerFieldTwo(m_strDirectory, 34) && !instrument.HasMemoryLettersRDNoF())
            EnableItem(IDC_FM_TOGGLE, false);
        EnableItem(IDC_FM_OPEN, true);
        EnableItem(IDC_FM_ERASE, marked);
        EnableItem(IDC_FM_DOWNLOAD, marked);
    }
    if (IsPercentMemoryInstrument()) {
        if (id == "0A") {
            EnableItem(IDC_FM_OPEN, false);
            EnableItem(IDC_FM_READ_MODE, true);
        } else {
            EnableItem(IDC_FM_READ_MODE, false);
        }
    }
}

// The parameter is appended to the command's text, so the queue has to be prepared before it is
// added. When the queue does not accept the command, neither the caption nor the job window is
// touched.
void CFlashMemoryModel::RunQueuedCommand(int command, const CString& parameter, const CString& caption,
                                         const CString& line2)
{
    CMainFrameState& frame = Frame();
    frame.PrepareCommandQueue();
    frame.m_astrCommandText[command] += parameter;
    if (!frame.SetQueuedCommands({command}))
        return;
    frame.m_astrQueueCaption[0] = caption;
    StartJobWindow(line2);
}

void CFlashMemoryModel::EraseSelectedFile()
{
    const CString ids = GetCheckedFieldList(3);
    if (ids.IsEmpty())
        return;
    if (!AskQuestion(LoadLangString(60648)))
        return;
    CMainFrameState& frame = Frame();
    // One command carries the whole comma list, such as "01,03", so all marked files are erased
    // together after a single question.
    RunQueuedCommand(CMD_W96, ids, frame.m_astrCommandDescr[CMD_W96], LoadLangString(60646));
}

void CFlashMemoryModel::OnDownload()
{
    const CString ids = GetCheckedFieldList(3);
    if (ids.IsEmpty())
        return;
    // The comma in front makes the first file item 1 in each of the three lists, the same way of
    // counting as in the display lines.
    Frame().StartMemoryDownload("," + ids, "," + GetCheckedFieldList(5), "," + GetCheckedFieldList(2));
}

void CFlashMemoryModel::OpenWaitWindow(const CString& line1, const CString& line2)
{
    Frame().OpenAlarmWnd(ModelWindow(), line1, line2);
}

void CFlashMemoryModel::OnOpenFile()
{
    CMainFrameState& frame = Frame();
    CInstrument& instrument = *g_pInstrument;
    if (m_nSelection < 0 || m_nSelection >= static_cast<int>(m_lines.size()))
        return;
    FlashFileRecord* record = GetFileRecord(m_nSelection);
    if (!record)
        return;
    const CString id = record->m_strId;
    if (IsPercentMemoryInstrument() && id == "0A")
        return;
    if (instrument.HasCpu2Options() && id == "00") {
        static const UINT texts[3] = {61495, 61496, 62609};
        const BOOL options[3] = {instrument.HasVdropOption(), instrument.HasMmavgOption(),
                                 instrument.HasWcapOption()};
        // The first option present decides which data is read, in the order drop, average,
        // capture; the loop returns after starting it. The flag set at that index records which of
        // the three was asked for.
        for (int i = 0; i < 3; ++i) {
            if (!options[i])
                continue;
            frame.m_nCurrentOperation = CMD_R5F;
            const CString text = LoadLangString(texts[i]);
            // The text is split after its first full stop into the two lines of the wait window;
            // without a full stop it all goes on the first line.
            const int dot = text.Find('.');
            OpenWaitWindow(dot >= 0 ? text.Left(dot + 1) : text, dot >= 0 ? text.Mid(dot + 1) : CString());
            frame.m_abEn50160Read[i] = TRUE;
            return;
        }
        return;
    }
    // While a re-read of the list is pending, the open is not started; only the request for the
    // memory list is noted.
    if (frame.m_bFileListRereadRequest) {
        frame.m_bMemoryListRequest = TRUE;
        return;
    }
    // The identifier is appended below, so the command texts must be filled in anew first, or
    // identifiers from earlier requests would pile up.
    frame.FillCommandTable();
    frame.m_astrCommandText[CMD_R81] += id;
    frame.m_nCurrentOperation = CMD_R81;
    OpenWaitWindow(LoadLangString(60642), CString());
}

// Works on the selected line, whether marked or not. For an ordinary file mode stays 0 and the
// command gets the identifier with the new state: file "03" sends "03,00" when it is on and
// "03,01" otherwise. File "0A" has its own command, which carries the chosen mode; mode 3 stands
// for switching off and is sent as 0.
void CFlashMemoryModel::OnToggleFile()
{
    const CString id = GetSelectedField(3);
    if (id.IsEmpty())
        return;
    const CString state = GetSelectedField(6);
    const CString on = LoadLangString(77), off = LoadLangString(76);
    int mode = 0;
    if (id == "0A") {
        if (state == off) {
            mode = ChooseFileMode();
            // A choice of 0 means no mode was picked; going on would send the ordinary file
            // command for "0A".
            if (mode == 0)
                return;
        } else {
            mode = 3;
        }
    }
    UINT question = 60255;
    if (state == on)
        question = 60649;
    else if (state == off)
        question = 60655;
    if (!AskQuestion(LoadLangString(question)))
        return;
    const CString line2 = LoadLangString(state == on && mode == 0 ? 60647 : 60663);
    if (mode == 0)
        RunQueuedCommand(CMD_W97_161, id + (state == on ? ",00" : ",01"), line2, line2);
    else
        RunQueuedCommand(CMD_W2F, FormatC("%d", mode == 3 ? 0 : mode), line2, line2);
}

void CFlashMemoryModel::OnNewFile()
{
    CInstrument& instrument = *g_pInstrument;
    const bool en50160 = instrument.HasVdropOption() || instrument.HasMmavgOption();
    int limit = en50160 ? 11 : 10;
    if (instrument.HasMemoryLettersRDNoF())
        limit = en50160 ? 4 : 3;
    if (static_cast<int>(m_lines.size()) >= limit) {
        // The limit counts lines including the one for the EN50160 file, which the user does not
        // create, so the message names one less: 10 for a limit of 11.
        const long long shown = en50160 ? limit - 1 : limit;
        ShowLimitMessage(FormatLangIntegers(LoadLangString(59443), {shown, shown}));
        return;
    }
    OpenNewFileDialog(GetSelectedField(1));
}

void CFlashMemoryModel::OnReadModeSetup()
{
    CMainFrameState& frame = Frame();
    frame.m_nCurrentOperation = CMD_R5F_1_274;
    frame.m_bKeepAlarmWnd2 = TRUE;
    frame.m_bKeepAlarmWnd = FALSE;
    OpenWaitWindow(LoadLangString(60642), CString());
    frame.m_bPanelRequest = FALSE;
}

// Asks for the setup of one file, starting from the last record, as the index is the number still
// to be read less one. The count is not lowered here; it has to go down between calls for the next
// file to have its turn.
void CFlashMemoryModel::ReadFileSetups()
{
    CMainFrameState& frame = Frame();
    frame.m_bReadingFileSetups = TRUE;
    m_nStalledTicks = 0;
    if (frame.m_bFileListRereadRequest) {
        OpenWaitWindow(LoadLangString(60642), CString());
        frame.m_bFlashRefresh = TRUE;
        // The reading flag stays set on this way out, so OnRefreshTimer can take the reading up
        // again once things are quiet.
        return;
    }
    const int index = frame.m_nFileSetupsToRead - 1;
    if (index < 0 || index >= static_cast<int>(m_arrFiles.size())) {
        // Nothing to read: the list goes on refreshing.
        frame.m_bReadingFileSetups = FALSE;
        return;
    }
    if (!frame.m_pAlarmWnd)
        OpenWaitWindow(LoadLangString(60642), CString());
    frame.FillCommandTable();
    frame.m_astrCommandText[CMD_R81] += m_arrFiles[static_cast<size_t>(index)].m_strId;
    frame.m_nCurrentOperation = CMD_R81;
}

CString CFlashMemoryModel::FormatRemainingTime() const
{
    return FormatRemainingTimeText(m_arrFiles, m_dUsedKB, g_pInstrument->m_strRamSize, HarmonicRateFactor());
}

void CFlashMemoryModel::OnRefreshTimer()
{
    CMainFrameState& frame = Frame();
    if (frame.m_bReadingFileSetups) {
        // An answer the engine dropped (a message box was open) would leave
        // the reading waiting for ever: after two quiet ticks ask again.
        const bool quiet = frame.m_nCurrentOperation == -1 && !frame.m_pMessageDlg &&
                           frame.m_nFileSetupsToRead == m_nLastSetupsToRead;
        // Stored after the comparison above, so a count that changed since the last tick means
        // progress and sets the stalled ticks back to 0. Only two quiet ticks in a row repeat the
        // request.
        m_nLastSetupsToRead = frame.m_nFileSetupsToRead;
        m_nStalledTicks = quiet ? m_nStalledTicks + 1 : 0;
        if (m_nStalledTicks >= 2) {
            m_nStalledTicks = 0;
            const int index = frame.m_nFileSetupsToRead - 1;
            if (index >= 0 && index < static_cast<int>(m_arrFiles.size())) {
                frame.FillCommandTable();
                frame.m_astrCommandText[CMD_R81] += m_arrFiles[static_cast<size_t>(index)].m_strId;
                frame.m_nCurrentOperation = CMD_R81;
            } else {
                // No file is left to ask for, so the flag is dropped; otherwise each later tick
                // would end in this branch and the list would not refresh again.
                frame.m_bReadingFileSetups = FALSE;
            }
        }
        return;
    }
    // An operation the link has not taken yet (an open, a mode setup read)
    // or one whose wait window is still up is not overwritten by a refresh.
    if (frame.m_nCurrentOperation != -1 || frame.m_pAlarmWnd)
        return;
    // The list is not refreshed while a line is marked, because LoadDirectory would build it anew
    // and the marks would be gone.
    if (GetCheckedFieldList(1).IsEmpty()) {
        frame.m_bFileListRereadRequest = TRUE;
        frame.m_nCurrentOperation = CMD_R80_153;
    }
}
