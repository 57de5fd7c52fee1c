#pragma once
// The choice of the live page for the connected instrument: a main table and
// a secondary table (drawn at the main table's subtable row), each with the
// rows to walk, and the row edits that fit the tables to the instrument.
#include "liveview/SlideTables.h"
#include "platform/Types.h"

class CInstrument;

class CSlidePages {
public:
    // Sets the four members below and edits rows of the shared tables.
    // bModbus: the link speaks Modbus.
    void SelectPageTables(CInstrument& inst, BOOL bModbus);

    SlideRow* m_pMainRows = nullptr;
    int m_nMainRows = 0;
    SlideRow* m_pSubRows = nullptr;
    int m_nSubRows = 0;

private:
    void Main(int slot, int rows);
    void Sub(int slot, int rows);
    void Kind(int value, BYTE kind);
    void Hide(int value) { Kind(value, SLIDE_ROW_HIDDEN); }
    void Remove(int value) { Kind(value, SLIDE_ROW_RESET); }
    void Show(int value) { Kind(value, SLIDE_ROW_VALUE); }
    void Gap(int value) { Kind(value, SLIDE_ROW_GAP); }
    void RuleIo(CInstrument& inst);
    void RuleT237(CInstrument& inst, BYTE kind);
    void RuleE(CInstrument& inst);
    void RuleKf(CInstrument& inst);
    void RuleA(CInstrument& inst);
    void RuleB(CInstrument& inst, BOOL bModbus);
    void RuleD(CInstrument& inst);
};
