#pragma once
// One Ethernet-to-serial converter as the program knows it: its settings read
// through the adapter protocol, its serial side changed, and the serial side
// stepped through every rate and parity when the instrument behind it does
// not answer.
#include "link/net/AdapterFinder.h"
#include "platform/CString.h"

class CWnd;

class CNetConverter {
public:
    explicit CNetConverter(CWnd** ppOwner = nullptr);
    CNetConverter(const CNetConverter&) = delete;
    CNetConverter& operator=(const CNetConverter&) = delete;

    BOOL FindAt(const CString& address);
    BOOL TakeFirstReply(AdapterSettings* out);
    BOOL ReadSettings(const CString& address, AdapterSettings* out);
    BOOL WriteAt(AdapterSettings settings, const CString& address, AdapterCommand command);
    BOOL SetSerialBytes(BYTE rate, BYTE data, BYTE parity, BYTE stop);
    BOOL SetSerialParams(const CString& address, BYTE rate, BYTE data, BYTE parity, BYTE stop);
    BOOL GetSerialBytes(BYTE* rate, BYTE* data, BYTE* parity, BYTE* stop) const;
    BOOL GetBaudParity(int* baudIndex, int* parity) const;
    BYTE GetSettingByte(const CString& address);
    BYTE GetSettingByte();
    int GetSettingWord(const CString& address);
    int GetSettingWord();
    int SearchNextSetting(int* baudIndex, int* parity);
    int StartSearch(const CString& address);
    void StopSearch();

    // Orders the search candidates; the next step, 0 when the candidate just
    // produced ends the search.
    static int NextSearchStep(int step, BYTE* rate, BYTE* data, BYTE* parity, BYTE* stop);
    // Back to the first candidate (the candidate is shared by all converters).
    static void ResetSearchCandidate();

    int GetSearchStep() const { return m_nSearchStep; }
    // TRUE between a StartSearch that read the starting settings and the end
    // of that search.
    BOOL IsSearchStarted() const { return m_bSavedRead; }
    const CString& GetAddress() const { return m_strAddress; }
    CAdapterFinder& Finder() { return m_finder; }
    // The pause between two attempts of a search write (tests shorten it).
    void SetRetryPause(int milliseconds) { m_nRetryPause = milliseconds; }

private:
    BOOL Busy() const { return m_finder.IsSearching(); }

    CString m_strAddress;
    CAdapterFinder m_finder;
    AdapterSettings m_settings;
    AdapterSettings m_savedSettings;
    BOOL m_bSettingsRead = FALSE;
    CWnd** m_ppOwner = nullptr;
    int m_nSearchStep = 0;
    BOOL m_bSavedRead = FALSE;
    int m_nRetryPause = 2000;
};
