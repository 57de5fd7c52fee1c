#pragma once
// The end of a download as the user is told it, for the RAM download and the
// memory-file conversion alike. A download that brought no record leaves no
// trace in its table: a table it created is removed, a title block it added
// to an existing table is taken off again, and a table it wrote over gets
// its bytes back. The text names the kind, the step that gave no answer in
// time or the code the instrument answered instead of records, and what
// became of the table.
#include <string>

#include "platform/CString.h"

enum RamTableOutcome {
    RAM_TABLE_NEW_RECORDS = 0, // records were added
    RAM_TABLE_UNCHANGED,       // an existing table, left as it was
    RAM_TABLE_NONE,            // no table was there and none is left
    RAM_TABLE_NOT_WRITTEN,     // ended before any table was opened: none made, none changed
    RAM_TABLE_NOT_RESTORED,    // a table written over whose old bytes could not be written back
};

// The table's size before the download touched it; -1 when there was none.
long long RamTableSizeBefore(const CString& path);

// Looks at what the download appended after `sizeBefore` and, when it holds
// no record line (a line that begins with a digit), restores the table as it
// was. Files are appended to only, so what lies before is untouched.
RamTableOutcome FinishRamTable(const CString& path, long long sizeBefore);

// A row the download was still writing when it ended (a record whose values
// come over several answers, stopped between them) is no record the
// instrument gave: it is cut off, so the table keeps whole rows only. Rows
// end with their line end; nothing before `keepFrom` is touched. True when
// a row was cut.
bool CutUnfinishedRow(const CString& path, long long keepFrom);

// A table as it was before a conversion wrote into it: its size, and (for a
// conversion that writes it anew) its bytes, kept until the conversion shows
// whether it brought a record.
struct TableBefore {
    long long size = -1; // -1: there was no table
    bool replaced = false;
    std::string bytes;
};
TableBefore KeepTableBefore(const CString& path, bool replaced);

// FinishRamTable for either kind of conversion: a table written anew is
// looked at whole, and without a record line it gets its old bytes back.
RamTableOutcome FinishTable(const CString& path, const TableBefore& before);

struct RamDownloadEnd {
    int dataType = 0;        // RamDataType of the area (1 energy .. 4 samples)
    BOOL unanswered = FALSE; // the step below got no answer in time it could take
    BOOL refused = FALSE;    // ... because every send of it was answered with `code`
    BOOL damaged = FALSE;    // ... because its answer came damaged or cut short (not "no answer")
    CString command;         // the command of the step that ended it
    CString code;            // the error code it answered ("E007"), or empty
    int leftOut = 0;         // records read but left out for their time stamp
    CString kindName;        // names the kind in place of dataType (memory-area kinds)
};

// The message of a download's end, from the language pack; `path` is shown
// where a table is left, and the records left out are counted last (unless
// `count` is false: the dialog's own line, which a box with the count follows).
CString DescribeRamDownloadEnd(const RamDownloadEnd& end, RamTableOutcome outcome, const CString& path,
                               bool count = true);

// The "@" placeholders of a pack text filled in order, in one pass (a value
// that holds "@" is not filled again).
CString FillPlaceholders(const CString& format, std::initializer_list<CString> values);
