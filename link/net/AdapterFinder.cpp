/*
 * Finds, configures and resets network adapters by sending a tagged request and looping on the
 * replies until an answer, a stop request or a timeout ends the wait. Search and Configure use a
 * socket made for one exchange, by broadcast or direct connection, while SearchTcp and
 * ConfigureTcp keep m_socket open between calls. Both routes build m_request first, and a settings
 * write needs EncodeSettings before BuildCommand because the command is copied out of the encoded
 * block. Accepted answers go through AddReply into one table keyed by MAC, from which GetSettings
 * decodes an entry. State, message and stop flag are shared by both routes.
 */
#include "link/net/AdapterFinder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <poll.h>

#include "platform/LangStrings.h"
#include "platform/Profile.h"

namespace {

// Status texts of the language pack.
constexpr UINT IDS_ADAPTER_SOCKET_FAILED = 31071;
constexpr UINT IDS_ADAPTER_BROADCAST_FAILED = 31072;
constexpr UINT IDS_ADAPTER_CONNECT_FAILED = 31073;
constexpr UINT IDS_ADAPTER_SEARCHING = 31074;
constexpr UINT IDS_ADAPTER_WRITING = 31075;
constexpr UINT IDS_ADAPTER_FOUND_SO_FAR = 31076;
constexpr UINT IDS_ADAPTER_SEARCH_DONE = 31077;
constexpr UINT IDS_ADAPTER_WRITE_DONE = 31078;
constexpr UINT IDS_ADAPTER_NONE_FOUND = 31079;
constexpr UINT IDS_ADAPTER_WRITE_FAILED = 31080;

// Wire codes of the baud index 0-7 (1200 ... 115200 baud).
constexpr BYTE kBaudCodes[8] = {0xA0, 0xD0, 0xE8, 0xF4, 0xFA, 0xFD, 0xFE, 0xFF};

// Most significant byte first: C0 A8 00 01 gives 0xC0A80001. Each byte is widened to DWORD before
// the shift, since a plain int would have its sign bit hit by a top byte of 0x80 or more.
DWORD GetBe32(const BYTE* p)
{
    return (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | DWORD(p[3]);
}

int GetBe16(const BYTE* p) { return (int(p[0]) << 8) | int(p[1]); }

void PutBe32(BYTE* p, DWORD v)
{
    p[0] = BYTE(v >> 24);
    p[1] = BYTE(v >> 16);
    p[2] = BYTE(v >> 8);
    p[3] = BYTE(v);
}

// Stores the low 16 bits, high byte first: 5001 is 0x1389 and becomes 13 89. Higher bits are
// dropped, so 65536 is written as 0.
void PutBe16(BYTE* p, int v)
{
    p[0] = BYTE(unsigned(v) >> 8);
    p[1] = BYTE(v);
}

// A confirmation of a write or reset carries "SETC" as its tag.
bool IsConfirmation(const BYTE* data, int length)
{
    // The length is tested first so that a shorter answer is not compared against bytes left in
    // the buffer by an earlier read.
    return length >= 4 && std::memcmp(data, "SETC", 4) == 0;
}

// Waits up to ms milliseconds for something to read, so that a reply loop
// does not spin while nothing arrives.
void WaitReadable(int fd, int ms)
{
    if (fd < 0)
        return;
    // The result of poll is not needed: after data, a timeout or an error the caller simply tries
    // to receive again.
    pollfd p {fd, POLLIN, 0};
    poll(&p, 1, ms);
}

} // namespace

CAdapterFinder::CAdapterFinder() = default;

CAdapterFinder::~CAdapterFinder()
{
    if (IsSocketUsable())
        CloseSocket();
}

void CAdapterFinder::SetMessage(UINT id) { m_strMessage = LoadLangString(id); }

// The state is 1 during an exchange, -1 after a failure to open, connect or send, and 0 otherwise.
// A search that finds nothing therefore also ends in 0; the message may be null when just the
// state is wanted.
int CAdapterFinder::GetStatus(CString* message) const
{
    if (message)
        *message = m_strMessage;
    return m_nState;
}

// Only raises a flag. The reply loops test it once per pass, so the exchange ends after the
// current pass and not inside this call.
BOOL CAdapterFinder::RequestStop()
{
    m_bStop = TRUE;
    return TRUE;
}

void CAdapterFinder::CloseSocket() { m_socket.Close(); }

BOOL CAdapterFinder::IsSocketUsable() const { return m_socket.IsConnected() && !m_socket.HasError(); }

const AdapterRecord* CAdapterFinder::GetRecord(int index) const
{
    return (index >= 0 && index < m_nCount) ? &m_aRecords[static_cast<size_t>(index)] : nullptr;
}

BOOL CAdapterFinder::GetSettings(int index, AdapterSettings* out)
{
    const AdapterRecord* record = GetRecord(index);
    if (!record || !out)
        return FALSE;
    // Decoding also writes two profile entries, so reading an adapter's settings is not free of
    // side effects.
    DecodeSettings(*record, *out);
    return TRUE;
}

int CAdapterFinder::AddReply(const BYTE* data, int length)
{
    if (m_nCount >= kMaxAdapters)
        return -1;
    if (!data || length < kMinBlockLength)
        return -1;
    // A read can bring up to 255 bytes but a record holds 102, so the tail is cut off and the
    // stored length is the cut one.
    length = std::min(length, kReplyArea);
    int index = -1;
    for (int i = 0; i < m_nCount; ++i) {
        // Bytes 4 to 9 of a block hold the MAC. An adapter that answers twice overwrites its own
        // entry and keeps its index, so the count does not grow.
        if (std::memcmp(m_aRecords[static_cast<size_t>(i)].abMac, data + 4, 6) == 0) {
            index = i;
            break;
        }
    }
    if (index < 0)
        index = m_nCount++;
    AdapterRecord& record = m_aRecords[static_cast<size_t>(index)];
    std::memcpy(record.abReply, data, static_cast<size_t>(length));
    // A shorter answer leaves old bytes behind it in abReply, as does a search that merely resets
    // the count. This length tells which bytes are current.
    record.nReplyLength = length;
    std::memcpy(record.abMac, data + 4, 6);
    return index;
}

void CAdapterFinder::BuildCommand(AdapterRecord& record, int command)
{
    switch (command) {
    case ADAPTER_FIND:
        // Five bytes are copied, so the terminating NUL is part of the request; the reset command
        // below likewise sends four bytes.
        std::memcpy(record.abRequest, "FIND", 5);
        record.nRequestLength = 5;
        break;
    case ADAPTER_SETT:
    case ADAPTER_SETS: {
        // The request is a copy of the block in abReply, so that block must be filled before this
        // call. The clamp keeps it within the 100 bytes of abRequest.
        const int length = std::clamp(record.nReplyLength, 0, kRequestArea);
        std::memcpy(record.abRequest, record.abReply, static_cast<size_t>(length));
        // Exactly four bytes without the NUL: a fifth would overwrite the first byte of the MAC at
        // offset 4.
        std::memcpy(record.abRequest, command == ADAPTER_SETT ? "SETT" : "SETS", 4);
        record.nRequestLength = length;
        break;
    }
    case ADAPTER_RST:
        std::memcpy(record.abRequest, "RST", 4);
        record.nRequestLength = 4;
        break;
    default:
        record.nRequestLength = 0;
        break;
    }
}

// Lays the block out in abReply, not in abRequest; BuildCommand then copies it and adds the tag.
// DecodeSettings reads the same offsets, so a change to the layout must be made in both.
void CAdapterFinder::EncodeSettings(const AdapterSettings& s, AdapterRecord& record)
{
    BYTE* r = record.abReply;
    // Clears all but the four tag bytes, so that nothing from an earlier block remains after a
    // shorter name.
    std::memset(r + 4, 0, kReplyArea - 4);
    std::memcpy(r + 4, s.abMac, 6);
    r[10] = s.byFlag10;
    PutBe32(r + 11, s.dwIpAddress);
    PutBe32(r + 15, s.dwNetmask);
    PutBe32(r + 19, s.dwGateway);
    PutBe16(r + 23, s.nPort1);
    PutBe32(r + 25, s.dwFourthAddress);
    PutBe16(r + 29, s.nPort2);
    // An index above 7 is stored as 0, which is no entry of the code table; decoding such a block
    // leaves the baud index as it was.
    r[31] = s.byBaudIndex < 8 ? kBaudCodes[s.byBaudIndex] : 0;
    r[32] = s.byDataBitsIndex == 0 ? 0x08 : 0x07;
    r[33] = s.byParity;
    r[34] = BYTE(s.byStopBitsIndex + 1);
    // The wire carries the number of stop bits, the settings an index: index 0 is sent as 1, index
    // 1 as 2.
    r[35] = s.byOption35;
    r[36] = s.byOption36;
    PutBe16(r + 37, s.nNumber37);
    PutBe16(r + 39, s.nNumber39);
    PutBe16(r + 41, s.nNumber41);
    r[43] = s.byFlag43;
    PutBe16(r + 44, s.nVersion);
    r[46] = s.byFlag46;
    r[47] = s.byFlag47;
    // At most 50 characters are taken, so with the name starting at 48 the NUL lands at offset 98
    // at the latest, the last byte of the 99-byte block.
    const size_t nameLength = strnlen(s.szName, 50);
    std::memcpy(r + kNameOffset, s.szName, nameLength);
    r[kNameOffset + nameLength] = 0;
    record.nReplyLength = kBlockLength;
}

// Reads fixed fields up to offset 47 without testing the length; AddReply guarantees this by
// refusing answers under 48 bytes. The tag is not examined, so found and confirmed blocks decode
// alike.
void CAdapterFinder::DecodeSettings(const AdapterRecord& record, AdapterSettings& s)
{
    const BYTE* r = record.abReply;
    std::memcpy(s.abMac, r + 4, 6);
    s.byFlag10 = r[10];
    s.dwIpAddress = GetBe32(r + 11);
    s.dwNetmask = GetBe32(r + 15);
    s.dwGateway = GetBe32(r + 19);
    s.nPort1 = GetBe16(r + 23);
    s.dwFourthAddress = GetBe32(r + 25);
    s.nPort2 = GetBe16(r + 29);
    s.byParity = r[33];
    s.byOption35 = r[35];
    s.byOption36 = r[36];
    s.nNumber37 = GetBe16(r + 37);
    s.nNumber39 = GetBe16(r + 39);
    s.nNumber41 = GetBe16(r + 41);
    s.byFlag43 = r[43];
    s.nVersion = GetBe16(r + 44);
    s.byFlag46 = r[46];
    s.byFlag47 = r[47];

    // The two keys are shared by all adapters, so they hold the mask and gateway of whichever
    // record was decoded last.
    WriteProfileString("TCPIP", "NETMASK", FormatC("%d.%d.%d.%d", r[15], r[16], r[17], r[18]));
    WriteProfileString("TCPIP", "GATEWAY", FormatC("%d.%d.%d.%d", r[19], r[20], r[21], r[22]));

    for (int i = 0; i < 8; ++i) {
        if (kBaudCodes[i] == r[31]) {
            s.byBaudIndex = BYTE(i);
            break;
        }
    }
    s.byDataBitsIndex = r[32] == 0x08 ? 0 : 1;
    s.byStopBitsIndex = r[34] == 1 ? 0 : 1;
    // An answer of 48 to 98 bytes has no complete name field, and szName then keeps what the
    // caller had in it.
    if (record.nReplyLength >= kBlockLength) {
        const int available = std::min(record.nReplyLength, kReplyArea) - kNameOffset;
        // The name need not be terminated on the wire: the scan stops at 50 characters or at the
        // end of the answer. A 99-byte answer leaves 51 bytes, limited to 50, which fits szName
        // with its NUL.
        const size_t length = strnlen(reinterpret_cast<const char*>(r + kNameOffset), static_cast<size_t>(std::min(available, 50)));
        std::memcpy(s.szName, r + kNameOffset, length);
        s.szName[length] = 0;
    }
    s.nReplyLength = record.nReplyLength;
}

BOOL CAdapterFinder::IsDottedQuad(CString text)
{
    if (text.IsEmpty())
        return FALSE;
    int dots = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        const char c = text[i];
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return FALSE;
    }
    const char last = text[text.GetLength() - 1];
    return dots == 3 && last >= '0' && last <= '9';
}

CString CAdapterFinder::FormatDottedQuad(DWORD address)
{
    return FormatC("%d.%d.%d.%d", int(address >> 24), int((address >> 16) & 0xFF), int((address >> 8) & 0xFF), int(address & 0xFF));
}

DWORD CAdapterFinder::ParseDottedQuad(CString text)
{
    if (!IsDottedQuad(text))
        return 0;
    // Each part's low byte; working modulo 256 keeps long digit runs exact.
    DWORD result = 0;
    unsigned part = 0;
    for (int i = 0; i <= text.GetLength(); ++i) {
        const char c = text[i]; // reads NUL past the end
        if (c >= '0' && c <= '9') {
            part = (part * 10 + unsigned(c - '0')) & 0xFF;
        } else {
            result = (result << 8) | part;
            part = 0;
        }
    }
    return result;
}

BOOL CAdapterFinder::Search(LPCTSTR address, int command)
{
    // The table is emptied before the command is checked, so even a refused command discards
    // earlier results.
    m_nCount = 0;
    if (command != ADAPTER_FIND && command != ADAPTER_RST)
        return FALSE;
    // Only a null address means broadcast; an empty string takes the direct connection.
    m_bBroadcast = address == nullptr;
    m_strAddress = address ? address : "";
    m_nCommand = command;
    BuildCommand(m_request, command);
    return Run();
}

BOOL CAdapterFinder::Configure(AdapterSettings settings, LPCTSTR address, int command)
{
    m_bBroadcast = address == nullptr;
    m_strAddress = address ? address : "";
    m_nCommand = command;
    // The table is not cleared here, so a confirmed write updates the adapter's existing entry or
    // adds one.
    EncodeSettings(settings, m_request);
    BuildCommand(m_request, command);
    return Run();
}

BOOL CAdapterFinder::Run()
{
    m_strMessage.Empty();
    m_bStop = FALSE;
    m_nState = 0;
    return Exchange(m_request);
}

// A stopped exchange is not a success; the stop request is used up.
BOOL CAdapterFinder::EndExchange(BOOL result)
{
    // The flag is saved before it is cleared, so WasStopped can still tell a stop from an ordinary
    // failure.
    m_bStopped = m_bStop;
    m_bStop = FALSE;
    return m_bStopped ? FALSE : result;
}

// The record is passed by value, so the bytes stored after a confirmation are those that were
// sent, even if m_request is rebuilt meanwhile.
BOOL CAdapterFinder::Exchange(AdapterRecord record)
{
    m_nState = 1;
    CSocketEx socket;
    if (m_bBroadcast) {
        if (!socket.Create(m_nLocalUdpPort, SOCK_DGRAM)) {
            SetMessage(IDS_ADAPTER_SOCKET_FAILED);
            m_nState = -1;
            return EndExchange(FALSE);
        }
        if (!socket.SetBroadcast(TRUE)) {
            SetMessage(IDS_ADAPTER_BROADCAST_FAILED);
            m_nState = -1;
            return EndExchange(FALSE);
        }
    } else {
        if (!socket.Create(0, SOCK_STREAM)) {
            SetMessage(IDS_ADAPTER_SOCKET_FAILED);
            m_nState = -1;
            return EndExchange(FALSE);
        }
        if (!socket.WaitConnect(m_strAddress, m_nAdapterTcpPort)) {
            SetMessage(IDS_ADAPTER_CONNECT_FAILED);
            m_nState = -1;
            return EndExchange(FALSE);
        }
    }

    const int sent = m_bBroadcast
        ? socket.SendTo(record.abRequest, record.nRequestLength, m_nAdapterUdpPort, m_strBroadcastAddress)
        : socket.SendAll(record.abRequest, record.nRequestLength);
    if (sent <= 0) {
        SetMessage(IDS_ADAPTER_CONNECT_FAILED);
        m_nState = -1;
        return EndExchange(FALSE);
    }

    SetMessage(m_nCommand == ADAPTER_FIND ? IDS_ADAPTER_SEARCHING : IDS_ADAPTER_WRITING);
    BOOL result = FALSE;
    // Measures silence, not total time. With the default 5000 ms, broadcast answers at 1000 and
    // 4000 ms let the search run until about 9000 ms.
    DWORD clock = GetTickCountMs();
    BYTE buffer[kReadLength];
    for (;;) {
        CSocketEx::PumpMessage(nullptr);
        CString sender;
        UINT senderPort = 0;
        const int n = m_bBroadcast ? socket.ReceiveDatagram(buffer, kReadLength, sender, senderPort)
                                   : socket.ReceiveData(buffer, kReadLength);
        bool done = false;
        if (n == -1) {
            if (CSocketEx::GetLastError() == WSAEINPROGRESS)
                clock = GetTickCountMs();
            WaitReadable(socket.GetSocketHandle(), 1);
        } else if (n == 0 && !m_bBroadcast) {
            // Zero bytes mean a closed connection on a stream only; an empty datagram is ignored
            // and the wait goes on.
            done = true; // the adapter closed the connection: nothing more can come
        } else if (n > 0 && (!m_bBroadcast || senderPort == m_nAdapterUdpPort)) {
            // Datagrams from any other port are not the adapters' answers.
            if (m_nCommand == ADAPTER_FIND) {
                // An answer too short for a settings block neither ends the search nor restarts
                // the clock.
                if (n >= kMinBlockLength) {
                    AddReply(buffer, n);
                    m_strMessage = FormatLangIntegers(LoadLangString(IDS_ADAPTER_FOUND_SO_FAR), {m_nCount});
                    result = TRUE;
                    if (m_bBroadcast)
                        clock = GetTickCountMs();
                    else
                        done = true;
                }
            } else {
                // One answer decides a write or reset: without the confirmation tag the exchange
                // ends as failed.
                if (IsConfirmation(buffer, n)) {
                    // The confirmation is not stored; the request is, since it holds the settings
                    // now confirmed. A reset request has four bytes, which AddReply refuses, so
                    // its success shows in the result alone.
                    AddReply(record.abRequest, record.nRequestLength);
                    result = TRUE;
                }
                done = true;
            }
        }
        if (done || m_bStop || GetTickCountMs() - clock >= DWORD(m_nTimeout))
            break;
    }

    if (result)
        m_strMessage = m_nCommand == ADAPTER_FIND ? FormatLangIntegers(LoadLangString(IDS_ADAPTER_SEARCH_DONE), {m_nCount})
                                                  : LoadLangString(IDS_ADAPTER_WRITE_DONE);
    else
        SetMessage(m_nCommand == ADAPTER_FIND ? IDS_ADAPTER_NONE_FOUND : IDS_ADAPTER_WRITE_FAILED);
    m_nState = 0;
    // A stopped search returns FALSE although the adapters found until then stay in the table.
    return EndExchange(result);
}

BOOL CAdapterFinder::SearchTcp(LPCTSTR address, int command)
{
    m_nCount = 0;
    if (command != ADAPTER_FIND)
        return FALSE;
    // There is no broadcast on this route: a null address becomes an empty target for the
    // connection.
    m_bBroadcast = FALSE;
    m_nCommand = command;
    const CString target = address ? address : "";
    if (!(IsSocketUsable() && m_strAddress == target)) {
        if (IsSocketUsable())
            CloseSocket();
        m_strAddress = target;
        if (!OpenTcp(target))
            return FALSE;
    }
    BuildCommand(m_request, command);
    return ExchangeTcp(m_request);
}

BOOL CAdapterFinder::ConfigureTcp(AdapterSettings settings, LPCTSTR address, int command)
{
    m_bBroadcast = FALSE;
    m_nCommand = command;
    const CString target = address ? address : "";
    if (!(IsSocketUsable() && m_strAddress == target)) {
        if (IsSocketUsable())
            CloseSocket();
        m_strAddress = target;
        if (!OpenTcp(target))
            return FALSE;
    }
    // Encoding waits until the connection stands, so a failed open leaves m_request unchanged.
    EncodeSettings(settings, m_request);
    BuildCommand(m_request, command);
    return ExchangeTcp(m_request);
}

BOOL CAdapterFinder::OpenTcp(LPCTSTR address)
{
    // Tests for a connection rather than a usable one, so a connected socket with a pending error,
    // which the callers do not close, is also closed before connecting again.
    if (m_socket.IsConnected())
        m_socket.Close();
    if (!m_socket.ConnectTo(address, m_nAdapterTcpPort)) {
        m_strMessage = LoadLangString(IDS_ADAPTER_CONNECT_FAILED) + "\n";
        m_nState = -1;
        return FALSE;
    }
    return TRUE;
}

BOOL CAdapterFinder::ExchangeTcp(AdapterRecord record)
{
    m_nState = 1;
    DWORD clock = GetTickCountMs();
    if (m_socket.SendAll(record.abRequest, record.nRequestLength) == -1) {
        m_strMessage = "Unable to send data!";
        m_nState = -1;
        return EndExchange(FALSE);
    }
    BOOL result = FALSE;
    BYTE buffer[kReadLength];
    for (;;) {
        m_socket.PumpSocketMessage();
        const int n = m_socket.ReceiveData(buffer, kReadLength);
        bool done = false;
        if (n == -1) {
            if (CSocketEx::GetLastError() == WSAEINPROGRESS)
                clock = GetTickCountMs();
            WaitReadable(m_socket.GetSocketHandle(), 1);
        } else if (n == 0) {
            // The adapter closed the kept connection; the next call opens a new one.
            CloseSocket();
            done = true;
        } else if (m_nCommand == ADAPTER_FIND) {
            if (n >= kMinBlockLength) {
                AddReply(buffer, n);
                result = TRUE;
                // The connection leads to a single adapter, so the first full block completes the
                // search.
                done = true;
            }
        } else {
            if (IsConfirmation(buffer, n)) {
                AddReply(record.abRequest, record.nRequestLength);
                result = TRUE;
            }
            done = true;
        }
        // Leaving by answer, stop or timeout keeps the connection open for the next call; only a
        // close by the other side shuts it in this loop.
        if (done || m_bStop || GetTickCountMs() - clock >= DWORD(m_nTimeout))
            break;
    }
    m_nState = 0;
    return EndExchange(result);
}
