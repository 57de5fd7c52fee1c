// The end of an instrument identification (the selection itself is in
// MainFrameState.cpp).
#include "app/MainFrameState.h"
#include "instrument/Identity.h"
#include "instrument/Instrument.h"

namespace {

constexpr int kIdentityPendingCodes[] = {113, 114, 115, 116, 117, 124, 125};

// Steps shared by both endings: the identity, the captions, the link-lost notice.
void TakeIdentity(CMainFrameState& frame)
{
    CInstrument& inst = *g_pInstrument;
    inst.m_strModel = ModelNameFromIdCode(inst.m_strSerialNumber);
    StoreInstrumentIdentity();
    inst.SelectCaptionTables();
    if (frame.m_pLinkLostDlg)
        frame.CloseLinkLostDlg();
    if (inst.m_bLinkLostAck)
        inst.m_bLinkLostAck = 0;
}

} // namespace

void CMainFrameState::CompleteIdentificationAndStop()
{
    m_bTransferBusy = FALSE;
    EndSpecialOperation();
    TakeIdentity(*this);
    if (!m_bModbus && m_pConnectWaitDlg)
        CloseConnectWaitDlg();
    if (m_pCommandPanel)
        UpdateCommandPanelButtons();
    if (m_nPollPeriodMs == 1000)
        RecalcActiveViewScale();
    for (int n = 1; n <= 10; ++n)
        UpdateActiveDocumentIfPollPeriod(n);
    BuildReadSequence();
    m_bLinkPaused = FALSE;
}

void CMainFrameState::CompleteIdentificationAndPoll()
{
    g_pInstrument->m_bConnected = 0;
    m_bShowReadings = TRUE;
    TakeIdentity(*this);
    if (m_nPollPeriodMs == 1000)
        RecalcActiveViewScale();
    for (int n = 1; n <= 7; ++n)
        UpdateActiveDocumentIfPollPeriod(n);
    m_bPendingActive = TRUE;
    ClearPendingCodes();
    int i = 0;
    for (int code : kIdentityPendingCodes)
        m_anPendingCodes[i++] = code;
}
