#pragma once
// The programming dialog's data without its window: the members the dialog
// shows, read from the settings when it is made, the table that binds them
// to the controls model by model, and the setup write commands built from
// them. The window derives from this class and answers the few questions
// about its combo boxes and edits through the virtual functions below; tests
// answer them directly.
#include <map>
#include <set>
#include <vector>

#include "platform/CString.h"
#include "platform/Types.h"

class CProgrInstrModel {
public:
    CProgrInstrModel();
    virtual ~CProgrInstrModel() = default;
    CProgrInstrModel(const CProgrInstrModel&) = delete;
    CProgrInstrModel& operator=(const CProgrInstrModel&) = delete;

    // --- settings ---
    void ReadCurrentCoefficients();
    // The same for a redraw of the open form: a coefficient the user typed
    // (it differs from what the form last took from the settings) stays.
    void RereadCurrentCoefficients();
    void SaveClockToProfile();
    void SaveCurrentCoefficients();

    // --- setup write commands (on the frame's command table) ---
    // Appends the members' parameters to the default command texts; pads
    // the members it sends, so they hold what went out.
    void BuildSetupCommands();
    void BuildClockCommands();
    void ReadClockFields();

    // --- change checks and the whole-setup job ---
    // The warnings before a write; the outcome is the frame's
    // m_bUserConfirmed. The first cancelled warning ends the check.
    void CheckEntries();
    // Rewrites both ratios in their fixed-point form; TRUE when one differs
    // from the stored one.
    BOOL RatiosChanged();
    BOOL ConfirmRatioChange();
    // Commands of the whole setup, in queue order, each once.
    std::vector<int> SendAllQueue();
    // Stores what the whole setup sends.
    void SaveSendAllSettings();
    // Checks, builds and queues the whole setup and stores the settings;
    // FALSE (nothing stored, nothing queued) when the user stopped it or
    // the job does not fit the queue. The caller then starts the job.
    BOOL PrepareSendAll();
    // The same for the groups that differ from the settings: 1 when a job is
    // queued, 0 when nothing changed (nothing queued), -1 when the user
    // stopped it or the job does not fit the queue (nothing stored).
    int PrepareSendChanges();

    // --- registers the instrument never reported ---
    // Whether the setup read stored the register that command writes.
    BOOL IsRegisterReported(int command) const;
    // The members behind that command's write, as one text.
    CString RegisterSignature(int command);
    // Notes what the form shows: the dialog calls it once set up.
    void NoteShownValues();
    // At the start of a send: the writes of registers never reported whose
    // fields the user left as shown are left out.
    void NoteLeftOutWrites();
    // After the texts are built: a write with no value is left out too.
    void NoteEmptyWrites();
    BOOL IsUnreportedAndUntouched(int command) const;
    // The fields behind that command's write still show what the form showed.
    BOOL IsUntouched(int command) const;
    // Either of the two: the write does not go out.
    BOOL IsWriteLeftOut(int command) const;
    // The registers a job writes hold this instrument's values from now on.
    void NoteSentRegisters(const std::vector<int>& commands) const;

    // --- window seams ---
    // Shows the message box with the language text in mode 3 (warning with
    // OK and Cancel) or mode 4 (question); TRUE when the user chose OK.
    virtual BOOL AskUser(UINT /*textId*/, int /*mode*/) { return TRUE; }
    // Selection of a combo box of the template; -1 when the template has no
    // such combo or nothing is selected.
    virtual int GetComboSelection(int /*controlId*/) { return -1; }
    // Text of an edit of the template; empty when absent.
    virtual CString GetControlText(int /*controlId*/) { return CString(); }
    // The data exchange (TRUE: controls to members).
    virtual void UpdateData(BOOL /*saveAndValidate*/) {}

    // --- members (the window binds them through ProgrExchangeItems) ---
    BOOL m_bVtRatioDecimals = 0;
    BOOL m_bCtRatioDecimals = 0;
    int m_nCtRatioDecimals = 3;
    int m_nVtRatioDecimals = 3;
    BOOL m_bSkipCombosInExchange = 0;

    CString m_strKeyBaud, m_strKeyParity, m_strKeyLogic, m_strSection, m_strKeySolarHour, m_strKeyYear,
        m_strKeySeconds, m_strKeyMinutes, m_strKeyHour, m_strKeyDay, m_strKeyMonth, m_strKeyLightOnTime,
        m_strKeyWeekDay, m_strKeyCtRatio, m_strKeyClampsRatio, m_strKeyVtRatio, m_strKeyIntegrationTime,
        m_strKeyPowerDigits, m_strKeyKI, m_strKeyKU;

    CString m_strCurrentFullScale;
    int m_nWiringModeIndex = 0;
    int m_nCurrInMode = 0;
    int m_nVoltInMode = 0;
    CString m_strRange;
    int m_nOutput = 0;
    CString m_strPrimaryInt, m_strPrimaryFrac, m_strSecondary;
    int m_nMultPrim = 0;
    CString m_strVl1RmsInt, m_strVl1RmsFrac, m_strPf1Int, m_strPf1Frac;
    int m_nMultiplicVl1 = 0;
    int m_nMultiplicPf1 = 0;
    CString m_strClampFs;
    int m_nWindow = 0;
    CString m_strIntegrationTimeAlt;
    CString m_strSyncLeft, m_strSyncRight;
    int m_nSyncMode = 0;
    int m_nEnCounterMode = 0;
    int m_nClampsMode = 0;
    int m_nLanguage = 0;
    CString m_strKeyLanguage;
    BOOL m_bClockEdited = 0;
    BOOL m_bFillingDate = 0;
    int m_nBaudSel = 5;
    CString m_strCtRatio;
    CString m_strClampsRatio;
    CString m_strClockYear, m_strClockMonth, m_strClockDay;
    CString m_strClockHour, m_strClockMinutes, m_strClockSeconds;
    CString m_strIntegrationTime;
    CString m_strLightOnTime;
    CString m_strLogic;
    CString m_strVtRatio;
    int m_nWeekDay = 0;
    int m_nParitySel = 0;
    int m_nPowerDigits = 0;
    CString m_strSolarHour;
    CString m_astrKI[12];
    CString m_strKU;
    CString m_strIntegrationTimeHvl;
    BOOL m_bMonodirectional = 0;
    int m_nCounters = 0;
    CString m_strKtaUnit, m_strKtvUnit;
    CString m_strKtaDecimal, m_strKtvDecimal;
    BOOL m_bClampsCheck = 0;
    BOOL m_bCom1Selected = 1;
    BOOL m_bCom2Selected = 0;
    BOOL m_bUseAsciiModbus = 1;
    // The EN50160 recordings no longer fit the confirmed setup: their
    // settings are switched off when the write goes ahead.
    BOOL m_bEn50160Outdated = 0;
    // The coefficients as last taken from the settings.
    CString m_astrReadKI[12];
    std::map<int, CString> m_shownSignatures;
    std::set<int> m_leftOut;
    std::set<int> m_untouched;
    std::set<int> m_emptyWrites;
};

// Two setup texts hold the same value: digits compared without leading
// zeros, trailing fraction zeros or case ("5" and "05", "0100.000" and
// "100"); other texts exactly.
BOOL SameSetupValue(const CString& a, const CString& b);

// Model groups of the connected instrument (g_pInstrument).
BOOL IsInputModeModel();
// A [PROGR INSTR] text the form shows: the stored value when it is the
// connected instrument's; empty when another instrument, an earlier run or
// another program left it (the field waits for the user); the default when
// the key is not stored, or when the form edits the file without an
// instrument.
CString ReadOwnProgrText(const char* key, const char* def);
BOOL IsTwoPortModel();
BOOL IsDateOrderModel();
// Whether the clamp full-scale code ("Clamp FS") belongs to the setup of the
// connected instrument: a KDX 9300, or a KDX 9201 / KDX 9200 5.00 from
// release 6.05, or from 5.63 without the voltage-drop and min/max/average
// options. Sending, storing and comparing the code all ask this.
BOOL ClampFullScaleApplies();

// One line of the data exchange: which control shows which member, and how.
enum PROGR_EXCHANGE_KIND : char {
    EXCHANGE_EDIT = 'E',       // edit text
    EXCHANGE_RADIO = 'R',      // radio group, by its first button
    EXCHANGE_CHECK = 'C',      // check box
    EXCHANGE_COMBO_INDEX = 'L', // combo box selection index
    EXCHANGE_COMBO_TEXT = 'S', // combo box text
};

struct ProgrExchangeItem {
    int line;              // 1..26, in exchange order
    int controlId;
    PROGR_EXCHANGE_KIND kind;
    const char* member;    // the member's name
    CString* pText;        // E and S
    int* pNumber;          // R, C and L
    BOOL skippedWithCombos; // left alone while m_bSkipCombosInExchange is set
};

// The exchange lines that apply to the connected instrument, in order,
// without those skipped while the combos are skipped.
std::vector<ProgrExchangeItem> ProgrExchangeItems(CProgrInstrModel& model);
