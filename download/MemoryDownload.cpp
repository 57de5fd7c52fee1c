// The memory download: the list of items, the step from one item to the
// next with its first command and progress texts, the end of a download and
// the erase offer of the memory-area download. The block answers are
// handled in BlockReception.cpp.
#include <climits>
#include <unistd.h>

#include "state/MainFrameState.h"
#include "download/DownloadChain.h"
#include "state/EngineCommand.h"
#include "instrument/DownloadClass.h"
#include "instrument/FileUtils.h"
#include "state/Instrument.h"
#include "instrument/SharedText.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "platform/Paths.h"

namespace {

constexpr UINT IDS_DOWNLOAD_TYPE_LINE = 60650;
constexpr UINT IDS_DOWNLOAD_LINE3 = 60651;
constexpr UINT IDS_AREA_ENERGY = 59642;
constexpr UINT IDS_AREA_MINAVGMAX = 61503;
constexpr UINT IDS_AREA_EVENTS = 453;
constexpr UINT IDS_AREA_SAMPLES = 454;
constexpr UINT IDS_ERASE_PROGRESS = 60646;
constexpr UINT IDS_ERASE_QUESTION = 60648;

// Field n of a list that begins with its separator (field 0 before the first comma).
CString ListField(const CString& list, int n)
{
    return ExtractListItem(list, n, ',');
}

// A memory area of another type leaves the line as the new window has it: empty.
CString AreaProgressLine(int type)
{
    switch (type) {
    case DOWNLOAD_TYPE_ENERGY:
        return LoadLangString(IDS_AREA_ENERGY);
    case DOWNLOAD_TYPE_MINAVGMAX:
        return LoadLangString(IDS_AREA_MINAVGMAX);
    case DOWNLOAD_TYPE_EVENTS:
        return LoadLangString(IDS_AREA_EVENTS);
    case DOWNLOAD_TYPE_WAVE_SAMPLES:
        return LoadLangString(IDS_AREA_SAMPLES);
    default:
        return CString();
    }
}

} // namespace

bool DownloadMayOfferErase(const std::vector<int>& itemEnds)
{
    bool saved = false;
    for (int end : itemEnds) {
        if (end == DOWNLOAD_DONE)
            saved = true;
        else if (end != DOWNLOAD_EMPTY)
            return false;
    }
    return saved;
}

CString DownloadTypeWord(int type)
{
    if (type == DOWNLOAD_TYPE_VDROP)
        return "VDROP";
    if (type == DOWNLOAD_TYPE_WCAP)
        return "WCAP";
    return GetFileTypeDescription(type);
}

CString RawDownloadFilePath(int item)
{
    return JoinPath(GetWritableProgramDirectory(), "DLoad" + FormatC("%d", item) + ".dat");
}

void CMainFrameState::StartMemoryDownload(const CString& names, const CString& items, const CString& kinds)
{
    m_strDownloadNames = names;
    m_strDownloadItems = items;
    m_strDownloadKinds = kinds;
    m_nDownloadItem = 0;
    m_nDownloadBlock = 0;
    m_downloadItemEnds.clear();
    DownloadNextMemoryItem(0);
    // Set after the first item's hand-back, so that hand-back still returned
    // to polling; and only when an item was started: an empty list leaves
    // the engine polling.
    if (!ListField(m_strDownloadNames, 1).IsEmpty())
        g_bMemoryDownloadActive = TRUE;
}

void CMainFrameState::DownloadNextMemoryItem(int reason)
{
    if (g_bMemoryDownloadActive && m_nDownloadItem > 0)
        m_downloadItemEnds.push_back(reason);
    ++m_nDownloadItem;
    const CString name = ListField(m_strDownloadNames, m_nDownloadItem);
    if (name.IsEmpty()) {
        EndMemoryDownload(reason);
        return;
    }
    m_nDownloadBlock = 0;
    m_nDownloadRetry = 0;
    m_strDownloadItem = name;
    m_strDownloadKind = ListField(m_strDownloadKinds, m_nDownloadItem);
    const int type = FindMemoryFileType(m_strDownloadKind);
    FillCommandTable();

    CInstrument* p = g_pInstrument;
    const BOOL areaDownload = IsMemoryAreaInstrument(p);
    m_strDownloadFile = RawDownloadFilePath(m_nDownloadItem);
    // The raw file of an earlier download must neither be converted as this
    // item's nor have this item's blocks written into it.
    ::unlink(m_strDownloadFile.c_str());
    m_nRawFilePos = 0;
    if (!areaDownload) {
        for (int command : {CMD_R81, CMD_R84_001, CMD_R84_002, CMD_R84_003})
            m_astrCommandText[command] += m_strDownloadItem;
        // The listed size in kB: a value whose bytes do not fit (or no
        // number at all) is marked -1 and refused at the first block.
        const double bytes = AtofC(ListField(m_strDownloadItems, m_nDownloadItem).c_str()) * 1000.0;
        m_nDownloadTotal = (bytes >= 0.0 && bytes <= static_cast<double>(INT_MAX)) ? static_cast<int>(bytes) : -1;
        if (type == DOWNLOAD_TYPE_VDROP || type == DOWNLOAD_TYPE_EVENTS) {
            m_nResumeCommand = CMD_R84_001;
            m_strDownloadName.Empty();
        } else {
            m_nResumeCommand = CMD_R81;
        }
    } else {
        m_nResumeCommand = CMD_R80_7;
        m_bMemoryListRequest = FALSE;
    }

    CString line2;
    if (areaDownload) {
        line2 = AreaProgressLine(type);
    } else {
        line2 = LoadLangString(IDS_DOWNLOAD_TYPE_LINE);
        InsertAtPlaceholder(line2, DownloadTypeWord(type));
    }
    const CString line3 = LoadLangString(IDS_DOWNLOAD_LINE3);
    if (m_nDownloadItem == 1)
        OpenDownloadProgressDlg(areaDownload ? PARENT_COMMAND_PANEL : PARENT_FILE_LIST, line2);
    if (m_pProgressDlg) {
        SetDownloadProgressBar(0);
        SetDownloadProgressLines(CString(), line2, line3);
        StepDownloadProgressAnimation();
    }
    EndOperation();
}

void CMainFrameState::EndMemoryDownload(int reason)
{
    // Only a running download has items to judge: an end called outside one
    // (an empty file setup, an empty list) offers nothing, nor do the items
    // of a download stopped before.
    std::vector<int> ends;
    if (g_bMemoryDownloadActive) {
        ends.swap(m_downloadItemEnds);
        // The current item ended here, not by passing to the next one.
        if (m_nDownloadItem > 0 && !ListField(m_strDownloadNames, m_nDownloadItem).IsEmpty())
            ends.push_back(reason);
    }
    m_downloadItemEnds.clear();
    g_bMemoryDownloadActive = FALSE;
    if (m_pProgressDlg)
        CloseProgressDlg();
    if (DownloadMayOfferErase(ends)) {
        if (IsMemoryAreaInstrument(g_pInstrument))
            OfferMemoryAreaErase();
        if (m_pFlashMemoryDlg)
            EraseSelectedFlashFiles();
    }
    EndOperation();
}

void CMainFrameState::OfferMemoryAreaErase()
{
    if (!AskDownloadQuestion(PARENT_COMMAND_PANEL, LoadLangString(IDS_ERASE_QUESTION), CString(), TRUE))
        return;
    const int type = FindMemoryFileType(m_strDownloadKind);
    const char* code = type == DOWNLOAD_TYPE_MINAVGMAX ? "0"
                       : type == DOWNLOAD_TYPE_ENERGY  ? "1"
                       : type == DOWNLOAD_TYPE_EVENTS  ? "4"
                                                       : "3";
    PrepareCommandQueue();
    m_astrCommandText[CMD_W96] += code;
    if (!SetQueuedCommands({CMD_W96}))
        return;
    OpenDownloadProgressDlg(PARENT_MAIN_FRAME, LoadLangString(IDS_ERASE_PROGRESS));
    StartQueuedJob();
}
