// The answers to "R81_" while the memory-file list reads the setups of its
// files, the last file first: each stores the file's integration time and
// variable count, then asks for the next file or ends the reading.
#include <vector>

#include "state/MainFrameState.h"
#include "state/EngineCommand.h"
#include "instrument/FlashSetup.h"
#include "instrument/SharedText.h"
#include "instrument/ValueParse.h"
#include "link/LinkGlobals.h"

namespace {

void EndFileSetupReading(CMainFrameState* frame, int recordCount)
{
    if (frame->m_pAlarmWnd)
        frame->CloseAlarmWnd();
    frame->ShowFlashRemainingTime();
    frame->m_nFileSetupsToRead = recordCount;
    frame->m_bReadingFileSetups = FALSE;
    frame->m_nCurrentOperation = -1;
    frame->EndOperation();
}

} // namespace

void CMainFrameState::StoreFlashFileSetup(const CString& answer)
{
    std::vector<FlashFileRecord>* records = GetFlashFileRecords();
    const int count = records ? static_cast<int>(records->size()) : 0;
    // A late answer (the list closed, or no file left to read) has no record
    // to go to: the reading ends without it.
    if (!records || m_nFileSetupsToRead < 1 || m_nFileSetupsToRead > count) {
        EndFileSetupReading(this, count);
        return;
    }
    FlashFileRecord& record = (*records)[static_cast<size_t>(m_nFileSetupsToRead - 1)];
    const CString fields = "," + answer;
    record.m_nIntegrationTime = TextToInt(HexToDecimalText(ExtractListItem(fields, 3, ','), 0));
    record.m_nVariableCount = ExtractListItem(fields, 6, ',').GetLength() / 2;

    if (--m_nFileSetupsToRead > 0) {
        FillCommandTable();
        m_astrCommandText[CMD_R81] += (*records)[static_cast<size_t>(m_nFileSetupsToRead - 1)].m_strId;
        m_nCurrentOperation = CMD_R81;
        return;
    }
    EndFileSetupReading(this, count);
}
