#pragma once
// The min/max archive read into its text file: the description answer
// fills g_pArchiveSetup and writes the file's header block, each block
// answer becomes record lines. The answer handlers keep the chain (abort,
// end of data, the next command); these read and write.
#include "platform/CString.h"
#include "platform/Types.h"

// The streamed format's state between answers (a record, its head or a pair
// of values may be split between two answers).
extern int g_nArchiveHeadLength;
extern BOOL g_bArchivePairOpen;
extern BOOL g_bArchiveRecordOpen;
extern int g_nArchiveQuantity;
extern CString g_strArchiveRecordHead;

// A fixed-width or streamed value field with d decimals: its first
// width - d characters, the separator, its last d characters.
CString ArchiveValueText(const CString& field, int decimals, char decimalSep);
// Decimals of a value by its quantity's full scale: 2, 3 or 1.
int ArchiveDecimals(float fullScale);
// A fixed-width power factor of four characters ("0950" -> "+0,950").
CString ArchivePowerFactorText(const CString& field, char decimalSep);
// The unsigned 48-bit value of a 12-hex-digit field.
unsigned long long ArchiveHexValue(const CString& field);
