/*
 * Keeps a copy of one converter's settings record and changes the serial side by writing the whole
 * record back through m_finder. FindAt and TakeFirstReply fill the record, and m_bSettingsRead
 * tells the other methods whether it may be used. A search starts with StartSearch, which saves
 * the starting record; each SearchNextSetting call then tries one candidate or, at the end, writes
 * the saved record back. The methods that talk to the converter refuse to run while the finder is
 * searching. The free functions at the end connect all this to the main frame's address and
 * converter.
 */
#include "link/net/NetConverter.h"

#include <chrono>
#include <thread>

#include "link/net/TcpLink.h"
#include "state/MainFrameState.h"

namespace {

// The search candidate, shared by every converter.
BYTE g_bySearchRate = 6;
// Searches must run one at a time, since a second one would move the same rate and parity pair on.
BYTE g_bySearchParity = 0;

void Pause(int milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

CNetConverter::CNetConverter(CWnd** ppOwner)
    : m_ppOwner(ppOwner)
{
}

// The address is remembered even if nothing answers. The socket is closed only on failure; after a
// success it stays open for the calls that follow.
BOOL CNetConverter::FindAt(const CString& address)
{
    if (Busy() || !CAdapterFinder::IsDottedQuad(address))
        return FALSE;
    m_strAddress = address;
    if (m_finder.SearchTcp(address, ADAPTER_FIND) && m_finder.GetCount() > 0)
        return TRUE;
    m_finder.CloseSocket();
    return FALSE;
}

// The only place that sets m_bSettingsRead, so a record counts as read only after the finder has
// delivered reply 0.
BOOL CNetConverter::TakeFirstReply(AdapterSettings* out)
{
    if (Busy() || m_finder.GetCount() < 1)
        return FALSE;
    if (!m_finder.GetSettings(0, &m_settings))
        return FALSE;
    m_bSettingsRead = TRUE;
    if (out)
        *out = m_settings;
    return TRUE;
}

BOOL CNetConverter::ReadSettings(const CString& address, AdapterSettings* out)
{
    if (Busy() || !CAdapterFinder::IsDottedQuad(address))
        return FALSE;
    if (address == m_strAddress && m_bSettingsRead)
        return TakeFirstReply(out);
    if (!FindAt(address))
        return FALSE;
    return TakeFirstReply(out);
}

BOOL CNetConverter::WriteAt(AdapterSettings settings, const CString& address, AdapterCommand command)
{
    if (Busy() || !CAdapterFinder::IsDottedQuad(address))
        return FALSE;
    m_strAddress = address;
    return m_finder.ConfigureTcp(settings, address, command);
}

// The new bytes go into m_settings before the write, so a failed write leaves the record wrong. It
// is then read again, but the result is still FALSE; if that reading fails too, m_bSettingsRead
// stays FALSE and later calls refuse to use the record.
BOOL CNetConverter::SetSerialBytes(BYTE rate, BYTE data, BYTE parity, BYTE stop)
{
    if (Busy() || !m_bSettingsRead)
        return FALSE;
    m_settings.byBaudIndex = rate;
    m_settings.byDataBitsIndex = data;
    m_settings.byParity = parity;
    m_settings.byStopBitsIndex = stop;
    if (WriteAt(m_settings, m_strAddress, ADAPTER_SETS))
        return TRUE;
    // The record no longer says what the converter has: read it again.
    m_bSettingsRead = FALSE;
    if (FindAt(m_strAddress))
        TakeFirstReply(nullptr);
    return FALSE;
}

// For the address already read, the bytes are written without a comparison. For another one the
// converter is found and read first, and the write is skipped when all four values already match.
BOOL CNetConverter::SetSerialParams(const CString& address, BYTE rate, BYTE data, BYTE parity, BYTE stop)
{
    if (Busy())
        return FALSE;
    if (address == m_strAddress && m_bSettingsRead)
        return SetSerialBytes(rate, data, parity, stop);
    if (!FindAt(address) || !TakeFirstReply(nullptr))
        return FALSE;
    if (m_settings.byBaudIndex == rate && m_settings.byDataBitsIndex == data && m_settings.byParity == parity &&
        m_settings.byStopBitsIndex == stop)
        return TRUE;
    return SetSerialBytes(rate, data, parity, stop);
}

BOOL CNetConverter::GetSerialBytes(BYTE* rate, BYTE* data, BYTE* parity, BYTE* stop) const
{
    if (Busy() || !m_bSettingsRead)
        return FALSE;
    if (rate)
        *rate = m_settings.byBaudIndex;
    if (data)
        *data = m_settings.byDataBitsIndex;
    if (parity)
        *parity = m_settings.byParity;
    if (stop)
        *stop = m_settings.byStopBitsIndex;
    return TRUE;
}

// The upper bytes of both outputs keep what the caller put there, so they must be set beforehand.
// A stored rate index of 6 is reported as 8.
BOOL CNetConverter::GetBaudParity(int* baudIndex, int* parity) const
{
    if (Busy() || !m_bSettingsRead)
        return FALSE;
    // Only the low byte of each output is written.
    if (baudIndex)
        reinterpret_cast<BYTE*>(baudIndex)[0] = BYTE(m_settings.byBaudIndex + 2);
    if (parity)
        reinterpret_cast<BYTE*>(parity)[0] = m_settings.byParity;
    return TRUE;
}

// A result of 0 can mean a failed read as well as a stored zero.
BYTE CNetConverter::GetSettingByte(const CString& address)
{
    if (Busy() || !ReadSettings(address, nullptr))
        return 0;
    return m_settings.byFlag47;
}

BYTE CNetConverter::GetSettingByte()
{
    if (Busy() || !m_bSettingsRead)
        return 0;
    return m_settings.byFlag47;
}

int CNetConverter::GetSettingWord(const CString& address)
{
    if (Busy() || !ReadSettings(address, nullptr))
        return 0;
    return m_settings.nVersion;
}

int CNetConverter::GetSettingWord()
{
    if (Busy() || !m_bSettingsRead)
        return 0;
    return m_settings.nVersion;
}

// Parity is the outer loop and rate the inner one, counting down: (6,0), (5,0) to (0,0), then
// (6,1) and so on to (0,2), 21 pairs in all. Step 0 restarts the order whatever the shared pair
// held. A step of -1 comes back as 0.
int CNetConverter::NextSearchStep(int step, BYTE* rate, BYTE* data, BYTE* parity, BYTE* stop)
{
    if (step == 0) {
        g_bySearchRate = 6;
        g_bySearchParity = 0;
    } else if (g_bySearchRate == 0 && g_bySearchParity < 2) {
        g_bySearchRate = 6;
        ++g_bySearchParity;
    } else if (g_bySearchRate > 0) {
        --g_bySearchRate;
    }
    if (rate)
        *rate = g_bySearchRate;
    if (data)
        *data = 0;
    if (parity)
        *parity = g_bySearchParity;
    if (stop)
        *stop = 0;
    return g_bySearchRate == 0 && g_bySearchParity == 2 ? 0 : step + 1;
}

void CNetConverter::ResetSearchCandidate()
{
    g_bySearchRate = 6;
    g_bySearchParity = 0;
}

int CNetConverter::SearchNextSetting(int* baudIndex, int* parity)
{
    if (Busy())
        return -1;
    if (!CAdapterFinder::IsDottedQuad(m_strAddress) || !m_bSettingsRead || m_settings.nVersion < 0x101)
        return -1;
    BYTE rate = 0, data = 0, par = 0, stop = 0;
    m_nSearchStep = NextSearchStep(m_nSearchStep, &rate, &data, &par, &stop);
    // The pair the converter started with is passed over. If it began with rate 3 and parity 0,
    // step 4 produces that pair and is replaced by step 5 with rate 2.
    if (m_nSearchStep > 0 && m_bSavedRead && rate == m_savedSettings.byBaudIndex && par == m_savedSettings.byParity)
        m_nSearchStep = NextSearchStep(m_nSearchStep, &rate, &data, &par, &stop);

    if (m_nSearchStep <= 0) {
        // Only a record read when the search began goes back to the
        // converter; without one there is nothing sound to restore.
        if (m_bSavedRead) {
            BOOL written = FALSE;
            for (int attempt = 0; attempt < 2 && !written; ++attempt) {
                if (attempt)
                    Pause(m_nRetryPause);
                written = WriteAt(m_savedSettings, m_strAddress, ADAPTER_SETS);
            }
            if (written)
                m_settings = m_savedSettings;
            else
                m_nSearchStep = -1;
        }
        // Cleared even when the restoring write failed, so the next search has to read its
        // starting settings afresh.
        m_bSavedRead = FALSE;
    } else {
        BOOL applied = FALSE;
        for (int attempt = 0; attempt < 2 && !applied; ++attempt) {
            if (attempt)
                Pause(m_nRetryPause);
            applied = SetSerialBytes(rate, data, par, stop);
        }
        if (!applied)
            m_nSearchStep = -1;
    }
    // Reports what m_settings now holds: the candidate just applied, or the restored record at the
    // end of the search.
    GetBaudParity(baudIndex, parity);
    if (m_nSearchStep <= 0)
        m_finder.CloseSocket();
    return m_nSearchStep;
}

int CNetConverter::StartSearch(const CString& address)
{
    if (Busy())
        return -1;
    m_strAddress = address;
    m_nSearchStep = 0;
    m_bSavedRead = FALSE;
    // The first read fills m_settings. The second finds the address and flag already set, so it
    // copies the finder's stored reply into m_savedSettings without another search.
    if (ReadSettings(address, &m_settings) && ReadSettings(address, &m_savedSettings)) {
        m_bSavedRead = TRUE;
        return 14;
    }
    return -1;
}

// Writes nothing back. If a saved record exists it is kept, and a later SearchNextSetting turns
// the -1 into 0 and so takes the restoring branch.
void CNetConverter::StopSearch()
{
    m_nSearchStep = -1;
    m_finder.CloseSocket();
}

// The link's calls. The search reads the converter's starting settings before
// its first step, so that its end restores what the converter had.
int NetConverterSearchNextSetting(CNetConverter* pConverter, int* pBaudIndex, int* pParity)
{
    CMainFrameState* pFrame = GetMainFrame();
    if (!pConverter || !pFrame)
        return 0;
    if (!pConverter->IsSearchStarted() &&
        pConverter->StartSearch(pFrame->m_strTcpAddress) < 0)
        return -1;
    return pConverter->SearchNextSetting(pBaudIndex, pParity);
}

BOOL NetConverterSetSerialParams(const CString& address, int baudCode, int dataBitsCode, int parity, int stopBitsCode)
{
    CMainFrameState* pFrame = GetMainFrame();
    if (pFrame && pFrame->m_pNetConverter)
        return pFrame->m_pNetConverter->SetSerialParams(address, BYTE(baudCode), BYTE(dataBitsCode), BYTE(parity), BYTE(stopBitsCode));
    // A temporary converter has no record yet, so this path has to find and read the device before
    // it can write.
    CNetConverter converter;
    return converter.SetSerialParams(address, BYTE(baudCode), BYTE(dataBitsCode), BYTE(parity), BYTE(stopBitsCode));
}
