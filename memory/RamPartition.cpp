// The memory partition calculator.
#include "memory/RamPartition.h"

#include "state/Instrument.h"

// Sizes in k of samples, harmonics, min/max and energies, by row.
const RamPartitionTable g_aRamPartitionTables[RAM_PARTITION_TABLE_COUNT] = {
    // 0: "32 k", not HVL 7100
    {{0,0,0,0}, {0,0,0,30}, {0,0,30,0}, {0,0,0,0}, {0,24,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {30,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}},
    // 1: "32 k", HVL 7100
    {{0,0,0,0}, {0,0,0,32}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}},
    // 2: "512 k", HVL 7100
    {{0,0,0,0}, {0,0,0,512}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}},
    // 3: "128 k", all
    {{0,0,0,0}, {0,0,0,46}, {0,0,126,0}, {0,0,80,46}, {0,120,0,0}, {0,76,0,46}, {0,76,46,0}, {0,0,0,0}, {126,0,0,0}, {80,0,0,46}, {64,0,62,0}, {64,0,16,46}, {64,56,0,0}, {36,40,0,46}, {20,56,46,0}, {0,0,0,0}},
    // 4: "256 k", all
    {{0,0,0,0}, {0,0,0,46}, {0,0,254,0}, {0,0,208,46}, {0,248,0,0}, {0,204,0,46}, {0,204,46,0}, {0,0,0,0}, {254,0,0,0}, {204,0,0,46}, {128,0,126,0}, {128,0,76,46}, {126,120,0,0}, {128,76,0,46}, {128,76,46,0}, {0,0,0,0}},
    // 5: "512 k", other models
    {{0,0,0,0}, {0,0,0,46}, {0,0,510,0}, {0,0,464,46}, {0,504,0,0}, {0,460,0,46}, {0,252,254,0}, {0,204,256,46}, {510,0,0,0}, {464,0,0,46}, {256,0,254,0}, {256,0,208,46}, {254,248,0,0}, {208,248,0,46}, {256,114,126,0}, {192,114,144,46}},
    // 6: "512 k", HVL 2400
    {{0,0,0,0}, {0,0,0,0}, {0,0,508,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}},
    // 7: "1 M", HVL 2400
    {{0,0,0,0}, {0,0,0,0}, {0,0,1020,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}},
    // 8: "2 M", HVL 2400
    {{0,0,0,0}, {0,0,0,0}, {0,0,2044,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}, {0,0,0,0}},
    // 9: "512 k", Kdx9200Fam, Kdx7110Fam
    {{0,0,0,0}, {0,0,0,472}, {0,0,472,0}, {0,0,408,64}, {0,468,0,0}, {0,404,0,64}, {0,237,233,0}, {0,201,202,64}, {472,0,0,0}, {408,0,0,64}, {255,0,216,0}, {218,0,189,64}, {239,228,0,0}, {205,198,0,64}, {161,154,152,0}, {144,119,139,64}},
    // 10: "1 M", Kdx9200Fam, Kdx7110Fam
    {{0,0,0,0}, {0,0,0,987}, {0,0,987,0}, {0,0,859,128}, {0,982,0,0}, {0,854,0,128}, {0,493,492,0}, {0,457,397,128}, {987,0,0,0}, {859,0,0,128}, {511,0,475,0}, {474,0,384,128}, {498,484,0,0}, {400,454,0,128}, {289,346,347,0}, {336,427,270,128}},
    // 11: "2 M", Kdx9200Fam, Kdx7110Fam
    {{0,0,0,0}, {0,0,0,2011}, {0,0,2011,0}, {0,0,1755,256}, {0,2006,0,0}, {0,1750,0,256}, {0,1005,1004,0}, {0,969,781,256}, {2011,0,0,0}, {1755,0,0,256}, {1023,0,987,0}, {986,0,768,256}, {1010,996,0,0}, {784,966,0,256}, {545,730,731,0}, {720,503,526,256}},
};

namespace {

BOOL IsKdx9200Group(CInstrument& in) { return in.IsKdx9201OrKdx9200Rel500() || in.IsKdx9300(); }
BOOL IsKdx7110Group(CInstrument& in) { return in.IsKdx7110() || in.IsKdx7300OrKdx7140S(); }

// The configuration answer names the sizes "512 kB" and "2 MB" where the
// identity gives "512 k" and "2 M"; both mean the same memory.
CString CanonicalSizeText(const CString& text)
{
    // Dropping the last letter is enough: "512 kB" becomes "512 k" and "2 MB" becomes "2 M". The
    // length test asks for at least one character in front of the unit.
    if (text.GetLength() > 3 && text.Right(3) == " kB")
        return text.Left(text.GetLength() - 1);
    if (text.GetLength() > 3 && text.Right(3) == " MB")
        return text.Left(text.GetLength() - 1);
    return text;
}

} // namespace

void CRamPartition::SelectTable(const CString& sizeText, CInstrument* inst)
{
    if (sizeText.IsEmpty())
        return;
    CInstrument* p = inst ? inst : g_pInstrument;
    if (!p)
        return;
    CInstrument& in = *p;
    const CString text = CanonicalSizeText(sizeText);
    // -1 stays for an unknown size text, and for "1 M" or "2 M" on a model outside the groups
    // tested below. The table, size and block budget of an earlier call are then all kept.
    int table = -1;
    if (text == "32 k") {
        table = in.IsHvl7100() ? 1 : 0;
        m_nSizeK = 32;
        // One block means one area at a time, which is why tables 0 and 1 have sizes in
        // single-area rows alone.
        m_nMaxBlocks = 1;
    } else if (text == "128 k" || text == "256 k") {
        // The samples area would allow three, but the availabilities arrive
        // after the table is chosen: users have always had two.
        table = text == "128 k" ? 3 : 4;
        m_nSizeK = text == "128 k" ? 128 : 256;
        m_nMaxBlocks = 2;
    } else if (text == "512 k") {
        // The first matching test decides, and table 5 takes the models that none of them names.
        // Both groups share table 9.
        if (IsKdx9200Group(in))
            table = 9;
        else if (in.IsHvl2400())
            table = 6;
        else if (in.IsHvl7100())
            table = 2;
        else if (IsKdx7110Group(in))
            table = 9;
        else
            table = 5;
        m_nSizeK = 512;
        m_nMaxBlocks = 4;
    } else if (text == "1 M" || text == "2 M") {
        const bool two = text == "2 M";
        if (in.IsHvl2400())
            table = two ? 8 : 7;
        else if (IsKdx9200Group(in) || IsKdx7110Group(in))
            table = two ? 11 : 10;
        // Size and budget are set together with the table, so the three cannot disagree for a
        // model without a table here.
        if (table >= 0) {
            m_nSizeK = two ? 2048 : 1024;
            m_nMaxBlocks = 4;
        }
    }
    if (table >= 0)
        m_pTable = &g_aRamPartitionTables[table];
}

// Changes the masks alone. Flags already in m_abUsed keep their value until SetArea or
// IsOverBudget applies the new mask.
void CRamPartition::SetAvailability(int samples, int harmonics, int minMax, int energies)
{
    m_abAvailable[RAM_AREA_SAMPLES] = samples ? 1 : 0;
    m_abAvailable[RAM_AREA_HARMONICS] = harmonics ? 1 : 0;
    m_abAvailable[RAM_AREA_MINMAX] = minMax ? 1 : 0;
    m_abAvailable[RAM_AREA_ENERGIES] = energies ? 1 : 0;
}

int CRamPartition::RowIndex(int samples, int harmonics, int minMax, int energies)
{
    // The four flags form a binary number, with any non-zero argument counting as 1. Samples,
    // min/max and energies give 8 + 2 + 1 = 11, and row 11 of table 5 holds 256, 0, 208 and 46 k.
    return 8 * (samples ? 1 : 0) + 4 * (harmonics ? 1 : 0) + 2 * (minMax ? 1 : 0) + (energies ? 1 : 0);
}

int CRamPartition::CurrentRow() const
{
    return RowIndex(m_abUsed[0], m_abUsed[1], m_abUsed[2], m_abUsed[3]);
}

int CRamPartition::BlocksUsed() const { return m_abUsed[0] + m_abUsed[1] + m_abUsed[2] + m_abUsed[3]; }

int CRamPartition::TableIndex() const
{
    // The pointer difference is the table number, so m_pTable must point into
    // g_aRamPartitionTables or be null.
    return m_pTable ? static_cast<int>(m_pTable - g_aRamPartitionTables) : -1;
}

BOOL CRamPartition::IsTable3Or4() const
{
    const int t = TableIndex();
    return t == 3 || t == 4;
}

BOOL CRamPartition::IsOverBudget(int samples, int harmonics, int minMax, int energies)
{
    if (!m_pTable)
        return FALSE;
    // Row 7 is harmonics, min/max and energies together, which tables 3 and 4 hold as all zeros.
    // The method leaves before m_abUsed is written, so Compute then copies the row of the flags
    // already in use.
    if (IsTable3Or4() && RowIndex(samples, harmonics, minMax, energies) == 7)
        return FALSE;
    // More than a test: the choice, masked by availability, is stored in m_abUsed whether it fits
    // or not, and Compute relies on that. Areas that are not available cost no block. Three
    // available areas against a budget of 2 give TRUE.
    const int choice[RAM_AREA_COUNT] = {samples ? 1 : 0, harmonics ? 1 : 0, minMax ? 1 : 0, energies ? 1 : 0};
    for (int a = 0; a < RAM_AREA_COUNT; ++a)
        m_abUsed[a] = choice[a] * m_abAvailable[a];
    return BlocksUsed() > m_nMaxBlocks;
}

int CRamPartition::SetArea(int area, int flag)
{
    if (!m_pTable || area < 0 || area >= RAM_AREA_COUNT)
        return 0;
    // While the flags in use stand at row 7 of table 3 or 4, no area can be changed and the answer
    // is 0.
    if (IsTable3Or4() && CurrentRow() == 7)
        return 0;
    m_abUsed[area] = (flag ? 1 : 0) * m_abAvailable[area];
    // The area just asked for gives way, not one already in use: with a budget of 2 and two areas
    // set, a third comes back as 0. Callers must take the returned flag, not the one they passed.
    if (BlocksUsed() > m_nMaxBlocks)
        m_abUsed[area] = 0;
    return m_abUsed[area];
}

// Needs a chosen table, which both callers check first. The row comes from CurrentRow, whose four
// flags keep it within 0 to 15. An all-zero row gives a total of 0.
void CRamPartition::CopyRow(int row)
{
    m_nTotalK = 0;
    for (int a = 0; a < RAM_AREA_COUNT; ++a) {
        m_anAreaK[a] = static_cast<int>((*m_pTable)[row][a]);
        m_nTotalK += m_anAreaK[a];
    }
}

int CRamPartition::Compute(int samples, int harmonics, int minMax, int energies)
{
    if (!m_pTable)
        return 0;
    // A choice over budget leaves m_anAreaK and m_nTotalK at the last copied row, and that older
    // total is returned, although m_abUsed already holds the new choice.
    if (!IsOverBudget(samples, harmonics, minMax, energies))
        CopyRow(CurrentRow());
    return m_nTotalK;
}

int CRamPartition::Recompute()
{
    if (!m_pTable)
        return 0;
    // No budget test here: the flags are taken as they stand, as after calls of SetArea, which
    // keeps to the budget itself.
    CopyRow(CurrentRow());
    return m_nTotalK;
}

void CRamPartition::GetUsed(int* samples, int* harmonics, int* minMax, int* energies) const
{
    *samples = m_abUsed[RAM_AREA_SAMPLES];
    *harmonics = m_abUsed[RAM_AREA_HARMONICS];
    *minMax = m_abUsed[RAM_AREA_MINMAX];
    *energies = m_abUsed[RAM_AREA_ENERGIES];
}
