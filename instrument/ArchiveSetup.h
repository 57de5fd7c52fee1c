#pragma once
// The description of the instrument's min/average/max archive, filled by the
// command engine from the archive-setup answer and read while the archive
// blocks become text and by the converted-file headers.
#include "platform/CString.h"
#include "platform/CTime.h"
#include "platform/Types.h"

// Marks an archive column slot that records no quantity.
constexpr int ARCHIVE_NO_QUANTITY = 99;

class ArchiveSetup {
public:
    ArchiveSetup();

    // The transformer ratios as the converters use them: integer part plus
    // thousandths, in single precision.
    float GetCtRatio() const;
    float GetVtRatio() const;

    CTime m_timeStart;
    int m_nYearOverride = 0;
    int m_anQuantity[12] = {};
    int m_nIntervalMinutes = 0;
    int m_nCtRatio = 0;
    int m_nVtRatio = 0;
    BOOL m_bNewArchiveRead = 0;
    int m_nRecordState = 0;
    CString m_strColumnCodes;
    CString m_strColumnIndexes;
    CString m_strColumnFlags;
    int m_nCtRatioMilli = 0;
    int m_nVtRatioMilli = 0;
};

// The one archive record; created and deleted by the main frame.
extern ArchiveSetup* g_pArchiveSetup;

// Turns the selection flags of an archive that describes its columns flag by
// flag into the header line of the converted table ("Date\tHour\t" + three
// titles per column + "\n"), rebuilding the column texts of g_pArchiveSetup.
// A flag text of the wrong length for the instrument gives an empty text and
// changes nothing; no flag set gives an empty text and empty column texts.
CString BuildMinAvgMaxTable(const CString& flags);
