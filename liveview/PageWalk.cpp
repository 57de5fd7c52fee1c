/*
 * Turns a page selection into one sequence of visited rows, cutting both counts to what the tables
 * hold before the loops index them.
 */
#include "liveview/PageWalk.h"

int RowsToWalk(const SlideRow* pTable, int rows, bool twoFewer)
{
    if (!pTable)
        return 0;
    // Subtracted before the cap: 35 given and 40 held leave 33, but 35 given and 30 held leave 30.
    if (twoFewer)
        rows -= 2;
    const int held = GetSlideTableRowsOf(pTable);
    if (rows > held)
        rows = held;
    return rows < 0 ? 0 : rows;
}

void WalkPageRows(const CSlidePages& pages, bool twoFewer,
    const std::function<void(const SlideRow& row, int depth)>& visit)
{
    const int mainRows = RowsToWalk(pages.m_pMainRows, pages.m_nMainRows, twoFewer);
    const int subRows = RowsToWalk(pages.m_pSubRows, pages.m_nSubRows, twoFewer);
    for (int i = 0; i < mainRows; ++i) {
        const SlideRow& row = pages.m_pMainRows[i];
        if (row.nKind == SLIDE_ROW_SUBTABLE) {
            for (int j = 0; j < subRows; ++j)
                visit(pages.m_pSubRows[j], 2);
        }
        visit(row, 1);
    }
}
