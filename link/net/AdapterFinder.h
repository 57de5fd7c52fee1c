#pragma once
// The configuration protocol of the Ethernet-to-serial adapters: search by
// UDP broadcast or by address, write a settings block, reset; a table of the
// adapters that answered, keyed by MAC address.
#include <array>

#include "link/net/SocketEx.h"
#include "platform/CString.h"

enum AdapterCommand : int {
    ADAPTER_FIND = 1,
    ADAPTER_SETT = 2,
    ADAPTER_SETS = 3,
    ADAPTER_RST = 4,
};

// One adapter's settings block, decoded.
struct AdapterSettings {
    BYTE abMac[6] = {};
    DWORD dwIpAddress = 0; // first dotted number in the top byte
    DWORD dwNetmask = 0;
    DWORD dwGateway = 0;
    DWORD dwFourthAddress = 0;
    int nPort1 = 0;
    int nPort2 = 0;
    BYTE byBaudIndex = 0; // 0-7 = 1200 ... 115200 baud
    BYTE byDataBitsIndex = 0; // 0 = 8 bits, 1 = 7 bits
    BYTE byParity = 0; // 0 none, 1 even, 2 odd
    BYTE byStopBitsIndex = 0; // 0 = one stop bit, 1 = two
    BYTE byOption35 = 0;
    BYTE byOption36 = 0;
    int nNumber37 = 0;
    int nNumber39 = 0;
    int nNumber41 = 0;
    int nVersion = 0; // major x 256 + minor
    BYTE byFlag43 = 0;
    BYTE byFlag46 = 0;
    BYTE byFlag10 = 0;
    BYTE byFlag47 = 0;
    char szName[52] = {};
    int nReplyLength = 0;
};

// One adapter of the table.
struct AdapterRecord {
    BYTE abMac[6] = {};
    BYTE abReply[102] = {}; // the reply as received, or the request it confirmed
    int nReplyLength = 0;
    BYTE abRequest[100] = {};
    int nRequestLength = 0;
};

class CAdapterFinder {
public:
    static constexpr int kMaxAdapters = 255;
    static constexpr int kReplyArea = 102;
    static constexpr int kRequestArea = 100;
    static constexpr int kBlockLength = 99;
    static constexpr int kNameOffset = 48;
    // The shortest reply that holds every fixed field of a settings block.
    static constexpr int kMinBlockLength = 48;
    static constexpr int kReadLength = 255;

    static constexpr UINT kDefaultLocalUdpPort = 5001;
    static constexpr UINT kDefaultAdapterUdpPort = 1460;
    static constexpr UINT kDefaultAdapterTcpPort = 1461;
    static constexpr const char* kDefaultBroadcastAddress = "255.255.255.255";

    CAdapterFinder();
    ~CAdapterFinder();
    CAdapterFinder(const CAdapterFinder&) = delete;
    CAdapterFinder& operator=(const CAdapterFinder&) = delete;

    BOOL Search(LPCTSTR address, int command);
    BOOL Configure(AdapterSettings settings, LPCTSTR address, int command);
    BOOL SearchTcp(LPCTSTR address, int command);
    BOOL ConfigureTcp(AdapterSettings settings, LPCTSTR address, int command);

    BOOL GetSettings(int index, AdapterSettings* out);
    int GetStatus(CString* message) const;
    BOOL IsSearching() const { return m_nState == 1; }
    int GetCount() const { return m_nCount; }
    BOOL RequestStop();
    // TRUE when the last exchange ended because of a stop request.
    BOOL WasStopped() const { return m_bStopped; }
    void CloseSocket();
    BOOL IsSocketUsable() const;

    // Stores an answer; the entry's index, or -1 when the answer is too short
    // to be a settings block or the table is full.
    int AddReply(const BYTE* data, int length);
    void BuildCommand(AdapterRecord& record, int command);
    // Entry of the table, or nullptr outside 0 .. count - 1.
    const AdapterRecord* GetRecord(int index) const;

    static void EncodeSettings(const AdapterSettings& settings, AdapterRecord& record);
    static void DecodeSettings(const AdapterRecord& record, AdapterSettings& settings);
    static BOOL IsDottedQuad(CString text);
    static CString FormatDottedQuad(DWORD address);
    static DWORD ParseDottedQuad(CString text);

    // Where the broadcast goes (a parameter so that tests can keep it on
    // loopback), and the protocol's ports.
    void SetBroadcastAddress(LPCTSTR address) { m_strBroadcastAddress = address; }
    void SetPorts(UINT localUdpPort, UINT adapterUdpPort, UINT adapterTcpPort)
    {
        m_nLocalUdpPort = localUdpPort;
        m_nAdapterUdpPort = adapterUdpPort;
        m_nAdapterTcpPort = adapterTcpPort;
    }
    void SetTimeout(int milliseconds) { m_nTimeout = milliseconds; }
    // The adapters' configuration port (TCP).
    UINT GetAdapterTcpPort() const { return m_nAdapterTcpPort; }

private:
    BOOL Run();
    BOOL Exchange(AdapterRecord record);
    BOOL OpenTcp(LPCTSTR address);
    BOOL ExchangeTcp(AdapterRecord record);
    BOOL EndExchange(BOOL result);
    void SetMessage(UINT id);

    BOOL m_bBroadcast = TRUE;
    CSocketEx m_socket;
    std::array<AdapterRecord, kMaxAdapters> m_aRecords {};
    AdapterRecord m_request;
    CString m_strMessage;
    int m_nCount = 0;
    int m_nState = 0;
    int m_nTimeout = 5000;
    BOOL m_bStop = FALSE;
    CString m_strAddress;
    int m_nCommand = 0;

    BOOL m_bStopped = FALSE;
    CString m_strBroadcastAddress = kDefaultBroadcastAddress;
    UINT m_nLocalUdpPort = kDefaultLocalUdpPort;
    UINT m_nAdapterUdpPort = kDefaultAdapterUdpPort;
    UINT m_nAdapterTcpPort = kDefaultAdapterTcpPort;
};
