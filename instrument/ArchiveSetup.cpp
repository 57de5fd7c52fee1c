/*
 * Walks a text of '0' and '1' flags with one cursor and, for a set flag, adds a column to four
 * parallel texts: titles, variable codes, value indexes and column flags. BuildMinAvgMaxTable
 * picks one of two block orders from the connected instrument, and TableBuilder's block methods
 * move the shared cursor past their flags, set or not. The three column texts reach
 * g_pArchiveSetup after the whole walk, while the titles go back to the caller.
 */
#include "instrument/ArchiveSetup.h"

#include "state/Instrument.h"
#include "instrument/Variables.h"

ArchiveSetup* g_pArchiveSetup = nullptr;

namespace {

// Variable codes of the archive's value groups: entries 8 to 14 of the
// min/average/max caption table (currents, PF, S, P, Q, system P, neutral).
constexpr int kGroupCodes[] = {8, 12, 16, 20, 24, 35, 36};
constexpr int kFrequencyCode = 31;

class TableBuilder {
public:
    explicit TableBuilder(const CString& flags) : m_flags(flags) {}

    bool Flag(int pos) const { return m_flags[pos] == '1'; }

    // Code and index take two characters per column ("-1" included), so column k starts at 2k in
    // both texts. Code 8 with index 12 adds "08" and "12".
    void AddColumn(int code, const CString& label, const char* index)
    {
        m_header += label + "Min\t" + label + "Med\t" + label + "Max\t";
        m_codes += FormatC("%02d", code);
        m_indexes += index;
        m_columnFlags += '0';
    }

    // Four values (A..D), index 12..15.
    void FourBlock(int& pos, int code, const CString& groupSuffix)
    {
        for (int j = 0; j < 4; ++j, ++pos)
            if (Flag(pos))
                AddColumn(code, GetVariableShortName(code) + groupSuffix + "(" + static_cast<char>('A' + j) + ")",
                          FormatC("%02d", j + 12));
    }

    // Twelve values (L1..L12), index 00..11.
    void TwelveBlock(int& pos, int code, const CString& groupSuffix)
    {
        for (int j = 0; j < 12; ++j, ++pos)
            if (Flag(pos))
                AddColumn(code, GetVariableShortName(code) + groupSuffix + FormatC("(L%d)", j + 1),
                          FormatC("%02d", j));
    }

    void Frequency(int& pos)
    {
        if (Flag(pos))
            AddColumn(kFrequencyCode, GetVariableShortName(kFrequencyCode), "-1");
        ++pos;
    }

    CString m_header, m_codes, m_indexes, m_columnFlags;

private:
    // A reference, so the flag text must outlive the builder.
    const CString& m_flags;
};

} // namespace

ArchiveSetup::ArchiveSetup()
{
    for (int& q : m_anQuantity)
        q = 0;
}

float ArchiveSetup::GetCtRatio() const
{
    return static_cast<float>(m_nCtRatio) + static_cast<float>(m_nCtRatioMilli) / 1000.0f;
}

float ArchiveSetup::GetVtRatio() const
{
    return static_cast<float>(m_nVtRatio) + static_cast<float>(m_nVtRatioMilli) / 1000.0f;
}

CString BuildMinAvgMaxTable(const CString& flags)
{
    bool layoutB = g_pInstrument && g_pInstrument->IsHvl2400BeforeRel111();
    // The lengths are the sums of the blocks below: 7 + 9 * 16 + 1 = 152, and 7 + 5 * 16 + 1 + 2 *
    // 16 = 120. Flag indexes without a check of its own and relies on this one.
    if (flags.GetLength() != (layoutB ? 120 : 152))
        return CString();

    TableBuilder t(flags);
    for (int pos = 0; pos < 7; ++pos)
        if (t.Flag(pos))
            t.AddColumn(pos, GetVariableShortName(pos), "-1");

    int pos = 7;
    if (!layoutB) {
        // Groups 0..9; group 7 is the frequency. Codes 12 and 24 come twice,
        // as "_I" and "_C" groups.
        static const int kCodes[] = {8, 12, 12, 16, 20, 24, 24, 0, 35, 36};
        for (int g = 0; g < 10; ++g) {
            if (g == 7) {
                t.Frequency(pos);
                continue;
            }
            CString suffix;
            if (g == 1 || g == 5)
                suffix = "_I";
            else if (g == 2 || g == 6)
                suffix = "_C";
            t.FourBlock(pos, kCodes[g], suffix);
            t.TwelveBlock(pos, kCodes[g], suffix);
        }
    } else {
        for (int g = 0; g < 5; ++g) {
            t.FourBlock(pos, kGroupCodes[g], CString());
            t.TwelveBlock(pos, kGroupCodes[g], CString());
        }
        t.Frequency(pos);
        // The twelve values come before the four in these two groups; swapping the calls would put
        // titles on the wrong flags.
        for (int g = 5; g < 7; ++g) {
            t.TwelveBlock(pos, kGroupCodes[g], CString());
            t.FourBlock(pos, kGroupCodes[g], CString());
        }
    }

    if (g_pArchiveSetup) {
        g_pArchiveSetup->m_strColumnCodes = t.m_codes;
        g_pArchiveSetup->m_strColumnIndexes = t.m_indexes;
        g_pArchiveSetup->m_strColumnFlags = t.m_columnFlags;
    }
    if (t.m_header.IsEmpty())
        return CString();
    return "Date\tHour\t" + t.m_header + "\n";
}
