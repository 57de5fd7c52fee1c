#pragma once
// How the instrument divides its RAM between the four recording areas for a
// choice of areas, from fixed tables per memory size and model group, and
// how many areas may be in use at once (the block budget).
#include <cstdint>

#include "platform/CString.h"
#include "platform/Types.h"

class CInstrument;

// Area indexes, in every array and argument list.
enum RamArea { RAM_AREA_SAMPLES = 0, RAM_AREA_HARMONICS = 1, RAM_AREA_MINMAX = 2, RAM_AREA_ENERGIES = 3 };
constexpr int RAM_AREA_COUNT = 4;

// 16 rows (8 x samples + 4 x harmonics + 2 x min/max + energies) of four
// sizes in k; an all-zero row is a choice the memory does not offer.
using RamPartitionTable = std::uint32_t[16][RAM_AREA_COUNT];
constexpr int RAM_PARTITION_TABLE_COUNT = 12;
extern const RamPartitionTable g_aRamPartitionTables[RAM_PARTITION_TABLE_COUNT];

class CRamPartition {
public:
    // Chooses the table for the memory-size text and the model of inst (the
    // connected instrument when null). An empty text changes nothing.
    void SelectTable(const CString& sizeText, CInstrument* inst = nullptr);
    void SetAvailability(int samples, int harmonics, int minMax, int energies);
    BOOL IsOverBudget(int samples, int harmonics, int minMax, int energies);
    // The accepted flag of the area.
    int SetArea(int area, int flag);
    int Compute(int samples, int harmonics, int minMax, int energies);
    int Recompute();
    void GetUsed(int* samples, int* harmonics, int* minMax, int* energies) const;

    static int RowIndex(int samples, int harmonics, int minMax, int energies);
    int CurrentRow() const;
    int BlocksUsed() const;

    // The table chosen, -1 for none.
    int TableIndex() const;
    int AreaK(int area) const { return m_anAreaK[area]; }
    BOOL IsAvailable(int area) const { return m_abAvailable[area]; }
    BOOL IsUsed(int area) const { return m_abUsed[area]; }

    int m_nSizeK = 0;
    int m_nTotalK = 0;
    int m_anAreaK[RAM_AREA_COUNT] = {};
    int m_abUsed[RAM_AREA_COUNT] = {};
    int m_abAvailable[RAM_AREA_COUNT] = {};
    int m_nMaxBlocks = 0;
    const RamPartitionTable* m_pTable = nullptr;

private:
    BOOL IsTable3Or4() const;
    void CopyRow(int row);
};
