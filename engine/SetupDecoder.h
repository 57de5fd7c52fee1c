#pragma once
// The setup-register decoder: turns the instrument's setup text (items
// "Wrr=fields;") into settings keys and instrument members. The frame's
// DecodeSetupString runs one CSetupDecoder; the register handlers are its
// members, spread over the SetupDecoder*.cpp files by register group.
#include <memory>
#include <vector>

#include "platform/CString.h"

class CMainFrameState;
class CInstrument;
class CProfileBatch;

// Converts the 145-character fixed record of a KDX 500/530 from release 3.00
// into setup items, in place; other models keep the text.
void FixedSetupRecordToNative(CString& text);

// Whether a setup read's item for that register is decoded into settings
// keys or instrument members: the registers a write can find reported.
bool IsDecodedSetupRegister(int reg);

// The programming settings a setup read's item for that register stores,
// on any model ([PROGR INSTR], the address in [COM], the leakage full scale
// in [VELMORO]): a form edited without an instrument takes a register as
// reported when one of them is stored. Empty for a register kept in the
// instrument record, or stored in keys no programming field reads.
struct SetupKey {
    const char* section;
    const char* key;
};
std::vector<SetupKey> DecodedSetupKeys(int reg);

// The registers of I/O channels and set points: each module's own read
// brings them, not the instrument's whole setup.
bool IsIoChannelRegister(int reg);

// Before the instrument's whole setup is decoded: what the note held for it
// stops counting, so that only what this read reports (and the I/O channels
// read on their own) is the instrument's.
void ForgetReportedSetup();

class CSetupDecoder {
public:
    CSetupDecoder(CMainFrameState& frame, CInstrument& instrument);
    ~CSetupDecoder();
    CSetupDecoder(const CSetupDecoder&) = delete;
    CSetupDecoder& operator=(const CSetupDecoder&) = delete;

    // Decodes the instrument's m_strSetupString (see the frame's DecodeSetupString).
    void Run();

    using Handler = void (CSetupDecoder::*)(CString& value, int channel);

private:
    friend bool IsDecodedSetupRegister(int reg);
    friend std::vector<SetupKey> DecodedSetupKeys(int reg);
    friend bool IsIoChannelRegister(int reg);
    struct Row {
        Handler handler;
        int channel;
        std::vector<SetupKey> keys;
    };
    static const Row* FindRow(int reg);

    // --- settings writes: a refused write ends the item ---
    void WriteString(const char* section, const CString& key, const CString& value);
    void WriteInt(const char* section, const CString& key, int value);
    // Commits the pending writes (before anything outside the decoder runs).
    void Flush();

    // --- general registers ---
    void OnOutputsAndWiring(CString& value, int);    // 0x7F
    void OnSerialPort(CString& value, int port);     // 0x80, 0x81
    void OnPowerDigits(CString& value, int);         // 0x82
    void OnPhaseMap(CString& value, int);            // 0x83
    void OnLogicAddress(CString& value, int);        // 0x84
    void OnClock(CString& value, int);               // 0x89
    void OnLightOnTime(CString& value, int);         // 0x9B
    void OnSynchronisation(CString& value, int);     // 0x9C
    // --- inputs and transformers ---
    void OnCurrentInput(CString& value, int);        // 0x90
    void OnCurrentConstantUnit(CString& value, int); // 0x91
    void OnVoltageInput(CString& value, int);        // 0x92
    void OnWindowOrVoltageUnit(CString& value, int); // 0x93
    void OnClampsRatio(CString& value, int);         // 0x9A
    // --- wiring mode ---
    void OnWiringMode(CString& value, int);          // 0xDA

    // --- I/O channels (channel = output, input or set-point number) ---
    void OnSetPoint(CString& value, int n);             // 0x21..0x2A
    void OnDigitalOutput(CString& value, int n);        // 0xA0, 0xB0, ...
    void OnDigitalOutputAlarm(CString& value, int n);   // 0xA1, 0xB1, ...
    void OnAnalogInput(CString& value, int n);          // 0xA2, 0xB2, 0xA6, 0xB6
    void OnAnalogOutput(CString& value, int n);         // 0xA3, 0xB3, 0xA7, 0xB7, 0xC3, 0xD3
    void OnRegisterA9(CString& value, int);             // alarm 5, or the min/max/average setup
    void OnModuleAlarm(CString& value, int n);          // 0xAA, 0xBA..0xBC
    // --- counters and options ---
    void OnCounterDirection(CString& value, int);       // 0xAB
    void OnCounterCount(CString& value, int);           // 0xAC
    void OnCounter1(CString& value, int);               // 0xC0
    void OnCounter2(CString& value, int);               // 0xC1
    void OnLeakageFullScale(CString& value, int);       // 0xC5
    void OnSetupRegD6D7(CString& value, int reg);       // 0xD6, 0xD7
    void OnDateTimeFormat(CString& value, int);         // 0xD8
    void OnOption(CString& value, int reg);             // 0xDB..0xDF

    // --- memory setup ---
    void OnMemoryAreas(CString& value, int);            // 0x94
    void OnRecordingSetup(CString& value, int);         // 0x95
    void OnSamplingStartStop(CString& value, int);      // 0x97
    void OnIntegrationTime(CString& value, int);        // 0x98
    void OnVdropSetup(CString& value, int);             // 0x99
    // --- time bands and holidays ---
    void OnTimeBands(CString& value, int);              // 0xD1
    void OnHolidays(CString& value, int);               // 0xD9
    // --- printer ---
    void OnPrinterMode(CString& value, int);            // 0xE0
    void OnNumericPrintout(CString& value, int);        // 0xE1
    void OnGraphicPrintout(CString& value, int);        // 0xE2
    void OnPrintoutWindow(CString& value, int);         // 0xE3
    void OnLoadProfilePrintout(CString& value, int);    // 0xE4
    void OnMmavgSetup(CString& value, int);             // 0xF1
    void OnWcapSetup(CString& value, int);              // 0xF2
    // A printout trace's variable field; writes "VarTrace" + n and, for a
    // harmonic, its section "PrintHarm_<kind>_Var" + n + "_Var" + g.
    void PrintTraceVariable(const char* section, const char* kind, int n, const CString& field);
    void PrintTraceVariableKdx8400(const char* section, const char* kind, int n, const CString& field);

    // The harmonic-component rule of alarms and set points: a component
    // number becomes its group's instrument number after its section is written.
    int HarmonicVariable(int number, int n, const char* sectionPrefix);
    bool HasHarmonicOutputs();

    void CallEnableModeControls();

    CMainFrameState& m_frame;
    CInstrument& m_inst;
    std::unique_ptr<CProfileBatch> m_pBatch;
    BOOL m_bRescale = FALSE;
    CString m_strItem; // the item being decoded, for the capture log
    int m_nRegister = 0; // its register, noted as reported once it stored something
};
