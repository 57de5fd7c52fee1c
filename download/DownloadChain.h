#pragma once
// Shared names of the memory download chain (MemoryDownload.cpp,
// BlockReception.cpp): memory file types it treats apart and the reasons an
// item ends with.
#include <vector>

#include "platform/CString.h"

// Memory file types (positions in the kind list) the chain looks at.
constexpr int DOWNLOAD_TYPE_ENERGY = 1;
constexpr int DOWNLOAD_TYPE_VDROP = 6;
constexpr int DOWNLOAD_TYPE_MINAVGMAX = 7;
constexpr int DOWNLOAD_TYPE_EVENTS = 8;
constexpr int DOWNLOAD_TYPE_WAVE_SAMPLES = 11;
constexpr int DOWNLOAD_TYPE_WCAP = 13;

// Why an item ended.
constexpr int DOWNLOAD_DONE = 0; // every record it read is in its table
constexpr int DOWNLOAD_REJECTED = 1; // empty answer or "E001"
constexpr int DOWNLOAD_REFUSED = 2;  // "E002", a file's first-block "E101", no size known
constexpr int DOWNLOAD_EMPTY = 3;    // an area's first-block "E101": it holds nothing
constexpr int DOWNLOAD_FILE_ERROR = 5;
constexpr int DOWNLOAD_NOT_SAVED = 6; // stopped, cut short, or not every record reached a table

// Whether the end of a download may offer to erase what it read: only when
// every item stored every record it read in a table (an area the instrument
// reported empty holds nothing either way) and at least one was stored. Any
// other ending, or one this does not know, keeps the instrument's memory.
bool DownloadMayOfferErase(const std::vector<int>& itemEnds);

// The word a type is called by in the progress and error texts.
CString DownloadTypeWord(int type);
// "DLoad<item>.dat" in the program folder (the state folder when that is
// read-only).
CString RawDownloadFilePath(int item);
