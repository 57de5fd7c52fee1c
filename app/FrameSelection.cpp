// Selecting an instrument and the end of its identification.
#include <cstdio>

#include "state/MainFrameState.h"
#include "instrument/Identity.h"
#include "link/LinkGlobals.h"
#include "link/net/NetConverter.h"
#include "platform/LangStrings.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "state/Instrument.h"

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
    // Reads and keeps the settings of the converter behind a TCP link.
    if (!m_bSerialLink && m_pNetConverter)
        m_pNetConverter->GetSettingByte(m_strTcpAddress);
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

void CMainFrameState::StoreConnectedSerial(const CString& serial)
{
    CString last = GetProfileString("GENERAL", "LastInstrument", "");
    if (!last.IsEmpty() && last != serial) {
        std::remove(JoinPath(GetSettingsDir(), "OMBREL.TRN"));
        UpdateActiveDocumentIfPollPeriod(11);
    }
    WriteProfileString("GENERAL", "LastInstrument", serial);
    WriteProfileString("SERIAL NUMBERS", "CurrentInstr", serial);
    WriteProfileString(m_strComSection, m_strSerialNumberKey, serial);
    WriteProfileString("NET SETUP", "Serial Number", serial);
}

void CMainFrameState::SelectInstrument(const CString& serial, wxWindow* pParent)
{
    // Over Modbus the instrument names itself in its identification answer:
    // the serial given here is only what the user or the settings last held.
    if (!m_bModbus)
        StoreConnectedSerial(serial);
    FillCommandTable();
    g_pInstrument->m_ioModules.RemoveAll();
    // The Modbus address until the connection dialog sets another: without
    // it a program started from the command line would address no one.
    g_pInstrument->m_strLogicAddress = GetLinkLogicAddress("1");
    if (m_bModbus) {
        g_pInstrument->m_strSerialNumber.Empty();
        ChoosePollCommand();
    } else {
        ChooseFirstPollCommand(serial);
    }
    g_nLinkState = LINK_PREPARE;
    g_strAnswer.Empty();
    g_pInstrument->m_strModel = ModelNameFromIdCode(serial);
    g_pInstrument->ClearConfiguration();
    g_bIdentityReadChain = TRUE;
    g_pInstrument->m_bConnected = 0;
    m_bAnsweredSinceSelection = FALSE;

    CString lineA = LoadLangString(60032);
    CString lineB = serial;
    if (GetProfileInt("NET SETUP", "Modbus", 0) != 0)
        lineB = "Address =" + GetLinkLogicAddress("01");
    ShowConnectWaitDialog(pParent, lineA, lineB);

    ClearReadingTexts();
    g_nBadBccCount = 0;
    if (!g_pInstrument->IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam())
        g_pInstrument->m_nWiringMode = 0;
    g_pInstrument->m_bModelGroupFlag = 0;
    m_bLinkPaused = FALSE;
    // Reads and keeps the settings of the converter behind a TCP link.
    if (!m_bSerialLink && m_pNetConverter)
        m_pNetConverter->GetSettingByte(m_strTcpAddress);
}
