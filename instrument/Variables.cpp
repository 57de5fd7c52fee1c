/*
 * Maps variable codes to everything the program needs to show or request them: full scales, units,
 * names and protocol ids, and maps flash and record numbers back to codes. The functions are
 * mostly chains of range tests in which the first match wins, so the order matters when a code is
 * added. Many answers depend on the current instrument's model, wiring mode and release, read
 * afresh on each call through g_pInstrument, with fallbacks when there is none. Several codes
 * change meaning at release 2.00, so the scale, unit and id functions must switch together. Names
 * come from the main frame's caption map.
 */
#include "instrument/Variables.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "state/MainFrameState.h"
#include "state/Instrument.h"
#include "instrument/Release.h"
#include "platform/CLocale.h"
#include "platform/LangStrings.h"

namespace {

// Both ends are included, so neighbouring ranges such as 0..6 and 7..10 neither overlap nor leave
// a gap.
bool In(int code, int lo, int hi) { return code >= lo && code <= hi; }

// Dereferences inst, so callers test for a null instrument first.
bool Rel2(CInstrument* inst) { return IsReleaseAtLeast(2.00f, inst->m_strRelease); }

bool Is52x(CInstrument* inst) { return inst->IsKdx520Fam() || inst->IsKdx526Fam(); }

// Models whose transformer constants apply to the reported full scales.
// IsKdx507/IsKdx505 may rename the model, so the order is fixed.
bool IsLpt(CInstrument* inst)
{
    // This serial group qualifies whatever m_bOutputPT says; the models below qualify only while
    // that flag is set.
    if (inst->IsSerialIZ())
        return true;
    return (inst->IsSerialIXOrIAOrKdx472() || inst->IsRzv430() || inst->IsRzv6030() || inst->IsKdx507()
            || inst->IsKdx505())
        && inst->m_bOutputPT;
}

bool Is7xFam(CInstrument* inst)
{
    return inst->IsKdx9201OrKdx9200Rel500() || inst->IsKdx9300() || inst->IsKdx7110() || inst->IsKdx7300OrKdx7140S();
}

bool Is7300Or9300(CInstrument* inst) { return inst->IsKdx7300OrKdx7140S() || inst->IsKdx9300(); }

// Is52x is asked before IsLpt here and in the other scale helpers, so the model tests inside IsLpt
// run only for the remaining instruments. Models in neither group get the full scale without the
// transformer constant.
float LineVoltageScale(CInstrument* i)
{
    if (Is52x(i))
        return i->m_fFsv3 * i->m_fKtv;
    if (IsLpt(i))
        return i->m_fFsv3 * i->m_fKtv;
    return i->m_fFsv3;
}

// Derives the phase scale from the line scale unless the instrument supplies its own. With m_fFsv3
// at 750 and m_fKtv at 1, wiring mode 6 gives 375 and the general case 750 / sqrt(3), about 433.
// Mode 7 uses m_fFsv only if ReportsPhaseFullScales agrees.
float PhaseVoltageScale(CInstrument* i)
{
    if (Is52x(i)) {
        if (i->m_nWiringMode == 6)
            return i->m_fFsv3 / 2 * i->m_fKtv;
        if (i->m_nWiringMode == 7 && ReportsPhaseFullScales())
            return i->m_fFsv * i->m_fKtv;
        return i->m_fFsv3 / kSqrt3 * i->m_fKtv;
    }
    if (IsLpt(i))
        return i->m_fFsv * i->m_fKtv;
    return i->m_fFsv;
}

float CurrentScale(CInstrument* i)
{
    if (Is52x(i))
        return i->m_fFsa * i->m_fKta;
    if (IsLpt(i))
        return i->m_fFsa * i->m_fKta;
    return i->m_fFsa;
}

// Where m_fFsw is not used for the 52x models, the power is built from line voltage and current:
// 750 / sqrt(3) * 5 is about 2165 before the constants.
float PhasePowerScale(CInstrument* i)
{
    if (Is52x(i)) {
        if (i->m_nWiringMode == 6)
            return i->m_fFsw * i->m_fKta * i->m_fKtv;
        if (i->m_nWiringMode == 7 && ReportsPhaseFullScales())
            return i->m_fFsw * i->m_fKta * i->m_fKtv;
        return i->m_fFsv3 / kSqrt3 * i->m_fFsa * i->m_fKta * i->m_fKtv;
    }
    if (IsLpt(i))
        return i->m_fFsw * i->m_fKta * i->m_fKtv;
    return i->m_fFsw;
}

// System powers. *pPlain tells that the model got the plain Fsw3.
float SystemPowerScale(CInstrument* i, bool* pPlain = nullptr)
{
    // Cleared first, so the caller gets a defined answer on every path; only the last return sets
    // it.
    if (pPlain)
        *pPlain = false;
    if (Is52x(i)) {
        // Mode 6 adds two phases at half the line voltage, the other modes three at line voltage /
        // sqrt(3). For 750 and 5 that is 3750 against about 6495, before the constants.
        if (i->m_nWiringMode == 6)
            return i->m_fFsv3 / 2 * 2 * i->m_fFsa * i->m_fKta * i->m_fKtv;
        return i->m_fFsv3 / kSqrt3 * 3 * i->m_fFsa * i->m_fKta * i->m_fKtv;
    }
    if (IsLpt(i))
        return 3 * i->m_fFsw * i->m_fKta * i->m_fKtv;
    if (pPlain)
        *pPlain = true;
    return i->m_fFsw3;
}

// Lists only codes that are currents in every release. 210, 211, 215 and 216 are currents on one
// side of release 2.00 only, and GetFullScale decides those itself.
bool IsCurrentCode(int c)
{
    return In(c, 7, 10) || c == 36 || c == 59 || In(c, 90, 92) || In(c, 94, 97) || In(c, 200, 204)
        || In(c, 212, 214) || c == 240;
}

// 207 to 209, 217 and the release-dependent codes are left out on purpose, because GetFullScale
// treats them one by one.
bool IsSystemPowerCode(int c)
{
    return c == 15 || c == 19 || c == 23 || c == 35 || c == 80 || c == 81 || c == 93 || c == 205 || c == 206
        || c == 218 || c == 219 || c == 251 || c == 252 || c == 255 || c == 256;
}

// Protocol ids are constant texts: two hex digits of a byte value, or two
// decimal digits in the small instruments' numbering.
const char* HexId(int value)
{
    // The table is filled once, by the initializer of built on the first call. The returned
    // pointers refer to static storage, so they stay valid and must not be freed.
    static char table[256][3];
    static bool built = [] {
        for (int v = 0; v < 256; ++v) {
            static const char kDigits[] = "0123456789ABCDEF";
            table[v][0] = kDigits[v >> 4];
            table[v][1] = kDigits[v & 15];
            table[v][2] = '\0';
        }
        return true;
    }();
    (void)built;
    return table[value & 0xFF];
}

const char* DecimalId(int value)
{
    // Same one-time table as in HexId, but decimal; a value outside 0..99 gives "00".
    static char table[100][3];
    static bool built = [] {
        for (int v = 0; v < 100; ++v) {
            table[v][0] = static_cast<char>('0' + v / 10);
            table[v][1] = static_cast<char>('0' + v % 10);
            table[v][2] = '\0';
        }
        return true;
    }();
    (void)built;
    return table[(value >= 0 && value < 100) ? value : 0];
}

// A pair for the lookup tables. In the flash and record tables the roles turn round: code holds
// the incoming number and id the variable code.
struct CodeId {
    int code;
    int id;
};

// Looks the code up in a small table; -1 when absent.
template <size_t N>
int Lookup(const CodeId (&table)[N], int code)
{
    // Searches in table order and returns the first match, so a duplicate entry further down would
    // have no effect.
    for (const CodeId& e : table)
        if (e.code == code)
            return e.id;
    return -1;
}

// Byte value of the general table; -1 for codes it does not list.
int GeneralProtocolId(CInstrument* inst, int c)
{
    // Regular blocks are computed from their first code: code 21 lies in 19..22 and gives 0x20 + 2
    // = 0x22. Codes that follow no block are in kSingles at the end.
    if (c == -1)
        return 0xFE;
    if (In(c, 0, 6))
        return c;
    if (In(c, 7, 10))
        return 0x08 + (c - 7);
    if (In(c, 11, 14))
        return 0x10 + (c - 11);
    if (In(c, 15, 18))
        return 0x18 + (c - 15);
    if (In(c, 19, 22))
        return 0x20 + (c - 19);
    if (In(c, 23, 26))
        return 0x28 + (c - 23);
    if (In(c, 27, 31))
        return 0x30 + (c - 27);
    if (In(c, 32, 36))
        return 0x36 + (c - 32);
    if (c == 37) {
        // These ids agree with FlashVariableToVariableCode, where 57 (0x39) and 61 (0x3D) lead
        // back to code 37 under the same model and release conditions.
        if (inst && Is7300Or9300(inst))
            return Rel2(inst) ? 0x39 : 0x3D;
        return 0x40;
    }
    if (In(c, 48, 50))
        return 0x0C + (c - 48);
    if (In(c, 51, 54))
        return 0x14 + (c - 51);
    if (In(c, 100, 106))
        return 0x79 + (c - 100);
    if (In(c, 110, 121))
        return 0x64 + (c - 110);
    if (In(c, 200, 213))
        return 0x40 + (c - 200);
    // From release 2.00 on, 0x4E and 0x4F belong to codes 214 and 215, before that to 215 and 216.
    // The code left over gets 0x00, which is also the id of code 0. RecordVariableToVariableCode
    // makes the same switch for 78 and 79.
    bool rel2 = inst && (c == 214 || c == 215 || c == 216) && Rel2(inst);
    if (c == 214)
        return rel2 ? 0x4E : 0x00;
    if (c == 215)
        return rel2 ? 0x4F : 0x4E;
    if (c == 216)
        return rel2 ? 0x00 : 0x4F;
    static const CodeId kSingles[] = {
        {55, 0x2E},  {56, 0x2F},  {57, 0x2C},  {58, 0x2D},  {59, 0x0F},  {60, 0x1C},  {61, 0x1D},  {62, 0x3B},
        {63, 0x3C},  {80, 0x25},  {82, 0x0C},  {87, 0x1E},  {88, 0x1F},  {89, 0x07},  {217, 0x50}, {218, 0x51},
        {219, 0x52}, {222, 0x70}, {223, 0x71}, {224, 0x72}, {225, 0x77}, {226, 0x78}, {227, 0xFD}, {228, 0x73},
        {229, 0x75}, {230, 0x76}, {231, 0xF9}, {232, 0xFA}, {233, 0xFB}, {234, 0x3D}, {235, 0x3E}, {236, 0x3F},
        {237, 0xFC}, {238, 0x94}, {239, 0x95}, {241, 0x96}, {242, 0x97}, {243, 0x98}, {247, 0x90}, {248, 0x92},
        {249, 0x91}, {250, 0x93}, {253, 0x53}, {254, 0x54}, {255, 0x55}, {256, 0x56}, {257, 0x99}, {258, 0x9A},
        {259, 0x9B},
    };
    return Lookup(kSingles, c);
}

// Small instruments: wiring-dependent tables tried before the general one.
int SmallFamProtocolId(int wiring, int c)
{
    // Ids are not unique within a wiring mode: codes 64 and 0 both give 0 in all three modes
    // handled here. The result cannot be mapped back to a code without knowing which group was
    // asked for.
    static const CodeId kCounters07[] = {{64, 0}, {68, 1}, {72, 2}, {76, 3}};
    static const CodeId kCounters6[] = {{64, 0}, {65, 1}, {66, 2},  {68, 3},  {69, 4},  {70, 5},
                                        {72, 6}, {73, 7}, {74, 8}, {76, 9}, {77, 10}, {78, 11}};
    static const CodeId kWiring6[] = {{0, 0},   {1, 1},   {2, 2},   {7, 3},   {8, 4},   {9, 5},
                                      {11, 6},  {12, 7},  {13, 8},  {15, 9},  {16, 10}, {17, 11},
                                      {19, 12}, {20, 13}, {21, 14}, {23, 15}, {24, 16}, {25, 17}};
    static const CodeId kWiring7[] = {{0, 0}, {7, 1}, {11, 2}, {19, 3}, {15, 4}, {23, 5}};
    int id = -1;
    switch (wiring) {
    case 0:
        id = Lookup(kCounters07, c);
        // In this mode codes 0..26 are their own ids. Anything else stays -1 and goes to the
        // general table.
        if (id < 0 && In(c, 0, 26))
            id = c;
        break;
    case 6:
        id = Lookup(kCounters6, c);
        if (id < 0)
            id = Lookup(kWiring6, c);
        break;
    case 7:
        id = Lookup(kCounters07, c);
        if (id < 0)
            id = Lookup(kWiring7, c);
        break;
    // Other wiring modes have no table of their own, so the caller falls back to the general ids.
    default:
        break;
    }
    return id;
}

} // namespace

// Tells whether this model and release supplies phase full scales, which the 52x helpers use in
// wiring mode 7. Support comes in release windows, not from one release upward: a KDX 520 answers
// yes below 1.20, from 1.23 to below 2.00, and from 2.15 on. Models not listed, or no instrument,
// give 0.
int ReportsPhaseFullScales()
{
    CInstrument* i = g_pInstrument;
    if (!i)
        return 0;
    const CString& m = i->m_strModel;
    const CString& r = i->m_strRelease;
    auto atLeast = [&r](float x) { return IsReleaseAtLeast(x, r) != 0; };
    auto below = [&r](float x) { return IsReleaseBelow(x, r) != 0; };
    if (m == "KDX 520")
        return below(1.20f) || (atLeast(1.23f) && below(2.00f)) || atLeast(2.15f);
    if (m == "KDX 526")
        return (atLeast(1.19f) && below(2.00f)) || atLeast(2.06f);
    if (m == "KDX 7140")
        return (atLeast(1.16f) && below(1.20f)) || atLeast(1.25f);
    if (m == "KDX 7160")
        return (atLeast(1.20f) && below(1.29f)) || atLeast(1.31f);
    if (m == "KDX 481" || m == "RZV 6040")
        return atLeast(1.08f);
    return 0;
}

bool IsPowerFactorCode(int c) { return (c >= 11 && c <= 14) || (c >= 51 && c <= 54); }
bool IsHarmonicCode(int c) { return c >= 100 && c <= 106; }

// Finds the full scale of a variable code on the current instrument. Tests run from top to bottom
// and the first match returns. With no instrument, and for unlisted codes, the answer is 100.
float GetFullScale(int c)
{
    CInstrument* i = g_pInstrument;
    if (!i)
        return 100.0f;
    if (c == 0 || In(c, 4, 6))
        return LineVoltageScale(i);
    if (In(c, 1, 3))
        return PhaseVoltageScale(i);
    if (IsCurrentCode(c))
        return CurrentScale(i);
    // The current enters squared, so the transformer constant must be squared too. With m_fFsa 5
    // and m_fKta 10 the 52x models give 50 * 50 / 45, about 55.6; the others use 25 / 45.
    if (In(c, 241, 246)) {
        if (Is52x(i))
            return (i->m_fFsa * i->m_fKta) * (i->m_fFsa * i->m_fKta) / 45;
        return i->m_fFsa * i->m_fFsa / 45;
    }
    if (In(c, 16, 18) || In(c, 20, 22) || In(c, 24, 26))
        return PhasePowerScale(i);
    if (IsSystemPowerCode(c))
        return SystemPowerScale(i);
    if (c == 207 || c == 217) {
        if (!Rel2(i))
            return i->m_fFsw3;
        // plain reports that no transformer scaling took place; on the 7300 and 9300 models the
        // scale is then 1 instead of m_fFsw3.
        bool plain = false;
        float scale = SystemPowerScale(i, &plain);
        if (plain && Is7300Or9300(i))
            return 1.0f;
        return scale;
    }
    if (c == 208 || c == 209)
        return Rel2(i) ? i->m_fFsw3 : SystemPowerScale(i);
    // These codes trade places at release 2.00: 210 and 211 turn from currents into powers, 215
    // and 216 from powers into currents. GetVariableUnit makes the same switch and must stay in
    // step.
    if (c == 210 || c == 211)
        return Rel2(i) ? SystemPowerScale(i) : CurrentScale(i);
    if (c == 215 || c == 216)
        return Rel2(i) ? CurrentScale(i) : SystemPowerScale(i);
    if (In(c, 11, 14) || In(c, 51, 54) || c == 253 || c == 254)
        return i->m_fFsPowerFactor;
    if (c == 31)
        return i->m_fFsFrequency;
    if (c == 89)
        return i->m_fFsla;
    if (In(c, 32, 34) || In(c, 48, 50) || In(c, 222, 233) || c == 237)
        return 1000.0f;
    if (c == 238 || c == 239)
        return 200.0f;
    if (c == 63)
        return 100.0f;
    // The harmonic codes, as in IsHarmonicCode. Only 7300 and 9300 models from release 2.00 on use
    // the larger range.
    if (In(c, 100, 106)) {
        if ((i->IsKdx7300OrKdx7140S() && Rel2(i)) || (i->IsKdx9300() && Rel2(i)))
            return 1000.0f;
        return 100.0f;
    }
    return 100.0f;
}

float GetQuantityFullScale(int q, float ct, float vt)
{
    // A ratio of exactly 1 means direct connection with a 750 range; otherwise the range is 150
    // times the ratio, so vt 100 gives 15000.
    float v = vt == 1.0f ? 750.0f : vt * 150;
    CInstrument* i = g_pInstrument;
    switch (q) {
    case 0:
        return v;
    case 1:
    case 2:
    case 3:
        return vt == 1.0f ? 750 / kSqrt3 : vt * 150 / kSqrt3;
    case 4:
    case 5:
    case 6:
    case 7:
        // The 7x family takes ct as the full current, the others as a ratio to be multiplied by 5:
        // ct 20 gives 20 or 100. Without an instrument the factor 5 applies.
        return (i && Is7xFam(i)) ? ct : ct * 5;
    case 8:
    case 9:
    case 11:
        // Three-phase power from line voltage and current: with both ratios 1 and the factor 5
        // this is 750 * 5 * sqrt(3), about 6495.
        return (i && Is7xFam(i)) ? v * ct * kSqrt3 : v * ct * 5 * kSqrt3;
    case 10:
        return 1.0f;
    default:
        // Callers pass 0..11 only; 1 keeps a divisor harmless.
        return 1.0f;
    }
}

int QuantityIndexToVariableCode(int q)
{
    static const int kCodes[] = {0, 1, 2, 3, 7, 8, 9, 10, 15, 19, 11, 35};
    // An index outside the table gives code 0, the same as index 0.
    return (q >= 0 && q < 12) ? kCodes[q] : 0;
}

CString GetQuantityLabel(int q)
{
    static const int kCodes[] = {0, 1, 2, 3, 7, 8, 9, 10, 19, 15, 11};
    if (q >= 0 && q <= 10)
        return GetVariableShortName(kCodes[q]);
    // Index 11 is kept out of the table because its label depends on the model: the name of code
    // 23 on 7300 and 9300 models, a fixed text elsewhere. Indexes beyond it give an empty text.
    if (q == 11) {
        CInstrument* i = g_pInstrument;
        if (i && Is7300Or9300(i))
            return GetVariableShortName(23);
        return CString("WAv");
    }
    return CString();
}

CString FormatPrefixedQuantityUnit(float value, int q)
{
    int n = 0;
    // The bound keeps n inside the six-entry table and ends the loop for an infinite value.
    while (value >= 1000.0f && n < 5) {
        value /= 1000.0f;
        ++n;
    }
    static const char* const kPrefix[] = {"", "k", "M", "G", "T", "m"};
    return CString(kPrefix[n]) + GetQuantityLabel(q);
}

CString FormatFieldQuantityUnit(CString field, int q)
{
    const char* prefix = "";
    // The third character of the field selects the prefix, so the field must hold at least three.
    // '1' and any character not listed mean no prefix.
    switch (field[2]) {
    case '0':
        prefix = "m";
        break;
    case '2':
        prefix = "k";
        break;
    case '3':
        prefix = "M";
        break;
    case '4':
        prefix = "G";
        break;
    case '5':
        prefix = "T";
        break;
    default:
        break;
    }
    return CString(prefix) + GetQuantityLabel(q);
}

int FourDigitScaleFactor(float value)
{
    // Dividing never brings an infinite value below 1000, so the loop would not end.
    if (!std::isfinite(value))
        return 1;
    while (value >= 1000.0f)
        value /= 1000.0f;
    // Counts the integer digits left after scaling and returns the power of ten that fills them up
    // to four: 12500 becomes 12.5, has two digits and gives 100, while 5 gives 1000. Negative zero
    // is replaced first, because its minus would count as a digit.
    double t = std::trunc(static_cast<double>(value));
    if (t == 0.0)
        t = 0.0;
    int digits = FormatC("%.0f", t).GetLength();
    int power = 4 - digits;
    int factor = 1;
    for (int k = 0; k < power; ++k)
        factor *= 10;
    return factor;
}

float Log10Floor(float value)
{
    // 999 takes two divisions and gives 2, 1000 gives 3. Anything below 10, fractions and negative
    // values included, gives 0.
    int n = 0;
    // A float has at most 39 decades; the bound stops an infinite value.
    while (value >= 10.0f && n < 64) {
        value /= 10.0f;
        ++n;
    }
    return static_cast<float>(n);
}

CString GetVariableUnit(int c)
{
    CInstrument* i = g_pInstrument;
    if (In(c, 0, 6))
        return CString("V");
    if (In(c, 7, 10) || c == 36 || c == 59 || c == 82 || In(c, 89, 92) || In(c, 94, 97) || In(c, 200, 204)
        || In(c, 212, 214) || c == 240)
        return CString("A");
    if (In(c, 15, 18) || c == 80 || c == 81 || c == 206)
        return CString("VA");
    if (In(c, 19, 22) || c == 35 || c == 93 || c == 205)
        return CString("W");
    if (In(c, 23, 26) || c == 208 || c == 209 || c == 251 || c == 252 || c == 255 || c == 256)
        return CString("var");
    if (c == 27 || c == 29 || c == 42 || c == 45 || In(c, 64, 67) || c == 83)
        return CString("Wh");
    if (c == 28 || c == 30 || c == 43 || c == 44 || c == 46 || c == 47 || c == 55 || c == 56 || In(c, 72, 79)
        || c == 85 || c == 86)
        return CString("varh");
    if (c == 60 || c == 61 || In(c, 68, 71) || c == 84 || In(c, 247, 250))
        return CString("VAh");
    if (c == 31)
        return CString("Hz");
    if (In(c, 32, 34) || In(c, 48, 50) || In(c, 100, 106) || In(c, 222, 233) || In(c, 237, 239))
        return CString("%");
    if (In(c, 241, 246))
        return CString("(A\xB2s)");
    // These four codes are not consecutive, so each is matched to its slot: 57, 58, 87 and 88 read
    // slots 0 to 3.
    if (c == 57 || c == 58 || c == 87 || c == 88) {
        if (!i)
            return CString("Wh");
        int slot = c == 57 ? 0 : c == 58 ? 1 : c == 87 ? 2 : 3;
        return i->m_astrAnalogInputUnit[slot];
    }
    // The literal is split because C would otherwise be read as a further digit of the hex escape.
    if (c == 63)
        return i ? i->m_strTemperatureUnit : CString("\xB0" "C");
    if (c == 98) {
        CString unit = LoadLangString(60036);
        unit.Trim();
        return unit;
    }
    // The language text is only searched for "perc" to choose between the two abbreviations; it is
    // not shown itself.
    if (c == 37 || In(c, 234, 236))
        return CString(LoadLangString(60037).Find("perc") >= 0 ? "mp" : "sec");
    // The release is checked only for the codes that need it. The units below follow the same
    // change at release 2.00 as GetFullScale.
    bool rel2 = i && In(c, 210, 219) && Rel2(i);
    if (c == 210 || c == 211)
        return CString(rel2 ? "var" : "A");
    if (c == 215)
        return CString(rel2 ? "A" : "W");
    if (c == 216)
        return CString(rel2 ? "A" : "VA");
    if (c == 217)
        return CString(rel2 ? "W" : " ");
    if (c == 218 || c == 219)
        return CString(rel2 ? "VA" : "var");
    return CString(" ");
}

CString GetVariableShortName(int variableCode)
{
    // find is used so that asking for an unknown code does not add an entry to the map. Without a
    // main frame or an entry, the general language text is returned.
    if (CMainFrameState* frame = GetMainFrame()) {
        auto it = frame->m_mapCaptionIds.find(variableCode);
        if (it != frame->m_mapCaptionIds.end())
            return it->second;
    }
    return LoadLangString(61426);
}

CString GetVariableLabelWithEquals(int variableCode) { return GetVariableShortName(variableCode) + "="; }

CString GetVariableLabelWithEquals2(int variableCode) { return GetVariableShortName(variableCode) + "="; }

CString GetRecordVariableLabel(int recordVariable)
{
    CString label = GetVariableShortName(RecordVariableToVariableCode(recordVariable));
    // Short names are filled with blanks to seven characters; longer ones stay whole, so seven is
    // a minimum and not a fixed width.
    if (label.GetLength() < 7)
        label += CString(' ', 7 - label.GetLength());
    return label;
}

const char* VariableCodeToProtocolId(int c)
{
    CInstrument* i = g_pInstrument;
    // The small instruments number their variables in decimal and are tried first; what their
    // tables lack takes the general hexadecimal id. In wiring mode 0 code 12 gives "12", on other
    // instruments "11". An unknown code gives "00", the same as code 0.
    if (i && i->IsSmallFam()) {
        int id = SmallFamProtocolId(i->m_nWiringMode, c);
        if (id >= 0)
            return DecimalId(id);
    }
    int id = GeneralProtocolId(i, c);
    return HexId(id < 0 ? 0 : id);
}

// Turns a variable number from flash data into a variable code. The ranges undo blocks of
// GeneralProtocolId: 24..27 is 0x18..0x1B there and leads back to 15..18. An unknown number gives
// -1, which callers have to check.
int FlashVariableToVariableCode(int n)
{
    CInstrument* i = g_pInstrument;
    if (In(n, 0, 6))
        return n;
    if (n == 7)
        return 89;
    if (In(n, 8, 11))
        return n - 1;
    if (In(n, 12, 14))
        return n + 36;
    if (n == 15)
        return 59;
    if (In(n, 16, 19))
        return n - 5;
    if (In(n, 20, 23))
        return n + 31;
    if (In(n, 24, 27))
        return n - 9;
    if (In(n, 32, 35))
        return n - 13;
    if (In(n, 40, 43))
        return n - 17;
    if (In(n, 48, 52))
        return n - 21;
    if (In(n, 54, 56))
        return n - 22;
    if (n == 57)
        return (i && (i->IsKdx9300() || i->IsKdx7300OrKdx7140S()) && Rel2(i)) ? 37 : 35;
    // 61 has three meanings: 234 or 37 on 7300 and 9300 models, depending on the release, and 235
    // on the rest and when there is no instrument.
    if (n == 61) {
        if (i && (i->IsKdx9300() || i->IsKdx7300OrKdx7140S()))
            return Rel2(i) ? 234 : 37;
        return 235;
    }
    if (In(n, 100, 111))
        return n + 10;
    if (In(n, 112, 114))
        return n + 110;
    if (In(n, 121, 127))
        return n - 21;
    if (In(n, 144, 147))
        return n + 103;
    static const CodeId kSingles[] = {
        {28, 60},   {29, 61},   {30, 87},   {31, 88},   {37, 80},   {44, 57},   {45, 58},   {46, 55},
        {47, 56},   {58, 36},   {59, 62},   {60, 63},   {62, 235},  {63, 236},  {115, 228}, {117, 229},
        {118, 230}, {119, 225}, {120, 226}, {249, 231}, {250, 232}, {251, 233}, {252, 237}, {253, 227},
    };
    return Lookup(kSingles, n);
}

// Numbers agree with the flash ones at the start but part later: 64..77 are known only here, and
// 52 is code 31 in both.
int RecordVariableToVariableCode(int n)
{
    if (In(n, 0, 6))
        return n;
    if (n == 7)
        return 89;
    if (In(n, 8, 11))
        return n - 1;
    if (In(n, 12, 14))
        return n + 36;
    if (n == 15)
        return 59;
    if (In(n, 16, 19))
        return n - 5;
    if (In(n, 20, 23))
        return n + 31;
    if (In(n, 24, 27))
        return n - 9;
    if (In(n, 32, 35))
        return n - 13;
    if (In(n, 40, 43))
        return n - 17;
    if (In(n, 54, 56))
        return n - 22;
    if (In(n, 64, 77))
        return n + 136;
    // From release 2.00 on the pair means 214 and 215, before that, or without an instrument, 215
    // and 216. This matches the ids GeneralProtocolId gives out.
    if (n == 78 || n == 79) {
        CInstrument* i = g_pInstrument;
        bool rel2 = i && Rel2(i);
        return n == 78 ? (rel2 ? 214 : 215) : (rel2 ? 215 : 216);
    }
    if (In(n, 80, 82))
        return n + 137;
    if (In(n, 83, 86))
        return n + 170;
    if (In(n, 153, 155))
        return n + 104;
    static const CodeId kSingles[] = {
        {52, 31}, {57, 35}, {58, 36}, {59, 62}, {148, 238}, {149, 239}, {150, 241}, {151, 242}, {152, 243}, {252, 237},
    };
    // An unknown number becomes 0 and not -1, so GetRecordVariableLabel can use the result
    // directly but shows the name of code 0.
    int code = Lookup(kSingles, n);
    return code < 0 ? 0 : code;
}

// position is the zero-based index of the prefix letter: "12.5k" with 4 gives 12500. Only that
// character is looked at, so the same text with another position gives 12.5.
float ParseValueWithSuffix(const char* text, int position)
{
    if (!text || position < 0)
        return 0.0f;
    int length = static_cast<int>(std::strlen(text));
    // At least one digit must stand at or before position. This also turns away words such as
    // "inf" and "nan", which strtof would accept as numbers.
    bool digit = false;
    for (int k = 0; k <= position && k < length; ++k)
        if (text[k] >= '0' && text[k] <= '9')
            digit = true;
    if (!digit)
        return 0.0f;
    double value = strtof_l(text, nullptr, CLocaleHandle());
    // A position past the end means no letter, so the number is returned unscaled.
    char letter = position < length ? text[position] : '\0';
    switch (letter) {
    case 'G':
        value *= 1e9;
        break;
    case 'M':
        value *= 1e6;
        break;
    case 'k':
        value *= 1000;
        break;
    case 'm':
        value *= 0.001;
        break;
    default:
        break;
    }
    return static_cast<float>(value);
}

char PrefixLetter(int prefix)
{
    switch (prefix) {
    case UNIT_PREFIX_KILO:
        return 'k';
    case UNIT_PREFIX_MEGA:
        return 'M';
    case UNIT_PREFIX_GIGA:
        return 'G';
    case UNIT_PREFIX_TERA:
        return 'T';
    // No prefix gives a blank and not a null character, so the result still takes up one place in
    // a text.
    default:
        return ' ';
    }
}

void SetStatusText(CString text)
{
    // text is passed by value, so the cut to 80 characters does not touch the caller's string.
    // Without a main frame nothing is shown.
    text = text.Left(80);
    if (CMainFrameState* frame = GetMainFrame())
        frame->SetMessageBarText(text);
}
