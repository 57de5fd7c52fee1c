/*
 * Starts the download of one RAM area into its table file and, once the download has ended,
 * settles that file and words the result. StartRamDownload stores the choice, tests the file,
 * writes a title line where the type needs one, then sets the shared download flags. The
 * RamDownloadStart it returns carries the table's sizes, which FinishRamDownload needs to tell new
 * records from none. Between the two calls the result of the download travels in g_downloadEnd and
 * in the StampGate count.
 */
#include "memory/RamDownloadStart.h"

#include <sys/stat.h>
#include <algorithm>
#include <cstdio>

#include "instrument/DownloadClass.h"
#include "instrument/FileUtils.h"
#include "instrument/Release.h"
#include "instrument/SharedText.h"
#include "instrument/StampGate.h"
#include "link/CaptureLog.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "state/DownloadEndNote.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "state/ReportedValues.h"

namespace {

constexpr const char* kSection = "RAM";
constexpr UINT IDS_NOTICE_NOTE = 60098;
constexpr UINT IDS_DOWNLOAD_ENDED = 63940;
constexpr UINT IDS_NO_NEW_RECORDS = 63942;

// The energy and harmonics rows do not use their own position as entry: type 3 has entry 1 and
// type 2 entry 2, so go through the row to index m_astrDownloadName.
const RamDownloadArea kAreas[4] = {
    {1, 1, 0, 60095, 60099}, // energy
    {2, 3, 2, 60096, 60100}, // min/max archive
    {3, 4, 1, 60097, 60101}, // harmonics
    {4, 5, 3, 60093, 60094}, // samples
};

// Bytes of the table, -1 when it cannot be read.
long long TableSize(const CString& path)
{
    struct stat st;
    return path.IsEmpty() || stat(path.c_str(), &st) != 0 ? -1 : static_cast<long long>(st.st_size);
}

} // namespace

bool CanAppendRamTable(const CString& path)
{
    // Mode "ab" creates a missing file and leaves existing content alone. An empty path answers
    // false, and so does a failing close.
    FILE* f = path.IsEmpty() ? nullptr : std::fopen(path.c_str(), "ab");
    return f && std::fclose(f) == 0;
}

const RamDownloadArea* RamDownloadAreaOfType(int type)
{
    for (const RamDownloadArea& a : kAreas)
        if (a.type == type)
            return &a;
    return nullptr;
}

CString RamAreaFileName(CInstrument& p, int type)
{
    const RamDownloadArea* a = RamDownloadAreaOfType(type);
    if (!a)
        return CString();
    const CString& last = p.m_astrDownloadName[a->entry];
    return last.IsEmpty() ? p.MakeSerialFileName("") + GetMemoryFileTypeName(a->fileType) : last;
}

RamDownloadStart StartRamDownload(CMainFrameState& frame, CInstrument& p, int type, const CString& shownName,
                                  const CString& chosenPath, wxWindow* noticeParent)
{
    RamDownloadStart start;
    start.dataType = type;
    const RamDownloadArea* area = RamDownloadAreaOfType(type);
    if (!area)
        return start;
    const BOOL family = IsRamFamilyModel(&p);
    if (family && !chosenPath.IsEmpty()) {
        frame.m_strDataPath = chosenPath; // case kept
        p.m_astrDownloadName[area->entry] = FileNameOfPath(chosenPath);
    }
    // Type and shown name are stored before the file is tested, so they stay even when the start
    // ends in RAM_START_CANNOT_WRITE.
    WriteInstrumentInt(kSection, "Data Type", type);
    WriteProfileString(kSection, "File Name", shownName);
    start.fileName = RamAreaFileName(p, type);
    start.tablePath = frame.RamFilePath(start.fileName);
    // Measured before the append test, which creates a missing file: afterwards a new table could
    // not be told from an empty one.
    start.sizeBefore = RamTableSizeBefore(start.tablePath);
    if (!CanAppendRamTable(start.tablePath)) {
        start.result = RAM_START_CANNOT_WRITE;
        return start;
    }
    // Records left out for their stamp count from here to the end.
    StampGate::TakeLeftOut();

    switch (type) {
    case 1:
        frame.m_nResumeCommand = family || p.IsHvl7100() ? CMD_R52 : CMD_R51;
        if (!frame.WriteEnergyFileHeader(start.fileName)) {
            // The size from before the append test is handed over, so the table is settled against
            // its state before this start.
            FinishRamTable(start.tablePath, start.sizeBefore);
            start.result = RAM_START_NO_TITLE;
            return start;
        }
        break;
    case 2:
        frame.m_nResumeCommand = CMD_R58;
        frame.m_bArchiveReadStarted = FALSE;
        frame.m_bArchiveReadPending = FALSE;
        break;
    case 3:
        frame.m_nResumeCommand = CMD_R53;
        if (!frame.WriteHarmonicsFileHeader(start.fileName)) {
            FinishRamTable(start.tablePath, start.sizeBefore);
            start.result = RAM_START_NO_TITLE;
            return start;
        }
        break;
    // Type 4 alone gets here, since a type without an area has already returned.
    default:
        frame.m_nResumeCommand =
            (p.m_strModel == "KDX 9200" && IsReleaseAtLeast(2.46f, p.m_strRelease)) || family ? CMD_R56_56 : CMD_R56;
        break;
    }
    g_bMemoryDownloadActive = TRUE;
    g_bQueuedJob = FALSE;
    g_bSendNextQueued = FALSE;
    frame.EndOperation();
    frame.OpenMemoryDownloadNotice(noticeParent, LoadLangString(area->noticeLine), LoadLangString(IDS_NOTICE_NOTE),
                                   LoadLangString(area->noticeButton));
    frame.m_bTransferBusy = TRUE;
    LogAction("Download in " + start.fileName, "RAM Download Dialog");
    frame.m_bDownloadAbort = FALSE;
    // Taken after the title line was written, so a title by itself does not count as a new record
    // at the end.
    start.sizeAtStart = TableSize(start.tablePath);
    // A fresh note keeps the flags of an earlier download out of this one's result.
    g_downloadEnd = DownloadEndNote();
    start.result = RAM_START_STARTED;
    return start;
}

RamDownloadFinish FinishRamDownload(const RamDownloadStart& start)
{
    RamDownloadFinish finish;
    RamDownloadEnd& end = finish.end;
    end.dataType = start.dataType;
    end.unanswered = g_downloadEnd.unanswered;
    end.command = g_downloadEnd.command;
    end.code = g_downloadEnd.code;
    end.refused = g_downloadEnd.refused;
    end.damaged = g_downloadEnd.damaged;
    end.leftOut = StampGate::TakeLeftOut();
    finish.tablePath = start.tablePath;
    // For a table that was missing (-1) and got an 80-byte title, the size passed is 80. The cut
    // comes before the size comparison and before FinishRamTable, so both see the table after it.
    CutUnfinishedRow(start.tablePath, std::max(start.sizeBefore, start.sizeAtStart));
    if (g_downloadEnd.stopped && !end.unanswered) {
        // Stopped by the user: the table keeps what was read, title and all.
        const bool nothingNew = start.sizeAtStart >= 0 && TableSize(start.tablePath) == start.sizeAtStart;
        // Equal sizes mean nothing was added since the start. A start size of -1 does not count as
        // equal, because two failed readings would match as well.
        finish.resultText = LoadLangString(nothingNew ? IDS_NO_NEW_RECORDS : IDS_DOWNLOAD_ENDED);
        finish.outcome = nothingNew ? RAM_TABLE_UNCHANGED : RAM_TABLE_NEW_RECORDS;
        // Records left out for their stamp need the box even after a stop by the user.
        if (end.leftOut == 0)
            return finish;
    } else {
        finish.outcome = FinishRamTable(start.tablePath, start.sizeBefore);
        // With no table left, the box text below gets an empty path.
        if (finish.outcome == RAM_TABLE_NONE)
            finish.tablePath.Empty();
        finish.resultText = DescribeRamDownloadEnd(end, finish.outcome, CString(), false);
        // A step without answer, an area without records, records left out:
        // the user is told in a box.
        if (!end.unanswered && finish.outcome != RAM_TABLE_NONE && end.leftOut == 0)
            return finish;
    }
    finish.boxText = DescribeRamDownloadEnd(end, finish.outcome, finish.tablePath);
    return finish;
}
