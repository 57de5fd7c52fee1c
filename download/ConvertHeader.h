#pragma once
// The header of a converted table: the column titles and, by memory type,
// a recording-code or full-scale line, built from the raw file's first line
// before the rows are written. It also leaves the column layout for the
// converter that follows (g_anHarmonicsSlotCode, g_anSampleColumnCode,
// g_pArchiveSetup->m_anQuantity). Lines end with CR LF. An empty result
// means: write no header (nothing to describe, or the output file already
// continues the same recording).
#include "platform/CString.h"

// kind: the item's kind name; rawPath: its raw file; outputPath: the full
// path of the file the header goes into (it is only read, to see whether
// it already ends in the same recording).
// *continues (when given) tells whether the header is empty because the
// output already ends in the same recording.
CString BuildConvertedFileHeader(const CString& kind, const CString& rawPath, const CString& outputPath,
                                 bool* continues = nullptr);

// Min/max (type 3) and min/avg/max (type 7) headers: a full-scale line, an
// empty line and the column titles. firstLine is the raw file's first line
// with its line end, codeText its code pairs.
CString BuildArchiveFileHeader(int type, const CString& firstLine, const CString& codeText, const CString& rawPath,
                               const CString& outputPath);
