#pragma once
// The page tables of the live readings view: 126 tables of rows, each its
// own heap array (tables with equal rows stay separate, since the page
// selection edits rows in place), built once by the main frame. Every walk
// stops at a table's end: the row count of each slot is kept beside it.
#include <vector>

#include "platform/Types.h"

enum SlideRowKind : BYTE {
    SLIDE_ROW_VALUE = 0,
    SLIDE_ROW_GAP = 1,
    SLIDE_ROW_HIDDEN = 2,
    SLIDE_ROW_COLUMN_BREAK = 3,
    SLIDE_ROW_SUBTABLE = 4,
    SLIDE_ROW_BLANK = 5,
    SLIDE_ROW_RESET = 6,
};

struct SlideRow {
    BYTE nKind;
    BYTE nColour; // 0 black, 1 blue
    int nValue;   // variable code, index of the reading text
    UINT nCaptionId;
};

constexpr int kSlideTableSlots = 126;

extern SlideRow* g_apSlideTables[kSlideTableSlots];

// Rows held by the slot's table (0 for slots 104, 105 and outside 0..125).
int GetSlideTableRows(int slot);
// The rows of the table that holds pRows (its start), 0 when it is none of
// the set; lets a walk stop at a table's end whatever count it was given.
int GetSlideTableRowsOf(const SlideRow* pRows);

void SetSlideRow(SlideRow* pRow, BYTE kind, BYTE colour, int value, UINT captionId);

void BuildSlideTables();
void FreeSlideTables();

// First of the first nRows rows whose value code is nValue; -1 when none.
int FindSlideRow(int nValue, const SlideRow* pTable, int nRows);
// Sets the kind of that first row; nothing when there is none.
void SetSlideRowKindByValue(int nValue, SlideRow* pTable, int nRows, BYTE kind);
// Overwrites row nIndex when 0 <= nIndex < nRows.
void SetSlideRowAt(int nIndex, SlideRow* pTable, int nRows, int nValue, BYTE kind, BYTE colour, UINT captionId);
// FALSE when either code is missing; otherwise TRUE, and B's row ends up
// before A's (the rows are exchanged whole when A's came first).
BOOL SwapSlideRows(int nValueA, int nValueB, SlideRow* pTable, int nRows);

// Rows of a slot as its description lists them (without padding).
std::vector<SlideRow> DescribeSlideTable(int slot);
