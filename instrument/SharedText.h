#pragma once
// Small shared functions: caption texts with the wiring placeholder "@",
// names taken from list-shaped language texts, the command field of a
// variable, port and serial-setting texts, symbol geometry and comparators.
#include <vector>

#include "platform/CString.h"
#include "platform/Types.h"

// Item `index` (from 0) of a list separated by `separator`; empty when the
// list has no such item.
CString ExtractListItem(const CString& list, int index, char separator);
// Number of items of such a list (0 for an empty text).
int CountListItems(const CString& list, char separator);

// Replaces the first "@" by the word of the wiring mode (phase system name,
// or nothing in single-phase modes) and drops the leading white space.
void ExpandCaptionPlaceholder(CString& caption, int wiringMode);
// Replaces the first "@" by the value when neither is empty.
void InsertAtPlaceholder(CString& text, const CString& value);
CString SpacesToUnderscores(CString text);

// Variable field of set-point and output commands; empty for codes that
// have none on the current instrument.
CString VariableCodeToCommandField(int variableCode);
BOOL IsCounterVariable(int variableCode);
BOOL IsWiringModeZeroOrSixToEight();
// The answer's ";" part 2 (VDROP/MMAVG instruments) or 1 is not empty, has
// exactly `length` characters, and its "," field 5 reads 2.
BOOL IsAnswerFieldTwo(const CString& answer, int length);

// Memory file kinds (language text 60641): name of type n is item n + 1.
CString GetMemoryFileTypeName(int n);
// Position of the name among the items (case ignored), or the item count.
int FindMemoryFileType(const CString& name);
// RAM data choice 1..4 -> the names of types 1, 3, 4, 5.
CString GetRamMemoryFileTypeName(int choice);
// "description|pattern|" of a file type (language text 60666).
CString BuildFileDialogFilter(int index);
// The description before its word "files"; empty without one.
CString GetFileTypeDescription(int index);
// Ten captions of the graph/record variables for the current wiring mode;
// 0 (and nothing filled) when capacity is below 10.
int BuildGraphVariableCaptions(CString texts[], int capacity);

// Baud index 0..9 -> "300".."115200"; parity index 0..2 -> "8N1", "8O1", "8E1".
// Indexes outside the tables give an empty text.
CString BaudIndexToText(int index);
CString ParityIndexToFrameText(int index);
// Port choice texts: two language texts, "COM", then numbered ports.
CString GetPortOptionText(int index);

// Line segments of the two circuit symbols of the live readings view, in
// drawing order (end points as the symbol's drawing passes them).
struct SymbolSegment {
    int x1, y1, x2, y2;
};
std::vector<SymbolSegment> InductiveSymbolSegments(int right, int top, int width, int height);
std::vector<SymbolSegment> CapacitiveSymbolSegments(int right, int top, int width, int height);

// qsort comparators: never 0 for doubles (first >= second gives 1);
// texts (const char* elements) compare without regard to ASCII case.
int CompareDoubles(const void* first, const void* second);
int CompareTextsNoCase(const void* first, const void* second);
