#pragma once
// The caption tables: which variables an instrument offers, in which order
// and under which caption string. 204 tables, each its own array, built once
// by the main frame and read by slot number; a table carries no length, the
// count comes with the choice of the table.
#include <vector>

#include "platform/Types.h"
#include "state/IoChannelList.h"

constexpr int kCaptionTableSlots = 204;

extern CaptionEntry* g_apCaptionTables[kCaptionTableSlots];

// Writes code, then string id.
void SetCaptionEntry(CaptionEntry* pEntry, int nCode, UINT nStringId);

// Allocates and fills every slot (main frame constructor, after the
// instrument record, before the page tables).
void BuildCaptionTables();
// Frees every slot (main frame destructor, after the instrument record,
// before the page tables).
void FreeCaptionTables();

// Number of entries the slot holds; 0 outside 0..203.
int GetCaptionTableSize(int slot);

// The entries of a slot expanded from the table description, without
// touching the built set (the build uses it; tests check it). Empty outside
// 0..203.
std::vector<CaptionEntry> ExpandCaptionTable(int slot);
