#pragma once
// The record of the connected (or selected) instrument. One instance lives
// for the life of the main frame, reached through g_pInstrument. There is no
// model table: every model-dependent feature asks one test method below.
#include "platform/CString.h"
#include "platform/Types.h"
#include "state/IoChannelList.h"

class CReadingFormat;
class IVariableItemList;

// Counts the calls of ScheduleDataTypePoll; 0 at program start.
extern int g_nDataTypePollCounter;

class CInstrument {
public:
    CInstrument();
    ~CInstrument();
    CInstrument(const CInstrument&) = delete;
    CInstrument& operator=(const CInstrument&) = delete;

    // --- record services ---
    // Forgets what the previously selected instrument reported.
    void ClearConfiguration();
    // Serial number + "." + extension; empty unless the serial has 9 characters.
    CString MakeSerialFileName(const CString& extension);
    // Every tenth call (the first included) swaps *pNextCommand for the
    // "Data Type" read 98 and remembers the replaced command.
    void ScheduleDataTypePoll(int* pNextCommand);
    // Chooses the caption tables of the current model, counters and release.
    void SelectCaptionTables();
    // Whether the connected instrument offers the variable code.
    BOOL SupportsVariable(int nCode);
    // Index of the code in the first (second) caption list; -1 when absent
    // or not connected.
    int FindCaptionIndex(int nCode);
    int FindCaptionIndex2(int nCode);
    // Fills a variable picker for the purpose (VARLIST_PURPOSE) and selects
    // *pVarCode, writing back the selected item's code.
    void FillVariableCombo(IVariableItemList* pCombo, int* pVarCode, int purpose, int slot);
    // The "ENH=" field of the configuration answer was 1.
    BOOL IsEnhanced();

    float GetKta() const { return m_fKta; }
    float GetKtv() const { return m_fKtv; }
    float GetFsa() const { return m_fFsa; }
    float GetFsv() const { return m_fFsv; }
    BOOL HasCpu2Options() const { return m_strCpu2Options != "None"; }

    // --- capability tests ---
    // Each returns 0 or 1 and evaluates its members in the order written, so
    // the renaming side effect of IsKdx507/IsKdx505 happens exactly where the
    // chain reaches them.

    // model names and code letters
    BOOL IsKdx500Fam();
    BOOL IsHvl2400();
    BOOL IsHvl7100();
    BOOL IsKdx58X();
    BOOL IsKdx50();
    BOOL IsKdx40();
    BOOL IsHvl400();
    BOOL IsHvl500();
    BOOL IsKdx9200();
    BOOL IsKdx9300();
    BOOL IsKdx7110();
    BOOL IsKdx7140();
    BOOL IsKdx7300OrKdx7140S();
    BOOL IsKdx8400();
    BOOL IsKdx520Fam();
    BOOL IsKdx526Fam();
    BOOL IsKdx9200Fam();
    BOOL IsSmallFam();
    BOOL IsKdx507(); // renames the model to "KDX 507" when true
    BOOL IsKdx505(); // renames the model to "KDX 505" when true
    BOOL IsRzv6030();
    BOOL IsRzv430();
    BOOL IsSerialIXOrIAOrKdx472();
    BOOL IsSerialIZ();
    BOOL IsNotSerialGY();
    BOOL IsNeverMatchingModel();
    BOOL AlwaysTrue();
    BOOL AlwaysFalse();
    BOOL NeverTrue();

    // release and options
    BOOL IsKdx500Rel300();
    BOOL IsKdx530Rel300();
    BOOL IsKdx9201OrKdx9200Rel500();
    BOOL IsKdx9200Rel301();
    BOOL IsKdx7100Or7101Rel434();
    BOOL IsHvl2400BeforeRel111();
    BOOL IsKdx9200FamWithV();
    BOOL IsKdx9200FamRelLetterEF();
    BOOL IsKdx9200FamRelLetterGH();
    BOOL IsKdx7110RelLetterEF();
    BOOL HasReleaseLetterDOnKdx7300Kdx7140SOrKdx9300();
    BOOL IsKdx7300OrKdx7140SRel213NotWiring067();
    BOOL IsKdx7300Kdx7140SOrKdx9300Rel205();
    BOOL IsKdx50OrHvl500Rel114WithB();
    BOOL IsHvl7100Rel302Kdx7100Rel434OrKdx9201Rel530();
    BOOL IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300();
    BOOL IsKdx9200FamRel519OrKdx7110Fam();
    BOOL IsKdx9200FamNoVRel530OrKdx7110Fam();
    BOOL IsKdx52xFamVariantS();
    BOOL IsKdx52xFamWithoutH();
    BOOL IsKdx52xFamAtMinRelease();
    BOOL HasReleaseSuffixMFWH();
    BOOL HasReleaseLetterX();
    BOOL HasKtUnitOption();
    BOOL HasKFactor();
    BOOL IsPrinterOptionFitted();
    BOOL HasWinOption();
    BOOL HasVdropOption();
    BOOL HasMmavgOption();
    BOOL HasWcapOption();
    BOOL HasWcapVoltageOrCurrentOption();
    BOOL HasMemoryLetterD();
    BOOL HasMemoryLettersRDNoF();
    BOOL HasMemoryLettersRDNoFCopy();
    BOOL HasMemoryLetterFOrRD();
    BOOL IsNmOneOrKdx7300OrKdx7140S();
    BOOL IsWiringMode0Or6Or7();
    BOOL IsMonodirectional();
    BOOL IsKdx500FamWithAnswerFlag();
    BOOL HasValue98OnLetterFam();
    BOOL IsConnectedKdx7300Kdx7140SOrKdx9300();
    BOOL HasRamOption();
    BOOL HasOutputsYes();
    BOOL HasOutputsOnKdx7101H();
    BOOL HasRamOnKdx9200Or7110Fam();
    BOOL HasRamNotKdx500FamRzv7100Hvl7100();
    BOOL HasRamNotSerialIZHvq7100OrHvl2400();

    // groups (every member evaluated)
    BOOL HasMemory();
    BOOL HasRamOptionMemoryOnly();
    BOOL IsHvl7100Kdx7110OrKdx9200Fam();
    BOOL IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam();
    BOOL IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam();
    BOOL IsNotSmallKdx8400Kdx52xOrLetterFam();
    BOOL IsSmallOrLetterFamOrKdx52xNotVariantS();
    BOOL IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel();
    BOOL IsIoModelSetRel434();
    BOOL IsIoModelSetRel441();

    // sequences (the last row that holds wins)
    BOOL IsNotKdx500SmallHvlKdx520OrLetterFam();
    BOOL HasSyncMode();
    BOOL HasNewCurrentFullScale();
    BOOL HasMinMax();
    BOOL HasTimeBands();
    BOOL HasHarmonicAnalysis();

    // The configuration answer's "VER=" field is 1 (defined in engine/).
    BOOL IsVerOne();

    // counters and mode names
    int CountIoModulesOfType1();
    int CountIoModulesOfKind4();
    CString BuildModeNameList();
    int ModeNumberFromName(const CString& text);

    // --- value, unit and scale helpers ---
    // --- end value, unit and scale helpers ---

    // --- members, in their declared order ---
    CString m_astrModeName[3];
    CString m_astrAnalogInputUnit[4];
    BOOL m_bOptionC432 = 0;
    BOOL m_bOutputPT = 0;
    CString m_strTemperatureUnit;
    BOOL m_bHasCom2 = 0;
    CString m_strTypeName;
    CString m_astrStatusField[152];
    BOOL m_bBandOption = 0;
    CString m_strModel;
    CString m_strOutputs;
    CString m_strOptions;
    BOOL m_bTou5 = 0;
    int m_nTouMode = 0;
    CString m_strRamSize;
    CString m_strSerialNumber;
    CString m_strCpu2R;
    CString m_strLogicAddress;
    CString m_strYear;
    CString m_strRelease;
    BOOL m_bConnected = 0;
    BOOL m_bAnswerFlag = 0;
    CString m_strCpu2Options;
    BOOL m_bHasMemoField = 0;
    CString m_strMemoryTypes;
    BOOL m_bMemoryDialogFlag = 0;
    CString m_strModeList;
    CString m_strWcasFirst;
    CString m_strWcasSecond;
    CString m_strNmField;
    int m_nCounterCount = 0;
    int m_nCounterDirection = 0;
    CIoChannelList m_ioModules;
    CString m_astrValue[320];
    CString m_strSetupString;
    BOOL m_bLinkLostAck = 0;
    CString m_strPhaseMap;
    CReadingFormat* m_pReadingFormat = nullptr;
    BOOL m_bModelGroupFlag = 0;
    int m_nWiringMode = 0;
    int m_nMemoryTypeCode = 0;
    int m_nPhaseMapMode = 0;
    CString m_strDataType;
    int m_nSavedCommand = 0;
    BOOL m_bAutoDownloadRequest = 0;
    BOOL m_bAutoDownload = 0;
    CaptionEntry* m_pCaptionTable = nullptr;
    int m_nCaptionCount = 0;
    CaptionEntry* m_pCaptionTable2 = nullptr;
    int m_nCaptionCount2 = 0;
    CaptionEntry* m_pCaptionTable3 = nullptr;
    int m_nCaptionCount3 = 0;
    float m_fKta = 1.0f;
    float m_fKti = 1.0f;
    float m_fKtv = 1.0f;
    float m_fFsa = 0.0f;
    float m_fFsa3 = 0.0f;
    float m_fFsn = 0.0f;
    float m_fFsv = 0.0f;
    float m_fFsv3 = 0.0f;
    float m_fFsw = 0.0f;
    float m_fFsw3 = 0.0f;
    float m_fFsFrequency = 0.0f;
    float m_fFsPowerFactor = 0.0f;
    float m_fFsla = 0.0f;
    float m_fMsa = 0.0f;
    float m_fMsa3 = 0.0f;
    float m_fMsn = 0.0f;
    float m_fMsv = 0.0f;
    float m_fMsv3 = 0.0f;
    float m_fMsw = 0.0f;
    float m_fMsw3 = 0.0f;
    CString m_astrDownloadName[4];
    int m_nSetupRegD6 = 1;
    int m_nSetupRegD7 = 0;
    int m_nDateFormat = 0;
    int m_nTimeFormat = 0;
    int m_nVer = -1;
    int m_nEnh = -1;
    int m_nPf = -1;
    int m_nKFactor = -1;
    BOOL m_bDispatchFlag = 0;
    CString m_strCsdo;

private:
    // The two families that have no test method of their own.
    BOOL InKdx52xFam();
    BOOL InKdx7110Fam();
};

// The record of the current instrument; created and deleted by the main frame.
extern CInstrument* g_pInstrument;

// The record and the archive setup beside it, made when the main frame is
// put together and freed when it goes (defined in instrument/).
void CreateInstrumentRecord();
void DeleteInstrumentRecord();
