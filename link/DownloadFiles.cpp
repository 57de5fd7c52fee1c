// The data file of the time-stamped recording (memory file type 5): a block
// header and label line per recording, then one row per time stamp. Rows
// go to the file as they arrive; a file that cannot be written ends the
// download, so no row is lost silently.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "state/MainFrameState.h"
#include "instrument/DateTimeText.h"
#include "instrument/StampGate.h"
#include "instrument/DownloadClass.h"
#include "instrument/FileUtils.h"
#include "state/Instrument.h"
#include "instrument/SharedText.h"
#include "instrument/ValueParse.h"
#include "instrument/Variables.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "platform/Paths.h"
#include "platform/HexDigit.h"

namespace {

constexpr UINT IDS_VARIABLE_LINE = 60139;
constexpr UINT IDS_BLOCK_HEADER = 60140;
constexpr UINT IDS_LEVEL = 60159;
constexpr UINT IDS_LEVEL_UNIT = 60164;
constexpr UINT IDS_NOT_AVAILABLE = 61368;
constexpr UINT IDS_DATE_PREFIX = 61369;
constexpr UINT IDS_TIME_PREFIX = 61370;
constexpr UINT IDS_INTERVAL = 61371;
constexpr int kDateControl = 1164;
constexpr int kTimeControl = 1165;
constexpr int kLevelControl = 1166;
constexpr int kSamplesFileType = 5;
constexpr int kValueWidth = 7;

bool IsValueText(const CString& text, int length)
{
    return text.GetLength() == length && ContainsOnlyValueChars(text, "");
}

// Leading hexadecimal digits of the text, as the instrument's list gives them.
int HexValue(const CString& text)
{
    int value = 0;
    for (char c : text.str()) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return value;
}


} // namespace

CString CMainFrameState::DownloadBlockFilePath()
{
    // The path rule and the name checks of every RAM download file.
    return RamFilePathForType(kSamplesFileType);
}

BOOL CMainFrameState::DownloadFileContinues(const CString& path, const CString& line, const CString& code)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return FALSE;
    std::string content;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        content.append(buffer, n);
    std::fclose(f);

    // Lines with their line ends; the last one holding "=" and the next.
    std::string keyLine;
    std::string nextLine;
    bool haveKey = false;
    bool afterKey = false;
    for (size_t start = 0; start < content.size();) {
        size_t end = content.find('\n', start);
        end = end == std::string::npos ? content.size() : end + 1;
        std::string current = content.substr(start, end - start);
        if (afterKey) {
            nextLine = current;
            afterKey = false;
        }
        if (current.find('=') != std::string::npos) {
            keyLine = current;
            nextLine.clear();
            haveKey = afterKey = true;
        }
        start = end;
    }
    if (!haveKey)
        return FALSE;
    const size_t eq = keyLine.find('=');
    return keyLine.substr(eq + 1, 4) == code.str() && nextLine == line.str();
}

BOOL CMainFrameState::SaveHexBlockToFile(int p)
{
    const CString path = DownloadBlockFilePath();
    if (g_pInstrument)
        g_pInstrument->m_astrDownloadName[3] = FileNameOfPath(path);

    const CString code = g_strAnswer.Mid(p + 4, 4);
    CString line = LoadLangString(IDS_VARIABLE_LINE);
    for (int at = p + 9; g_strAnswer[at] != ETX; at += 2) {
        const CString pair = g_strAnswer.Mid(at, 2);
        if (!IsValueText(pair, 2))
            return FALSE;
        line += GetRecordVariableLabel(HexValue(pair)) + "\t";
    }
    line = line.Left(line.GetLength() - 1) + "\r\n";

    if (path.IsEmpty()) {
        StopDownloadForFile(CString(), 0);
        return FALSE;
    }
    if (DownloadFileContinues(path, line, code))
        return TRUE;
    if (!AppendToFile(path, LoadLangString(IDS_BLOCK_HEADER) + "=" + code + "\r\n" + line)) {
        StopDownloadForFile(path, errno);
        return FALSE;
    }
    return TRUE;
}

BOOL CMainFrameState::SaveTimedBlockToFile(int p, int q)
{
    const CString path = DownloadBlockFilePath();
    if (!IsValueText(g_strAnswer.Mid(p + 4, 12), 12))
        return FALSE;
    auto field = [p](int offset) { return AtoiC(g_strAnswer.Mid(p + offset, 2)); };
    int year = field(4), month = field(6), day = field(8);
    int hour = field(10), minute = field(12), second = field(14);
    CString values;
    const int count = (q - (p + 12) + 1) / kValueWidth;
    for (int i = 0; i < count; ++i) {
        CString value = g_strAnswer.Mid(p + 16 + kValueWidth * i, kValueWidth);
        if (!IsValueText(value, kValueWidth))
            return FALSE;
        value.Replace('.', m_chDecimalSep);
        values += "\t" + value;
    }
    // The stamp gate: a record whose stamp is no date and time is taken
    // (the download goes on) and counted, not written.
    RollOverMonthEnd(year, month, day);
    const std::optional<GatedStamp> stamp = StampGate::Pass(StampFields {year, month, day, hour, minute, second});
    if (!stamp)
        return TRUE;
    const CString date = StampDateText(*stamp, StampStyle::Frame());
    const CString time = StampTimeText(*stamp, StampStyle::Frame());
    const CString row = date + "\t" + time + values + "\r\n";
    // Given again after the block read was lost or refused: taken, not
    // written twice.
    if (m_samplesRowsWritten.count(row.str()))
        return TRUE;

    if (path.IsEmpty()) {
        StopDownloadForFile(CString(), 0);
        return FALSE;
    }
    if (!AppendToFile(path, row)) {
        StopDownloadForFile(path, errno);
        return FALSE;
    }
    m_samplesRowsWritten.insert(row.str());

    if (m_pDownloadProgressDlg) {
        SetDownloadProgressText(kDateControl, LoadLangString(IDS_DATE_PREFIX) + date);
        SetDownloadProgressText(kTimeControl, LoadLangString(IDS_TIME_PREFIX) + time);
        CString level;
        if (IsRamFamilyModel(g_pInstrument)) {
            level = LoadLangString(IDS_LEVEL);
            const CString& dataType = g_pInstrument->m_strDataType;
            if (dataType.GetLength() == 35) {
                CString percent = dataType.Mid(29, 6);
                if (percent[0] == '0')
                    percent = " " + percent.Mid(1);
                level += " " + percent + LoadLangString(IDS_LEVEL_UNIT);
            } else {
                level += LoadLangString(IDS_NOT_AVAILABLE);
            }
        } else {
            level = LoadLangString(IDS_INTERVAL) + LoadLangString(IDS_NOT_AVAILABLE);
        }
        SetDownloadProgressText(kLevelControl, level);
    }
    return TRUE;
}

void CMainFrameState::StopDownloadForFile(const CString& path, int error)
{
    // The download ends first, so the chain asks for nothing more while the
    // message is on screen.
    EndSpecialOperation();
    if (path.IsEmpty())
        ShowLinkError("The download file cannot be named: the instrument's serial number must be 9 letters or "
                      "digits, and a download folder must be set. The download was stopped.");
    else
        ShowLinkError(FormatC("The download file \"%s\" cannot be written (%s). The download was stopped.",
            path.c_str(), std::strerror(error)));
}
