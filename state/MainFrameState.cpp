#include "state/MainFrameState.h"

#include "platform/Intl.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "state/DownloadFolder.h"

namespace {

CMainFrameState* g_pMainFrame = nullptr;

// A settings value used as an index must stay inside its table: an edited
// file must not make the link open an undefined baud rate or parity.
int ReadIndex(const char* section, const char* key, int defaultValue, int count)
{
    int v = GetProfileInt(section, key, defaultValue);
    return (v >= 0 && v < count) ? v : defaultValue;
}

char FirstCharOf(const CString& text, char fallback)
{
    return text.IsEmpty() ? fallback : text[0];
}

} // namespace

CMainFrameState* GetMainFrame() { return g_pMainFrame; }

CMainFrameState::CMainFrameState()
{
    g_pMainFrame = this;

    // The state's own members and settings only: the subsystems' shares (link
    // buffers, instrument record, tables, socket, port list) are set up where
    // the frame is put together, after this.
    WriteProfileString("GENERAL", "LastInstr", "");
    m_bKeepAlarmWnd = m_bKeepAlarmWnd2 = m_bConnectRequested = FALSE;
    m_pConnectThread = nullptr;
    m_bStopConnect = m_bConnecting = FALSE;
    LoadSerialSettings();
    m_bAppActive = FALSE;

    m_bModbus = GetProfileInt("NET SETUP", "Modbus", 0);
    m_bAsciiModbus = GetProfileInt("NET SETUP", "AsciiModbus", 1);
    m_bPortReopenPending = m_bSetupReadRequest = FALSE;
    m_nAnswerRetryCount = 0;

    m_pLinkLostDlg = nullptr;
    m_pDownloadProgressDlg = nullptr;
    m_pProgressDlg = nullptr;
    m_pAlarmWnd = nullptr;
    m_pConnectionDlg = nullptr;
    m_pCommandPanel = nullptr;
    m_pConnectWaitDlg = nullptr;

    m_chDecimalSep = FirstCharOf(GetIntlSetting("sDecimal", "."), '.');

    m_strComSection = "COM";
    m_strSerialNumberKey = "Serial Number";
    m_strBaudKey = "Baud";
    m_strParityKey = "Parity";

    m_nPollPeriodMs = 1000;
    m_chTimeSep = ':';
    m_chDateSep = '/';

    ClearPendingCodes();
    ReadDateTimeSeparators();
    ResetToolWindowPointers();

    m_pFlashMemoryDlg = nullptr;
    m_pFlashSetupDlg = nullptr;
    m_nMemoryListMode = 0;
    m_bFileListRereadRequest = m_bMemoryListRequest = m_bFlashDlgClosed = FALSE;
    m_abEn50160Read[0] = m_abEn50160Read[1] = m_abEn50160Read[2] = FALSE;
    m_bTimeBandReadRequest = FALSE;

    // The program folder is rarely writable on Linux: default the download
    // folder to one the user owns.
    m_strDownloadPath = GetProfileString("General", "DlPath", DefaultDownloadFolder());
    m_strDataPath = m_strDownloadPath;

    m_bArchiveReadPending = m_bArchiveReadStarted = FALSE;

    m_nCurrentOperation = -1;
    m_bLinkPaused = TRUE;
    m_bShowReadings = FALSE;

    m_bTransferBusy = FALSE;
    m_nSlideOption = 0;
    m_nFileSetupsToRead = 0;
    m_bReadingFileSetups = FALSE;
    m_bFlashRefresh = FALSE;

    m_bSerialLink = GetProfileInt("COM", "SERIAL", 1);
    m_pSocketEx = nullptr;
    m_pCommSettingsDlg = nullptr;

    // No maker's server is known here: an empty address until the user sets one.
    m_strTcpAddress = GetProfileString("TCPIP", "TCP_ADDRESS", "");
    m_nTcpPort = GetProfileInt("TCPIP", "TCP_PORT", 3000);
    m_bTcpEnSett = GetProfileInt("TCPIP", "TCP_ENSETT", 0);

    m_bLinkSettingsChanged = FALSE;
    m_pNetConverter = nullptr;

    m_nUserRetry = GetProfileInt("PROGR INSTR", "USER_RETRY", 5);
    m_bSkipConnectionDialog = FALSE;
}

CMainFrameState::~CMainFrameState()
{
    if (g_pMainFrame == this)
        g_pMainFrame = nullptr;
}

void CMainFrameState::ReadDateTimeSeparators()
{
    // Called for every answer: the settings are only read again after they changed.
    const unsigned long generation = GetIntlGeneration();
    if (m_bSeparatorsRead && generation == m_nSeparatorGeneration)
        return;
    m_bSeparatorsRead = TRUE;
    m_nSeparatorGeneration = generation;
    m_chTimeSep = FirstCharOf(GetIntlSetting("sTime", ":"), ':');
    m_chDateSep = FirstCharOf(GetIntlSetting("sDate", "/"), '/');
}

void CMainFrameState::LoadSerialSettings()
{
    m_nComPort = ReadIndex("COM", "Port", 0, COM_PORT_SLOTS);
    m_nBaudIndex = ReadIndex("COM", "Baud", 5, 10);
    m_nParity = ReadIndex("COM", "Parity", 0, 3);
}

void CMainFrameState::SaveSerialSettings()
{
    WriteProfileInt("COM", "Baud", m_nBaudIndex);
    WriteProfileInt("COM", "Parity", m_nParity);
    WriteProfileInt("COM", "Port", m_nComPort);
}

void CMainFrameState::ClearPendingCodes()
{
    m_nPendingIndex = 0;
    for (int& c : m_anPendingCodes)
        c = 0;
    m_strPendingText.Empty();
}

void CMainFrameState::AddPendingCode(int code)
{
    for (int& c : m_anPendingCodes)
        if (c == 0) {
            c = code;
            return;
        }
}

void CMainFrameState::ResetToolWindowPointers()
{
    m_pProgrInstrDlg = nullptr;
    m_pRamDownloadDlg = nullptr;
    m_pMessageDlg = nullptr;
    m_pInOutListDlg = nullptr;
    m_pCommandPanel = nullptr;
}

void CMainFrameState::UpdateActiveDocumentIfPollPeriod(int seconds)
{
    if (m_nPollPeriodMs == seconds * 1000)
        UpdateActiveDocumentViews();
}
