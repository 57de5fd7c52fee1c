#pragma once
// The walk every layout and drawing of a table page makes: the main table
// row by row, the secondary table at the main table's subtable row. It never
// passes a table's end, whatever count the page selection gave; the KDX 58X
// walks two rows fewer of each table.
#include <functional>

#include "liveview/PageSelection.h"

// Rows a walk covers of a table given `rows` (0 for a null table).
int RowsToWalk(const SlideRow* pTable, int rows, bool twoFewer);

// visit(row, depth): depth 1 for main rows, 2 for the secondary's. The
// subtable row itself is visited after the secondary's rows.
void WalkPageRows(const CSlidePages& pages, bool twoFewer,
    const std::function<void(const SlideRow& row, int depth)>& visit);
