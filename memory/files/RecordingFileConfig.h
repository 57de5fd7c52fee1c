#pragma once
// The recording setup of one memory file: the answer to "R81_<id>" (times
// and dates in hexadecimal) and the parameter of "W95=" (the same fields in
// decimal). Fields, from 1: file type, flag, integration time in seconds,
// clock mode, start and stop date-time (twelve two-character numbers), the
// recorded variables (two characters each).
#include "platform/CString.h"

struct RecordingFileConfig {
    int nFileType = 0;
    int nFlag = 0;
    CString strIntegrationTime;  // seconds, decimal, no padding
    int nClockMode = 0;
    CString astrStart[6];        // year, month, day, hour, minute, second; "" unless field 5 has 24 characters
    CString astrStop[6];
    CString strVariables;        // field 6 as it stands
};

// Parses an "R81_" answer (or the new-file default); missing numeric
// fields read 0.
RecordingFileConfig ParseRecordingFileConfig(const CString& config);
// The "W95=" parameter: type and date-time fields two digits, the seconds
// six, no trailing comma.
CString BuildRecordingFileConfig(int fileType, int flag, long seconds, int clockMode, const CString start[6],
                                 const CString stop[6], const CString& variables);

// The default configuration of a new file.
extern const char kNewRecordingFileConfig[];

// Models with the harmonics file type.
BOOL HasHarmonicFileType();
// The file type of a position of the file-type list.
int FileTypeFromComboIndex(int position);
// The list position that shows a file type.
int ComboIndexFromFileType(int type);
// Items (1..4 of string 60639) the file-type list offers on this model.
int FileTypeItemCount();
// "DMD" (61 minutes) is offered for type 0 on these models.
BOOL OffersDmdInterval();
// The variable-list purpose of a file type.
int RecordingVariablePurpose(int fileType);
// Seconds of an interval entry in minutes ("15", "DMD"); -1 when the text
// is not a number of minutes.
long IntervalMinutesToSeconds(const CString& minutes);
// The memory already holds a file of that type (directory text, entries
// separated by ";", type in comma field 2).
BOOL DirectoryHasFileType(const CString& directory, int fileType);
