// Live readings (command 59): which family branch takes the answer, and the
// branches of the KDX 9200 group, the KDX 520 / KDX 526 families, the KDX
// 8400, the IZ series and the letter families, native and over Modbus.
#include "state/MainFrameState.h"
#include "engine/Dispatch.h"
#include "state/EngineCommand.h"
#include "engine/ReadingLayouts.h"
#include "state/Instrument.h"
#include "instrument/ReadingFormat.h"
#include "instrument/Release.h"
#include "link/LinkGlobals.h"
#include "platform/Profile.h"
#include "state/ReportedValues.h"

namespace {

using R = FieldRule;

// The branch that decodes an answer. IxIa serves the RZV 6030 too, and None means that the answer
// is left alone.
enum class ReadingsFamily { None, Kdx9200Group, Kdx8400, Kdx507, Kdx505, IxIa, Rzv430, SerialIZ, Kdx520, Kdx526 };

// Returns the first family whose test holds, so the order is part of the result: a model that
// passes two tests belongs to the earlier one.
ReadingsFamily ChooseFamily(CInstrument& inst)
{
    // Tested before the connection, so this group is served even when m_bConnected is still 0. The
    // families below need it to have been set by an earlier answer.
    if (inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300() || inst.IsKdx7110() || inst.IsKdx7300OrKdx7140S())
        return ReadingsFamily::Kdx9200Group;
    if (!inst.m_bConnected)
        return ReadingsFamily::None;
    // In this order: IsKdx507 and IsKdx505 rename the model when they hold.
    if (inst.IsKdx8400())
        return ReadingsFamily::Kdx8400;
    if (inst.IsKdx507())
        return ReadingsFamily::Kdx507;
    if (inst.IsKdx505())
        return ReadingsFamily::Kdx505;
    if (inst.IsSerialIXOrIAOrKdx472())
        return ReadingsFamily::IxIa;
    if (inst.IsRzv430())
        return ReadingsFamily::Rzv430;
    // Tested only after the RZV 430, but handled with the same layouts as the IX and IA series.
    if (inst.IsRzv6030())
        return ReadingsFamily::IxIa;
    if (inst.IsSerialIZ())
        return ReadingsFamily::SerialIZ;
    if (inst.IsKdx520Fam())
        return ReadingsFamily::Kdx520;
    if (inst.IsKdx526Fam())
        return ReadingsFamily::Kdx526;
    return ReadingsFamily::None;
}

// Characters after STX: payload, ETX, check byte and anything after them.
int TextAfterStx(const AnswerContext& ctx) { return g_strAnswer.GetLength() - ctx.nStx - 1; }

// Eight fields in the order in which they are sent, which is not the order of their codes. The
// layouts are built once and shared; any width other than 9 gives the one with 11.
const FieldLayout& EnergyRuns(int width)
{
    static const FieldLayout w9 = CodeRuns({27, 28, 30, 60, 29, 55, 56, 61}, 9);
    static const FieldLayout w11 = CodeRuns({27, 28, 30, 60, 29, 55, 56, 61}, 11);
    return width == 9 ? w9 : w11;
}

// ---- KDX 9200 group ----

struct NativeParams {
    // These defaults stay in force when the payload length is in no table; the format check in
    // DecodeKdx9200Native then judges the answer by them.
    int powerWidth = 7;
    int analogFields = 2;
    bool leakage = false;
};

// Looks up the payload length to learn the width of the power fields, the number of analog inputs
// and whether a leakage field follows.
NativeParams Kdx9200Params(int payload, bool memoryGroup)
{
    struct Row {
        int length, width, analog;
        bool leakage;
    };
    // Two tables are needed because one length can mean two things. 365 has no leakage field here,
    // where seven characters for code 63 end the answer, but has one in the other table.
    static const Row tableA[] = {
        {365, 7, 0, false}, {372, 7, 0, true}, {373, 7, 0, true}, {378, 8, 0, false}, {380, 7, 0, false},
        {385, 8, 0, true}, {386, 8, 0, true}, {387, 7, 2, false}, {394, 7, 2, true}, {395, 7, 2, true},
        {400, 8, 2, false}, {407, 8, 2, true}, {408, 8, 2, true}, {409, 7, 4, false}, {415, 7, 2, false},
        {416, 7, 4, true}, {417, 7, 4, true}, {422, 8, 4, false}, {424, 7, 4, false}, {428, 8, 4, true},
        {429, 8, 4, true}, {430, 8, 4, true}, {437, 8, 2, true},
    };
    // The smallest layout takes 358 characters. Width 8 adds 13, two analog inputs add 22 and
    // leakage adds 7: 358 + 13 + 22 + 7 = 400, the row with width 8, two inputs and leakage.
    static const Row tableB[] = {
        {358, 7, 0, false}, {365, 7, 0, true}, {371, 8, 0, false}, {378, 8, 0, true}, {380, 7, 2, false},
        {387, 7, 2, true}, {393, 8, 2, false}, {400, 8, 2, true}, {402, 7, 4, false}, {409, 7, 4, true},
        {414, 8, 4, false}, {415, 8, 4, false}, {422, 8, 4, true},
    };
    NativeParams params;
    // The return leaves only the lambda. Without a matching row params keeps its defaults.
    auto find = [&params, payload](const auto& table) {
        for (const Row& row : table) {
            if (row.length == payload) {
                params = {row.width, row.analog, row.leakage};
                return;
            }
        }
    };
    if (memoryGroup)
        find(tableA);
    else
        find(tableB);
    return params;
}

// Instruments in wiring mode 9 whose answer may carry the clamp reading alone.
bool HasClampReading(CInstrument& inst)
{
    if (inst.m_nWiringMode != 9)
        return false;
    if (inst.IsKdx9300())
        return true;
    // From release 6.05 the options do not matter. From 5.63 up to that release the clamp reading
    // counts only if the instrument has neither of the two options.
    return inst.IsKdx9201OrKdx9200Rel500() &&
           (IsReleaseAtLeast(6.05f, inst.m_strRelease) ||
               (IsReleaseAtLeast(5.63f, inst.m_strRelease) && !inst.HasVdropOption() && !inst.HasMmavgOption()));
}

// Read from the profile at each call, so a changed setting takes effect with the next answer. Any
// text but "10" means no.
bool TenAmpereClamps() { return GetInstrumentString("PROGR INSTR", "Clamp FS", "00") == "10"; }

// Finds the reading in an answer that has no full layout, by its first digit, and stores it under
// code 89.
void StoreLeakageOnly()
{
    int digit = -1;
    for (int i = 0; i < g_strAnswer.GetLength() && digit < 0; ++i)
        if (g_strAnswer[i] >= '0' && g_strAnswer[i] <= '9')
            digit = i;
    // One character before the first digit is taken too, so that a sign there is kept: a first
    // digit at 3 gives start 2. With no digit, or one at 0, the text is taken from the beginning.
    const int start = digit > 0 ? digit - 1 : 0;
    StoreReadingText(89, g_strAnswer.Mid(start, TenAmpereClamps() ? 8 : 7), R::Plain);
}

// Works in steps that depend on each other: the length gives the parameters, the format check
// confirms them, and only then is a layout built from them and stored. An answer that fails the
// check changes no value, except for a clamp reading alone.
void DecodeKdx9200Native(const AnswerContext& ctx)
{
    CInstrument& inst = *g_pInstrument;
    const bool memoryGroup = (inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300()) && inst.HasMemoryLetterFOrRD();
    const NativeParams p = Kdx9200Params(ctx.nPayloadLength, memoryGroup);
    // Without the memo field nothing is stored, not even a clamp reading.
    if (!inst.m_bHasMemoField)
        return;
    if (!CheckReadingAnswerFormat(g_strAnswer.Mid(ctx.nStx + 1), p.powerWidth, p.analogFields > 0, p.analogFields,
            p.leakage, 7)) {
        if (HasClampReading(inst))
            StoreLeakageOnly();
        return;
    }
    FieldLayout layout = {
        {0, 11, 7}, {48, 3, 7}, {59, 1, 7}, {11, 4, 7}, {51, 4, 7}, {15, 12, p.powerWidth},
    };
    // The analog inputs stand between the power fields and the energies. Both tables and the
    // defaults give 0, 2 or 4 of them, so codes 87 and 88 always follow 57 and 58.
    if (p.analogFields >= 2)
        Append(layout, CodeRuns({57, 58}, 11));
    if (p.analogFields == 4)
        Append(layout, CodeRuns({87, 88}, 11));
    Append(layout, EnergyRuns(9));
    layout.push_back({31, 4, 7});
    // On these releases code 35 stays at seven characters even when the power fields have eight.
    // That is why the lengths 414 and 415 stand in the table with the same parameters.
    const bool narrow35 =
        (inst.IsKdx9300() || inst.IsKdx7300OrKdx7140S()) && IsReleaseAtLeast(1.01f, inst.m_strRelease);
    layout.push_back({35, 1, narrow35 ? 7 : p.powerWidth});
    layout.push_back({62, 1, 6, R::Status});
    // Optional fields follow the fixed part, so each step hands on the position where it stopped.
    int pos = StoreNativeLayout(ctx, 0, layout);
    // The digits become letters after storing, in the stored text only. "3" turns into two
    // characters, so the text can grow: "130" becomes "ac 0".
    if (inst.IsVerOne()) {
        CString& status = inst.m_astrValue[62];
        status.Replace('1', 'a');
        status.Replace('2', 'b');
        status.Replace("3", "c ");
    }
    if (p.leakage) {
        // The KDX 9300 from release 2.00 sends this field with eight characters, and it is stored
        // under code 90 instead of 89. Reading it with the wrong width would also shift code 63
        // behind it.
        if (inst.IsKdx9300() && IsReleaseAtLeast(2.00f, inst.m_strRelease))
            pos = StoreNativeLayout(ctx, pos, {{90, 1, 8}});
        else
            pos = StoreNativeLayout(ctx, pos, {{89, 1, HasClampReading(inst) && TenAmpereClamps() ? 8 : 7}});
    }
    // Only the memory group ends with these seven characters; they are the difference between 358
    // and 365.
    if (memoryGroup)
        StoreNativeLayout(ctx, pos, {{63, 1, 7, R::FirstFour}});
}

// The 49 fields shared by the KDX 9200 group and the KDX 520 / 526 families.
void StoreModbusMainFields(const CString& rest, bool withField42)
{
    using F = HexForm;
    // An entry is the field's index in the answer, the first code, the number of fields and the
    // form. {19, 15, 12} puts the fields 19 to 30 under the codes 15 to 26. The indexes 15 and 43
    // have no entry and are not stored.
    StoreHexRuns(rest, {
        {0, 0, 7, F::Unsigned}, {7, 7, 8, F::Display}, {16, 52, 3, F::Display}, {19, 15, 12, F::Display},
        {31, 27, 1, F::Unsigned}, {32, 28, 1, F::Unsigned}, {33, 29, 1, F::Unsigned}, {34, 55, 1, F::Unsigned},
        {35, 31, 1, F::Unsigned}, {36, 32, 3, F::Display}, {39, 48, 3, F::Display},
        {42, withField42 ? 237 : -1, 1, F::Display},
        {44, 30, 1, F::Unsigned}, {45, 56, 1, F::Unsigned}, {46, 60, 1, F::Unsigned}, {47, 61, 1, F::Unsigned},
        {48, 59, 1, F::Display},
    });
    // None of the fields above carries code 62, so dashes replace what an earlier native answer
    // may have left there.
    g_pInstrument->m_astrValue[62] = "---------";
}

// 49 fields of 16 characters and one more character: 785. The joined answer must have exactly this
// length to be stored.
constexpr int kMainModbusRest = 49 * 16 + 1;

// Over Modbus the answer is joined and checked by its length, in native form it is handed to
// DecodeKdx9200Native. Either way the read ends, even if nothing could be stored.
void Kdx9200GroupReadings(CMainFrameState& frame, AnswerContext& ctx)
{
    CInstrument& inst = *g_pInstrument;
    if (frame.m_bModbus) {
        const CString rest = JoinDecodingRead(ctx);
        if (rest.GetLength() == kMainModbusRest) {
            const CString& release = inst.m_strRelease;
            // Field 42 is stored only if the eleventh character of the release is 'D'. The length
            // is tested first, as a shorter release has no such character.
            StoreModbusMainFields(rest, release.GetLength() >= 11 && release[10] == 'D');
        }
        EndReadingsNormally(frame);
        return;
    }
    DecodeKdx9200Native(ctx);
    EndReadingsNormally(frame);
    // Must wait until the read has ended, and is left out in an identity chain, where CMD_R78
    // comes next.
    if (!g_bIdentityReadChain)
        frame.PollDataTypeForDownload();
}

// ---- KDX 520 and KDX 526 families ----

const FieldLayout& ShortKdx52xLayout()
{
    // The skips stand for the fields of the full KDX 520 layout that this variant does not show.
    // 221 = 28 + 21 + 84 + 88 covers codes 11 to 14, 52 to 54, 15 to 26 and the energies. Both
    // layouts use 367 characters, so a changed width there must be changed here too.
    static const FieldLayout layout = {
        {0, 7, 6}, {7, 4, 7, R::TrailingPoint}, {-1, 1, 18, R::Skip}, {59, 1, 7, R::TrailingPoint},
        {-1, 1, 221, R::Skip}, {31, 1, 6}, {-1, 1, 39, R::Skip}, {62, 1, 6},
    };
    return layout;
}

// Serves both families. Modbus ends the read in the usual way, while a native answer lets
// ChoosePollCommand decide what is asked next, also when its length was not accepted.
void Kdx52xReadings(CMainFrameState& frame, AnswerContext& ctx, bool kdx526)
{
    CInstrument& inst = *g_pInstrument;
    if (frame.m_bModbus) {
        const CString rest = JoinDecodingRead(ctx);
        if (rest.GetLength() == kMainModbusRest)
            StoreModbusMainFields(rest, false);
        EndReadingsNormally(frame);
        return;
    }
    const int t = TextAfterStx(ctx);
    const bool variantS = inst.IsKdx52xFamVariantS();
    if (!kdx526) {
        // 367 characters of fields plus ETX and the check byte. Another length stores nothing.
        if (t == 369) {
            if (variantS) {
                StoreNativeLayout(ctx, 0, ShortKdx52xLayout());
            } else {
                FieldLayout layout = {
                    {0, 7, 6}, {7, 4, 7, R::TrailingPoint}, {48, 3, 6}, {59, 1, 7, R::TrailingPoint}, {11, 4, 7},
                    {52, 3, 7}, {15, 12, 7, R::TrailingPoint},
                };
                Append(layout, EnergyRuns(11));
                Append(layout, {{31, 4, 6}, {35, 1, 7, R::TrailingPoint}, {80, 1, 7, R::TrailingPoint},
                                   {36, 1, 7, R::TrailingPoint}, {62, 1, 6}});
                StoreNativeLayout(ctx, 0, layout);
            }
        }
        frame.BlankReadingSigns();
        frame.ChoosePollCommand();
        return;
    }
    const CString& model = inst.m_strModel;
    const CString& release = inst.m_strRelease;
    // The energy width explains the two lengths accepted below: the other fields take 330
    // characters, so 330 + 8 * 9 + 2 = 404 and 330 + 8 * 11 + 2 = 420.
    const int w = (model == "KDX 481" || model == "RZV 6040" || IsReleaseAtLeast(2.00f, release)) ? 11 : 9;
    // In an identity chain the values are not stored, but the next command is still chosen at the
    // end.
    if ((t == 404 || t == 420) && !g_bIdentityReadChain) {
        if (variantS) {
            StoreNativeLayout(ctx, 0, ShortKdx52xLayout());
        } else {
            FieldLayout layout = {
                {0, 7, 7}, {7, 4, 7, R::TrailingPoint}, {48, 3, 7}, {59, 1, 7, R::TrailingPoint}, {11, 4, 7},
                {-1, 1, 7, R::Skip}, {52, 3, 7}, {15, 12, 7, R::TrailingPoint},
            };
            // The 44 characters of the four inputs are sent in any case. Without input modules
            // they have to be skipped, or the energies would be read from the wrong place.
            const bool inputs = inst.CountIoModulesOfType1() != 0;
            Append(layout, inputs ? CodeRuns({57, 58, 87, 88}, 11) : FieldLayout {{-1, 1, 44, R::Skip}});
            // These releases send the energies in another order. The second field, for example,
            // belongs to code 60 there and to code 28 elsewhere. The upper limits 1.06 and 1.00
            // are not included.
            const bool orderA = (model == "KDX 481" && IsReleaseAtLeast(1.02f, release) &&
                                    IsReleaseBelow(1.06f, release)) ||
                                (model == "RZV 6040" && IsReleaseBelow(1.00f, release));
            Append(layout, orderA ? CodeRuns({27, 60, 28, 30, 29, 61, 55, 56}, w)
                                  : CodeRuns({27, 28, 30, 60, 29, 55, 56, 61}, w));
            Append(layout, {{31, 4, 7}, {35, 1, 7, R::TrailingPoint}, {62, 1, 6, R::StatusLong}});
            StoreNativeLayout(ctx, 0, layout);
        }
    }
    frame.ChoosePollCommand();
    frame.BlankReadingSigns();
}

// ---- KDX 8400 and the IZ series ----

void Kdx8400Readings(CMainFrameState& frame, const AnswerContext& ctx)
{
    // The layout takes 381 characters, and ETX and the check byte make 383. Here code 59 comes
    // before the codes 48 to 50, unlike in the KDX 520 layout.
    if (TextAfterStx(ctx) == 383) {
        FieldLayout layout = {
            {0, 7, 7}, {7, 4, 7, R::TrailingPoint}, {59, 1, 7, R::TrailingPoint}, {48, 3, 7}, {11, 4, 7},
            {52, 3, 7}, {15, 12, 7, R::TrailingPoint},
        };
        Append(layout, EnergyRuns(11));
        Append(layout, {{31, 4, 7}, {35, 1, 7}, {80, 1, 7}, {36, 1, 7}, {62, 1, 6}});
        StoreNativeLayout(ctx, 0, layout);
    }
    EndReadingsNormally(frame);
}

// Stores the short page of this series. Code 63 is optional, and dashes are written when the
// answer does not bring it, so that no old value stays on show.
void SerialIzReadings(CMainFrameState& frame, AnswerContext& ctx)
{
    CInstrument& inst = *g_pInstrument;
    if (frame.m_bModbus) {
        const CString rest = JoinDecodingRead(ctx);
        // 24 fields of 16 characters and one more: 385. The runs below take 7 + 4 + 12 + 1 = 24
        // fields.
        if (rest.GetLength() == 24 * 16 + 1) {
            inst.m_astrValue[63] = "---------";
            using F = HexForm;
            StoreHexRuns(rest, {{0, 0, 7, F::Unsigned}, {7, 7, 4, F::Display}, {11, 15, 12, F::Display},
                                   {23, 98, 1, F::Unsigned}});
        }
        EndReadingsNormally(frame);
        return;
    }
    const int t = TextAfterStx(ctx);
    // 49 + 28 + 84 + 8 = 169 characters and the two behind them make 171. Code 63 adds six: 177.
    if (t == 171 || t == 177) {
        FieldLayout layout = {{0, 7, 7}, {7, 4, 7, R::TrailingPoint}, {15, 12, 7, R::TrailingPoint}, {98, 1, 8}};
        if (t == 177)
            layout.push_back({63, 1, 6});
        else
            inst.m_astrValue[63] = "---------";
        StoreNativeLayout(ctx, 0, layout);
    }
    EndReadingsNormally(frame);
}

// ---- letter families ----

void LetterNativeReadings(CMainFrameState& frame, const AnswerContext& ctx, ReadingsFamily family)
{
    CInstrument& inst = *g_pInstrument;
    const bool kdx507 = family == ReadingsFamily::Kdx507;
    const bool kdx505 = family == ReadingsFamily::Kdx505;
    const bool rzv430 = family == ReadingsFamily::Rzv430;
    // In an identity chain the KDX 507 answer is not decoded; the call just leads on to CMD_R78.
    if (kdx507 && g_bIdentityReadChain) {
        EndReadingsNormally(frame);
        return;
    }
    const int t = TextAfterStx(ctx);
    bool shortAnswer = false;
    bool longAnswer = false;
    auto accept = [t](std::initializer_list<int> lengths) {
        for (int n : lengths)
            if (n == t)
                return true;
        return false;
    };
    // The basic length is 384. Code 36 adds 7 (391), the harmonic fields 52 to 54 add 21 (405),
    // and both together give 412. The long lengths are each six more, for code 63.
    if (kdx507) {
        shortAnswer = accept({384, 391, 405, 412});
        longAnswer = accept({390, 397, 411, 418});
    } else if (kdx505) {
        shortAnswer = t == 384;
        longAnswer = t == 390;
    } else if (rzv430) {
        shortAnswer = t == 349;
        longAnswer = t == 355;
    } else {
        // The shortest layout: it lacks the codes 48 to 50 and 32 to 34, 42 characters in all, so
        // 384 becomes 342. The RZV 430 adds code 36 to it and reaches 349.
        shortAnswer = t == 342;
        longAnswer = t == 348;
    }
    if (shortAnswer || longAnswer) {
        // A short answer has no code 63, so dashes replace the value of an earlier one.
        if (shortAnswer)
            inst.m_astrValue[63] = "---------";
        const bool both = kdx507 || kdx505;
        FieldLayout layout = {{0, 7, 7}, {7, 4, 7, R::TrailingPoint}};
        if (both)
            layout.push_back({48, 3, 7});
        Append(layout, {{59, 1, 7, R::TrailingPoint}, {11, 4, 7}});
        // This piece belongs between the codes 11 to 14 and the power fields. Appended later, it
        // would shift everything from code 15 on.
        if (kdx507 && inst.HasHarmonicAnalysis())
            layout.push_back({52, 3, 7});
        layout.push_back({15, 12, 7, R::TrailingPoint});
        Append(layout, EnergyRuns(11));
        Append(layout, {{98, 1, 8}, {31, 1, 7, R::Frequency}});
        if (both)
            layout.push_back({32, 3, 7});
        Append(layout, {{95, 3, 7}, {80, 1, 7}, {35, 1, 7}});
        // The same condition separates the lengths 384 and 391 on the KDX 507, so the release must
        // be known before the answer is decoded.
        if ((kdx507 && IsReleaseAtLeast(1.05f, inst.m_strRelease)) || rzv430)
            layout.push_back({36, 1, 7});
        layout.push_back({62, 1, 6});
        if (longAnswer)
            layout.push_back({63, 1, 6});
        StoreNativeLayout(ctx, 0, layout);
    }
    EndReadingsNormally(frame);
}

// Each family has its own accepted lengths for the joined text. A text of another length is not
// stored, but the read still ends normally.
void LetterModbusReadings(CMainFrameState& frame, AnswerContext& ctx, ReadingsFamily family)
{
    CInstrument& inst = *g_pInstrument;
    const CString rest = JoinDecodingRead(ctx);
    const int length = rest.GetLength();
    const CString& release = inst.m_strRelease;
    using F = HexForm;
    if (family == ReadingsFamily::Kdx505 || family == ReadingsFamily::Kdx507) {
        const bool rel105 = IsReleaseAtLeast(1.05f, release);
        // 51 fields of 16 characters and one more make 817, 52 make 833. The KDX 507 sends the
        // additional field from release 1.05 on, and a length that does not suit its release is
        // refused.
        const bool accepted = family == ReadingsFamily::Kdx505
                                  ? length == 817
                                  : (length == 817 && IsReleaseBelow(1.05f, release)) || (length == 833 && rel105);
        if (accepted) {
            // Field 51 exists only in the longer KDX 507 answer, where it is code 36; otherwise -1
            // stands in place of a code.
            StoreHexRuns(rest, {
                {0, 0, 7, F::Unsigned}, {7, 7, 20, F::Display}, {27, 27, 1, F::Unsigned}, {28, 28, 1, F::Unsigned},
                {29, 29, 1, F::Unsigned}, {30, 55, 1, F::Unsigned}, {31, 31, 1, F::Unsigned}, {32, 32, 3, F::Display},
                {35, 48, 3, F::Display}, {38, 30, 1, F::Unsigned}, {39, 56, 1, F::Unsigned}, {40, 60, 1, F::Unsigned},
                {41, 61, 1, F::Unsigned}, {42, 59, 1, F::Display}, {43, 63, 1, F::Temperature},
                {44, 62, 1, F::Status}, {45, 98, 1, F::Unsigned}, {46, 95, 3, F::Display}, {49, 35, 1, F::Display},
                {50, 80, 1, F::Display},
                {51, family == ReadingsFamily::Kdx507 && rel105 ? 36 : -1, 1, F::Display},
            });
        }
    } else {
        const bool rzv430 = family == ReadingsFamily::Rzv430;
        const bool accepted = rzv430 ? (length == 737 || length == 669) : length == 721;
        if (accepted) {
            // The fields 0 to 39 are common to these families. Compared with the KDX 505 and 507,
            // the codes 32 to 34 and 48 to 50 are missing, so code 30 already stands at index 32
            // instead of 38.
            StoreHexRuns(rest, {
                {0, 0, 7, F::Unsigned}, {7, 7, 20, F::Display}, {27, 27, 1, F::Unsigned}, {28, 28, 1, F::Unsigned},
                {29, 29, 1, F::Unsigned}, {30, 55, 1, F::Unsigned}, {31, 31, 1, F::Unsigned}, {32, 30, 1, F::Unsigned},
                {33, 56, 1, F::Unsigned}, {34, 60, 1, F::Unsigned}, {35, 61, 1, F::Unsigned}, {36, 59, 1, F::Display},
                {37, 63, 1, F::Temperature}, {38, 62, 1, F::Status}, {39, 98, 1, F::Unsigned},
            });
            // The sixth character of the release decides. The length test comes first, so a short
            // release text counts as not having the optional fields.
            const bool optional = release.GetLength() >= 8 && (release[5] == 'Y' || release[5] == 'D');
            // The RZV 430 stores the last fields only with that release letter, the others in any
            // case. Code 36 at index 45 is for the RZV 430 alone: the 721 characters of the others
            // hold the indexes 0 to 44.
            if (!rzv430 || optional)
                StoreHexRuns(rest, {{40, 95, 3, F::Display}, {43, 35, 1, F::Display}, {44, 80, 1, F::Display},
                                       {45, rzv430 ? 36 : -1, 1, F::Display}});
        }
    }
    EndReadingsNormally(frame);
}

} // namespace

// The common end of a readings answer, also used by the other readings pages. The signs are
// blanked in any case; after that an identity chain goes on with CMD_R78 and its operation stays
// open, while a plain read ends and may poll the clock.
void EndReadingsNormally(CMainFrameState& frame)
{
    frame.BlankReadingSigns();
    if (g_bIdentityReadChain) {
        g_nNextCommand = CMD_R78;
        return;
    }
    frame.EndOperation();
    frame.PollClockForProgrammingDialog();
}

// Chooses the family and passes the answer to its branch, which both stores the values and settles
// what comes next. Nothing may be added behind the switch that ends the operation a second time.
AnswerEnd HandleLiveReadings(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    CInstrument& inst = *g_pInstrument;
    const ReadingsFamily family = ChooseFamily(inst);
    // An answer no branch takes stores nothing and leaves the next command.
    if (family == ReadingsFamily::None)
        return AnswerEnd::Common;
    // Set only after the family is chosen, because ChooseFamily tests m_bConnected as earlier
    // answers left it. Set before that, the test would always pass.
    inst.m_bAnswerFlag = 0;
    inst.m_bConnected = 1;
    switch (family) {
    case ReadingsFamily::Kdx9200Group:
        Kdx9200GroupReadings(frame, ctx);
        break;
    case ReadingsFamily::Kdx8400:
        Kdx8400Readings(frame, ctx);
        break;
    case ReadingsFamily::Kdx507:
    case ReadingsFamily::Kdx505:
    case ReadingsFamily::IxIa:
    case ReadingsFamily::Rzv430:
        // The four letter families differ only in fields and lengths, so the family is handed on;
        // the transport decides between the two decoders.
        if (frame.m_bModbus)
            LetterModbusReadings(frame, ctx, family);
        else
            LetterNativeReadings(frame, ctx, family);
        break;
    case ReadingsFamily::SerialIZ:
        SerialIzReadings(frame, ctx);
        break;
    case ReadingsFamily::Kdx520:
    case ReadingsFamily::Kdx526:
        Kdx52xReadings(frame, ctx, family == ReadingsFamily::Kdx526);
        break;
    case ReadingsFamily::None:
        break;
    }
    return AnswerEnd::Common;
}
