#include "link/net/TcpLink.h"

#include <atomic>
#include <thread>

#include "state/MainFrameState.h"
#include "link/net/AdapterFinder.h"
#include "link/LinkGlobals.h"
#include "link/net/SocketEx.h"
#include "platform/LangStrings.h"

namespace {

constexpr UINT IDS_TCP_CONNECT_FAILED = 31073;
constexpr int kBrokenLinkWaitMs = 2000;

// The one reset worker of the program. m_pConnectThread points here while it
// runs; the user-interface thread joins it before starting another.
std::thread g_resetThread;
// Set by the worker as its last act: the refused connection was answered
// with a reset, so the next connect may try again.
std::atomic<bool> g_bResetDone {false};

// Closes the socket and forgets its error. A connection that failed or that
// the peer reset refuses the orderly shutdown; the socket closes for good
// after its fourth refusal in a row.
void CloseLinkSocket(CSocketEx* socket)
{
    socket->Disconnect();
    for (int i = 0; i < 3 && socket->HasError(); ++i)
        socket->Disconnect();
}

} // namespace

unsigned g_nAdapterResetPort = CAdapterFinder::kDefaultAdapterTcpPort;

unsigned AdapterResetThread(CMainFrameState* pFrame, CString address)
{
    CAdapterFinder finder;
    if (!pFrame)
        return 0;
    finder.SetPorts(CAdapterFinder::kDefaultLocalUdpPort, CAdapterFinder::kDefaultAdapterUdpPort, g_nAdapterResetPort);
    pFrame->m_bConnecting = TRUE;
    if (address.IsEmpty())
        pFrame->m_bStopConnect = TRUE;
    while (!pFrame->m_bStopConnect) {
        // With an address the finder talks TCP to the adapter, no broadcast.
        finder.Search(address, ADAPTER_RST);
        if (finder.GetCount() >= 1)
            pFrame->m_bStopConnect = TRUE;
        if (!finder.IsSearching()) {
            for (int i = 0; i < 20 && finder.IsSearching(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            pFrame->m_bStopConnect = TRUE;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    pFrame->m_bConnecting = FALSE;
    pFrame->m_pConnectThread = nullptr;
    pFrame->m_bStopConnect = FALSE;
    g_bResetDone = true;
    return 0;
}

void SetConverterConfigured(BOOL configured) { g_bConverterConfigured = configured; }

void CMainFrameState::StopAdapterResetThread()
{
    if (!g_resetThread.joinable())
        return;
    m_bStopConnect = TRUE;
    g_resetThread.join();
}

void CMainFrameState::CheckTcpLink()
{
    if (!m_pSocketEx)
        return;
    if (m_pSocketEx->HasError()) {
        CloseLinkSocket(m_pSocketEx);
        LinkSleepMs(kBrokenLinkWaitMs);
        return;
    }
    if (!m_pSocketEx->IsConnected()) {
        m_bLinkPaused = TRUE;
        if (ConnectTcp(m_strTcpAddress, m_nTcpPort))
            m_bLinkPaused = FALSE;
    }
}

BOOL CMainFrameState::ConnectTcp(CString address, int port)
{
    CSocketEx* socket = m_pSocketEx;
    if (!socket)
        return FALSE;
    // A connect in progress keeps the notice alive and ends when it closes.
    if (m_pConnectWaitDlg)
        socket->SetOwner(&m_pConnectWaitDlg);

    if (socket->m_bRefused) {
        if (m_pConnectThread != nullptr)
            return FALSE;
        if (!g_bResetDone) {
            if (g_resetThread.joinable())
                g_resetThread.join();
            m_bStopConnect = FALSE;
            m_bConnecting = TRUE;
            m_pConnectThread = &g_resetThread;
            g_resetThread = std::thread(AdapterResetThread, this, m_strTcpAddress);
            return FALSE;
        }
        // The converter was reset: connect again.
        if (g_resetThread.joinable())
            g_resetThread.join();
        g_bResetDone = false;
        socket->m_bRefused = FALSE;
    }

    if (socket->ConnectTo(address, static_cast<UINT>(port))) {
        m_strTcpAddress = address;
        m_nTcpPort = port;
        socket->SetOwner(nullptr);
        if (m_pConnectWaitDlg && g_bConnectWaitOwned) {
            CloseConnectWaitDlg();
            m_pConnectWaitDlg = nullptr;
            g_bConnectWaitOwned = FALSE;
        }
        return TRUE;
    }

    socket->SetOwner(nullptr);
    if (m_pAlarmWnd)
        CloseAlarmWnd();
    CloseLinkSocket(socket);
    const CString text = LoadLangString(IDS_TCP_CONNECT_FAILED);
    if (!m_pConnectWaitDlg) {
        g_bConnectWaitOwned = TRUE;
        ShowConnectWaitDialog(nullptr, text, m_strTcpAddress);
    } else {
        SetConnectWaitTexts(text, m_strTcpAddress);
    }
    return FALSE;
}

void CMainFrameState::CloseTcpLink(int)
{
    if (m_pSocketEx)
        CloseLinkSocket(m_pSocketEx);
}

void CMainFrameState::ShowTransferRate()
{
    if (!m_pSocketEx)
        return;
    SetStatusPaneText(4, FormatC("%s / %s", m_strTcpAddress.c_str(), m_pSocketEx->GetRateText()));
}
