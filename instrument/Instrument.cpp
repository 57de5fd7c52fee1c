/*
 * Holds the global instrument record with its defaults and the counter that times the data-type
 * reads. CreateInstrumentRecord and DeleteInstrumentRecord handle the record and the archive setup
 * as a pair; creation overwrites both pointers, so an existing pair has to be deleted first.
 */
#include "state/Instrument.h"

#include "instrument/ArchiveSetup.h"
#include "instrument/ReadingFormat.h"
#include "platform/LangStrings.h"

CInstrument* g_pInstrument = nullptr;
int g_nDataTypePollCounter = 0;

namespace {
// The "Data Type" read.
constexpr int kDataTypeCommand = 98;
} // namespace

CInstrument::CInstrument()
{
    for (int i = 0; i < 3; ++i)
        m_astrModeName[i] = LoadLangString(62612 + i);
    for (CString& unit : m_astrAnalogInputUnit)
        unit = "Wh";
    m_strTemperatureUnit = "\xB0" "C";
    for (int i = 0; i < 120; ++i)
        m_astrStatusField[i] = "---------";
    m_strCpu2R = "NONE";
    for (CString& value : m_astrValue)
        value = "---.-";
    // The combo code list starts empty.
    for (int i = 0; i < 61; ++i)
        g_anComboVariableCodes[i] = -2;
}

CInstrument::~CInstrument()
{
    // The record owns its reading format.
    delete m_pReadingFormat;
    m_pReadingFormat = nullptr;
}

// Model and serial number are not touched here.
void CInstrument::ClearConfiguration()
{
    m_strOutputs.Empty();
    m_strOptions.Empty();
    m_strRamSize.Empty();
    m_strYear.Empty();
    m_strRelease.Empty();
    m_strTypeName.Empty();
    m_bHasCom2 = 0;
    // The five-band calendar is told by the configuration answer of the
    // instrument that has it; another instrument's answer may not say.
    m_bTou5 = 0;
    m_bAnswerFlag = 0;
    for (CString& name : m_astrDownloadName)
        name.Empty();
    m_bDispatchFlag = 0;
    m_strCsdo.Empty();
    m_strCpu2Options = "None";
    m_bHasMemoField = 0;
    m_strMemoryTypes = "RN";
}

CString CInstrument::MakeSerialFileName(const CString& extension)
{
    // Only a nine-character serial number makes a file name; otherwise the result is empty.
    if (m_strSerialNumber.GetLength() != 9)
        return CString();
    return m_strSerialNumber + "." + extension;
}

// Swaps the data-type read in for the caller's command on calls 1, 11, 21 and so on, keeping the
// displaced command in m_nSavedCommand. The counter restarts at 1, so nine calls pass untouched in
// between.
void CInstrument::ScheduleDataTypePoll(int* pNextCommand)
{
    if (!pNextCommand)
        return;
    if (g_nDataTypePollCounter % 10 == 0) {
        m_nSavedCommand = *pNextCommand;
        *pNextCommand = kDataTypeCommand;
        g_nDataTypePollCounter = 1;
    } else {
        ++g_nDataTypePollCounter;
    }
}

void CreateInstrumentRecord()
{
    // A new record starts the data-type reads afresh, as at program start.
    g_nDataTypePollCounter = 0;
    g_pArchiveSetup = new ArchiveSetup;
    g_pInstrument = new CInstrument;
    g_pInstrument->m_nCounterCount = 8;
    g_pInstrument->m_nCounterDirection = 1;
    g_pInstrument->m_nPhaseMapMode = 1;
    g_pInstrument->m_strPhaseMap.Empty();
}

void DeleteInstrumentRecord()
{
    delete g_pArchiveSetup;
    g_pArchiveSetup = nullptr;
    delete g_pInstrument;
    g_pInstrument = nullptr;
}
