#pragma once
// The instrument's input and output channels, kept inside the instrument
// record, and the small pieces of the variable catalogue the record needs.
#include "platform/CString.h"
#include "platform/Types.h"

// One row of a caption table: variable code (-1 = none), caption string id.
struct CaptionEntry {
    int nCode;
    UINT nStringId;
};

// Item codes of the variable list filled last, ended by -2.
constexpr int kComboVariableCapacity = 150;
extern int g_anComboVariableCodes[kComboVariableCapacity];

// One channel: type 1 input, 2 output, 3 counter; kind 1 digital, 2 analog,
// 3 counter, 4 pulse; subkind 2 marks a channel of an eight-output module.
class IoChannel {
public:
    IoChannel(int type, int kind, int subkind, int number);
    // Rebuilds strText from the current language pack.
    void BuildText();
    // Title of the channel's setup window, in the word order of the
    // current language.
    CString GetTitle() const;

    int nType;
    int nKind;
    int nSubKind;
    int nNumber;
    CString strText;
};

class CIoChannelList {
public:
    static constexpr int kSlots = 100;
    // Slot 99 stays empty: at most 99 channels are held.
    static constexpr int kMaxChannels = 99;

    CIoChannelList() = default;
    ~CIoChannelList() { RemoveAll(); }
    CIoChannelList(const CIoChannelList&) = delete;
    CIoChannelList& operator=(const CIoChannelList&) = delete;

    // Adds a channel in the first free slot; nullptr (channel dropped) when
    // 99 are held.
    IoChannel* Add(int type, int kind, int subkind, int number);
    // nullptr for an index outside 0..count-1.
    IoChannel* GetAt(int index) const;
    void RemoveAt(int index);
    // Deletes every channel and clears the count and the three flags.
    void RemoveAll();
    // One-line summary of the inputs and outputs in the current language,
    // "None" when empty; each line ends with "; ".
    CString BuildSummary() const;
    // Whether a channel of an eight-output module is held.
    BOOL HasModuleDigitalChannels() const;
    // Rebuilds every channel's text (after a language change).
    void RefreshTexts();

    IoChannel* m_apChannels[kSlots] = {};
    int m_nCount = 0;
    // Set once the list came from the instrument's own I/O code; the
    // identification-code builder then leaves it alone.
    BOOL m_bBuiltFromIoCode = 0;
    // The model answers the configuration read, so read sequences include it.
    BOOL m_bIdentityIoFlag = 0;
    // The configuration answer has been handled.
    BOOL m_bConfigurationRead = 0;
};
