#pragma once
// Time order for converted files whose records come out of the memory in
// another order. Record lines start with a digit (their date); every other
// line passes through, ahead of the records, in the order met.
#include <cstddef>
#include <memory>
#include <string_view>

#include "download/ConvertCommon.h"
#include "platform/CString.h"

// Appends the unordered file's lines to the ordered file (created when it
// does not exist): pass-through lines, then the records by date and time
// (four-digit years for memory type 8), equal times in source order. The
// unordered file is deleted once both files could be opened.
ConvertResult SortUnorderedFile(const CString& unorderedPath, const CString& orderedPath, int memoryFileType);
// Writes the voltage-drop event lines of the source into the destination
// (emptied first) by year, month, day, time to the thousandth and phase,
// equal keys in source order, then deletes the source. A source that cannot
// be opened is reported ("File cannot be open") and the destination left
// alone; a destination that cannot be written is reported with its path
// and the source kept.
ConvertResult SortEventFile(const CString& sourcePath, const CString& destinationPath);

// Writes a voltage-drop table into its file in the order SortEventFile
// gives its lines. The lines go into the file in runs of a few megabytes,
// each put in order on its own; only a table that is still out of order
// is then moved aside into "Disorder.tmp" in the same folder and its runs
// merged back into the file, each read through a window of its own share
// of the run's room (64 KB at least): memory hardly grows with the table.
class EventTableWriter {
public:
    EventTableWriter();
    ~EventTableWriter();
    EventTableWriter(const EventTableWriter&) = delete;
    EventTableWriter& operator=(const EventTableWriter&) = delete;

    // Creates (empties) the file; false when it cannot be written.
    bool Open(const CString& path);
    // Whole lines, each with its line end.
    void Put(std::string_view lines);
    // Room for n characters of lines, taken by Commit() up to `end`.
    char* Room(size_t n);
    void Commit(const char* end);
    // The same for exactly one line, its line end last: not searched for
    // line ends.
    void CommitLine(const char* end);
    // Done, or OutputUnwritable when the file could not be written (the
    // file is then left empty and the failure reported with its path).
    ConvertResult Finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
