// The other readings answers: the old family (0), the parts of reading
// chains, the KDX 500 family and the HVL 7100, the short page and the small
// models' chain end (111), the extra pages and the repeated writes.
#include "state/MainFrameState.h"
#include "engine/Dispatch.h"
#include "state/EngineCommand.h"
#include "engine/ReadingLayouts.h"
#include "state/Instrument.h"
#include "instrument/Release.h"
#include "link/LinkGlobals.h"

namespace {

using R = FieldRule;

// Counts ETX, the check byte and whatever follows them as well as the payload, so a limit tested
// against it is reached a little before the payload itself is that long.
int TextAfterStx(const AnswerContext& ctx) { return g_strAnswer.GetLength() - ctx.nStx - 1; }

// Inside an identity read chain the operation stays open and CMD_R78 is set as the next command.
// Outside a chain the operation ends. Unlike EndReadingsNormally, this neither blanks reading
// signs nor polls the clock.
void EndOrRelease(CMainFrameState& frame)
{
    if (g_bIdentityReadChain)
        g_nNextCommand = CMD_R78;
    else
        frame.EndOperation();
}

// Cuts the long answer by fixed positions and stores each piece as plain text under its code. A
// wide piece, such as the 84 characters of code 8, goes in whole under that one code.
void StoreHvl2400(const AnswerContext& ctx, int frameLength)
{
    // The width n shifts everything behind position 273. The last field ends at 1144 + 80 * n:
    // with n = 7 that is 1704, and the 3 frame characters make 1707. Every other length is cut
    // with n = 8, which fits a frame of 1787.
    const int n = frameLength == 1707 ? 7 : 8;
    // Fields follow each other without a gap, so a changed width moves every later position.
    // Example: code 12 starts at 189 and is 84 wide, which gives the 273 where code 15 starts.
    struct Field {
        int code, pos, width;
    } const fields[] = {
        {0, 0, 7}, {1, 7, 7}, {2, 14, 7}, {3, 21, 7}, {4, 28, 7}, {5, 35, 7}, {6, 42, 7},
        {7, 49, 28}, {8, 77, 84}, {11, 161, 28}, {12, 189, 84},
        {15, 273, 4 * n}, {16, 273 + 4 * n, 12 * n}, {19, 273 + 16 * n, 4 * n}, {20, 273 + 20 * n, 12 * n},
        {23, 273 + 32 * n, 4 * n}, {24, 273 + 36 * n, 12 * n},
        {46, 273 + 48 * n, 144}, {47, 417 + 48 * n, 144}, {42, 561 + 48 * n, 144}, {43, 705 + 48 * n, 144},
        {45, 849 + 48 * n, 144}, {44, 993 + 48 * n, 144}, {31, 1137 + 48 * n, 7},
        {35, 1144 + 48 * n, 16 * n}, {36, 1144 + 64 * n, 16 * n},
    };
    for (const Field& f : fields)
        StoreReadingText(f.code, NativeField(ctx, f.pos, f.width), R::Plain);
}

} // namespace

// Decodes by answer length: the HVL 2400 has its own fixed table, the others choose one of two
// layouts. A length that fits neither layout stores nothing, yet the read still ends normally.
AnswerEnd HandleOldFamilyReadings(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    CInstrument& inst = *g_pInstrument;
    inst.m_bAnswerFlag = 0;
    inst.m_bConnected = 1;
    // The lengths compared below are those of the whole frame, three characters more than the
    // payload.
    const int frameLength = ctx.nPayloadLength + 3;
    if (inst.IsHvl2400()) {
        StoreHvl2400(ctx, frameLength);
    } else {
        // An entry is first code, number of fields, width. Layout A takes 27 * 7 + 4 * 9 + 5 * 7 =
        // 260 characters, frame 263. Layout B takes 105 + 96 + 36 + 28 + 8 = 273, frame 276.
        static const FieldLayout layoutA = {{0, 27, 7}, {27, 4, 9}, {31, 5, 7}};
        static const FieldLayout layoutB = {{0, 15, 7}, {15, 12, 8}, {27, 4, 9}, {31, 4, 7}, {35, 1, 8}};
        const FieldLayout* layout = nullptr;
        if (frameLength == 263 || frameLength == 269 || frameLength == 270)
            layout = &layoutA;
        else if (frameLength == 276 || frameLength == 282 || frameLength == 283)
            layout = &layoutB;
        // 270 is 263 + 7 and 283 is 276 + 7: the seven extra characters are the field of code 59,
        // which this flag asks for further down.
        if (frameLength == 270 || frameLength == 283)
            inst.m_bDispatchFlag = 1;
        if (layout) {
            // The returned position is where the layout ended, so the optional field behind it can
            // be read without knowing which layout was used.
            int pos = StoreNativeLayout(ctx, 0, *layout);
            // 269 and 282 are the base lengths plus the six characters of the status field, code
            // 62.
            if (frameLength == 269 || frameLength == 282)
                pos = StoreNativeLayout(ctx, pos, {{62, 1, 6, R::Status}});
            if (inst.m_bDispatchFlag)
                StoreNativeLayout(ctx, pos, {{59, 1, 7}});
        }
    }
    EndReadingsNormally(frame);
    return AnswerEnd::Common;
}

// Starts the joined answer of a chain. HandleChainFurtherPart appends to it, and ending the
// operation here lets the next part be asked for.
AnswerEnd HandleChainFirstPart(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    g_pInstrument->m_bConnected = 1;
    // Only a chain begun by CMD_R00 clears the flag; after another first command it keeps its
    // value.
    if (g_nCurrentCommand == CMD_R00)
        g_pInstrument->m_bAnswerFlag = 0;
    // Assigned, not appended, so the text of an earlier chain is dropped. Everything before ETX is
    // kept, STX included, while ETX and the check byte would otherwise stand in the middle of the
    // joined text.
    g_strJoinedAnswer = g_strAnswer.Left(ctx.nEtx);
    frame.EndOperation();
    return AnswerEnd::Common;
}

// Appends the bare payload of a middle part. With STX at 0 and ETX at 10 it takes the nine
// characters 1 to 9. The parts must arrive in order, since nothing here marks which one it is.
AnswerEnd HandleChainFurtherPart(CMainFrameState& frame, AnswerContext& ctx)
{
    g_strJoinedAnswer += g_strAnswer.Mid(ctx.nStx + 1, ctx.nEtx - 1);
    frame.EndOperation();
    return AnswerEnd::Common;
}

// The payload length alone tells the field width and whether the extra part is there. A length
// that is not listed leaves width at 0: nothing is stored, but the operation still ends or the
// identity chain goes on.
AnswerEnd HandleKdx500Readings(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    CInstrument& inst = *g_pInstrument;
    inst.m_bAnswerFlag = 0;
    inst.m_bConnected = 1;
    const bool releaseGroup = inst.IsKdx500Rel300() || inst.IsKdx530Rel300();
    const int p = ctx.nPayloadLength;
    int width = 0; // 0: not decoded
    bool extra = false;
    // The base layout takes 141 + 13 * width characters: 232 for width 7 and 245 for width 8. The
    // extra part adds 28 + width, which gives 267 and 281.
    switch (p) {
    case 232: width = 7; break;
    case 245: width = 8; break;
    case 267: width = 7; extra = true; break;
    case 281: width = 8; extra = true; break;
    default:
        // These lengths are the four above plus 12, the two six-character fields 62 and 63. They
        // are accepted only from the releases that send those fields.
        if (releaseGroup) {
            switch (p) {
            case 244: width = 7; break;
            case 257: width = 8; break;
            case 279: width = 7; extra = true; break;
            case 293: width = 8; extra = true; break;
            default: break;
            }
        }
        break;
    }
    if (width) {
        // The placeholder entries have width 0 and use up no characters, so code 35 follows
        // directly behind code 31 in the answer.
        FieldLayout layout = {{0, 15, 7}, {15, 12, width}, {27, 2, 11}, {31, 1, 7}, {29, 2, 0, R::Placeholder},
            {32, 3, 0, R::Placeholder}, {35, 1, width}, {36, 1, 7}};
        // Must be appended before the extra part, because the layout is read in sequence and the
        // two fields come first in the answer.
        if (releaseGroup)
            Append(layout, {{62, 1, 6, R::Status}, {63, 1, 6}});
        if (extra)
            Append(layout, {{90, 3, 7}, {93, 1, width}, {94, 1, 7}});
        StoreNativeLayout(ctx, 0, layout);
        // Set only when the extra part was decoded; the flag was cleared at the start, so a
        // shorter answer leaves it at 0.
        if (extra)
            inst.m_bAnswerFlag = 1;
    }
    EndOrRelease(frame);
    return AnswerEnd::Common;
}

// Builds one layout from the payload length. Without the optional fields it takes 219 + 13 * w
// characters: 310 for width 7, 323 for width 8. A length that is not named below is cut like 310,
// since there is no check that refuses it.
AnswerEnd HandleHvl7100Readings(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    CInstrument& inst = *g_pInstrument;
    inst.m_bAnswerFlag = 0;
    inst.m_bConnected = 1;
    const int p = ctx.nPayloadLength;
    const int w = (p == 323 || p == 344) ? 8 : 7;
    // 331 and 344 are 310 and 323 plus 21, the three seven-character fields of codes 32 to 34.
    // They sit between codes 31 and 35, so they have to be inserted there and not at the end.
    const bool groupX = p == 331 || p == 344;
    FieldLayout layout = {{0, 15, 7}, {15, 12, w}, {27, 2, 11}, {31, 1, 7}};
    if (groupX)
        layout.push_back({32, 3, 7});
    Append(layout, {{35, 1, w}, {36, 1, 7}, {62, 1, 6, R::Status}, {63, 1, 6}, {29, 2, 11}, {55, 2, 11},
                       {60, 2, 11}});
    StoreNativeLayout(ctx, 0, layout);
    EndReadingsNormally(frame);
    return AnswerEnd::Common;
}

// Takes the four analog inputs, ten characters each, for the KDX 520 family. Any other model just
// ends the operation.
AnswerEnd HandleAnalogInputReadings(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    if (!g_pInstrument->IsKdx520Fam()) {
        frame.EndOperation();
        return AnswerEnd::Common;
    }
    // Without such a module the answer is not stored, but the next poll command is still chosen so
    // that polling goes on.
    if (g_pInstrument->CountIoModulesOfType1() != 0)
        StoreNativeLayout(ctx, 0, CodeRuns({57, 58, 87, 88}, 10));
    frame.ChoosePollCommand();
    return AnswerEnd::Common;
}

// Stores codes 257, 258 and 259 from positions 0, 7 and 14.
AnswerEnd HandleFurtherValues(CMainFrameState& frame, AnswerContext& ctx)
{
    StoreNativeLayout(ctx, 0, {{257, 3, 7}});
    frame.EndOperation();
    return AnswerEnd::Common;
}

// Does two jobs: for the KDX 520 and 526 families it stores a short page of its own, while for the
// small models it is the last read of a chain and decodes the joined text.
AnswerEnd HandleShortPageReadings(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    CInstrument& inst = *g_pInstrument;
    if (inst.IsKdx520Fam() || inst.IsKdx526Fam()) {
        if (frame.m_bModbus) {
            // A single read: the page is cut from this answer itself.
            if (g_strAnswer.GetLength() == 147) {
                const CString rest = g_strAnswer.Mid(ctx.nStx + 1);
                // The index is the field's place in the answer, the value the code it is stored
                // under: field 0 goes to 36, field 7 to 93, field 8 to 81.
                const int codes[] = {36, 35, 80, 90, 91, 92, 94, 93, 81};
                for (int k = 0; k < 9; ++k)
                    StoreReadingText(codes[k], HexFieldText(HexField(rest, k), HexForm::Display), R::Plain);
            }
        } else {
            // On these two models the codes 93 and 94 change places. The characters 21 to 27,
            // right behind codes 90 to 92, go to 93 there and to 94 on the others.
            const bool swapped = inst.m_strModel == "KDX 481" || inst.m_strModel == "RZV 6040";
            FieldLayout layout = {{90, 3, 7, R::TrailingPoint}};
            Append(layout, swapped ? CodeRuns({93, 81, 94}, 7, R::TrailingPoint)
                                   : CodeRuns({94, 81, 93}, 7, R::TrailingPoint));
            StoreNativeLayout(ctx, 0, layout);
        }
        EndReadingsNormally(frame);
        return AnswerEnd::Common;
    }

    // The small models: this read ends their chain and decodes the whole.
    JoinDecodingRead(ctx);
    inst.m_bAnswerFlag = 0;
    inst.m_bConnected = 1;
    // Taken after the join, because the lengths below are those of the whole text: each equals the
    // sum of the layout it selects.
    const int length = ctx.nPayloadLength;
    const bool withB = inst.IsKdx50OrHvl500Rel114WithB();
    const bool kdx40 = inst.IsKdx40() || inst.IsHvl400();
    const bool kdx58x = inst.IsKdx58X();
    const bool kdx50 = inst.IsKdx50() || inst.IsHvl500();
    // The length tells the wiring mode. An unlisted length leaves the mode as it was, and that
    // earlier mode then selects the layout.
    if (kdx40) {
        if (length == 328)
            inst.m_nWiringMode = 6;
        else if (length == 149)
            inst.m_nWiringMode = 7;
    } else if (kdx58x) {
        if (length == 310)
            inst.m_nWiringMode = 0;
    } else if (kdx50) {
        // The B variant sends four more fields of 11 characters: 310 + 44 = 354 and 149 + 44 =
        // 193.
        if (length == (withB ? 354 : 310))
            inst.m_nWiringMode = 0;
        else if (length == (withB ? 193 : 149))
            inst.m_nWiringMode = 7;
    }
    // Codes 83 to 86; empty without B, so appending it then changes nothing.
    const FieldLayout extraEnergies = withB ? FieldLayout {{83, 4, 11}} : FieldLayout {};
    // Without both frame marks in the right order nothing is decoded, yet the chain is still ended
    // below.
    if (ctx.nStx >= 0 && ctx.nEtx > ctx.nStx) {
        const int mode = inst.m_nWiringMode;
        if (kdx40 && mode == 6) {
            // 18 * 7 + 12 * 11 + 10 * 7 = 328, the length that sets mode 6.
            FieldLayout layout = CodeRuns({0, 1, 2, 7, 8, 9, 11, 12, 13, 15, 16, 17, 19, 20, 21, 23, 24, 25}, 7);
            Append(layout, CodeRuns({64, 68, 72, 76, 65, 69, 73, 77, 66, 70, 74, 78}, 11));
            Append(layout, CodeRuns({90, 91, 93, 81, 94, 35, 80, 36, 31, 63}, 7));
            StoreNativeLayout(ctx, 0, layout);
        } else if ((kdx40 || kdx50) && mode == 7) {
            // 8 * 7 + 4 * 11 + 7 * 7 = 149, the length that sets mode 7. The B fields go in the
            // middle, right behind the first four of width 11.
            FieldLayout layout = CodeRuns({0, 7, 11, 15, 19, 23, 31, 63}, 7);
            Append(layout, CodeRuns({64, 68, 72, 76}, 11));
            if (kdx50)
                Append(layout, extraEnergies);
            Append(layout, CodeRuns({82, 93, 81, 94, 35, 80, 36}, 7));
            StoreNativeLayout(ctx, 0, layout);
        } else if ((kdx58x || kdx50) && mode == 0) {
            // 27 * 7 + 2 * 7 + 4 * 11 + 9 * 7 = 310, the length that sets mode 0.
            FieldLayout layout = {{0, 27, 7}};
            Append(layout, CodeRuns({31, 63}, 7));
            Append(layout, CodeRuns({64, 68, 72, 76}, 11));
            if (kdx50)
                Append(layout, extraEnergies);
            Append(layout, CodeRuns({90, 91, 92, 93, 81, 94, 35, 80, 36}, 7));
            StoreNativeLayout(ctx, 0, layout);
        }
    }
    // Goes through the periods 1 to 7 in turn, also when no layout matched.
    for (int seconds = 1; seconds <= 7; ++seconds)
        frame.UpdateActiveDocumentIfPollPeriod(seconds);
    EndOrRelease(frame);
    return AnswerEnd::Common;
}

// Stores a page of twelve values for the models that have it; for other models it only ends the
// operation.
AnswerEnd HandleExtraPage235(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    CInstrument& inst = *g_pInstrument;
    if (inst.IsKdx7300OrKdx7140S() || inst.IsKdx9300() || inst.IsKdx526Fam()) {
        const int t = TextAfterStx(ctx);
        // Twelve fields of seven make 84. Code 237 is a thirteenth at position 84, hence the 91
        // tested next.
        if (t >= 84)
            StoreNativeLayout(ctx, 0, CodeRuns({228, 231, 229, 232, 230, 233, 222, 225, 223, 226, 224, 227}, 7));
        if (t >= 91 && inst.HasReleaseLetterDOnKdx7300Kdx7140SOrKdx9300())
            StoreNativeLayout(ctx, 84, {{237, 1, 7}});
    }
    frame.EndOperation();
    return AnswerEnd::Common;
}

// Stores five values and, if the answer is long enough, the fields behind them. Whatever was
// stored, the next poll command is chosen.
AnswerEnd HandleExtraPage265(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    CInstrument& inst = *g_pInstrument;
    const bool kdx7300 = inst.IsKdx7300OrKdx7140S();
    const bool kdx526 = inst.IsKdx526Fam();
    const bool kdx520 = inst.IsKdx520Fam();
    if (kdx7300 || inst.IsKdx9300() || kdx526 || kdx520) {
        const int t = TextAfterStx(ctx);
        // The width moves the limit for the long form: 35 + 4 * 9 = 71 characters, or 35 + 4 * 11
        // = 79 on the KDX 526 family.
        const int w = kdx526 ? 11 : 9;
        const FieldLayout first = CodeRuns({241, 242, 243, 238, 239}, 7);
        // Only the KDX 520 family has its five leading fields taken from a short answer. If the
        // answer is long as well, the block below stores the same five again with the same text.
        if (kdx520 && t >= 35) {
            StoreNativeLayout(ctx, 0, first);
            frame.BlankReadingSigns();
        }
        if (t > 35 + 4 * w) {
            FieldLayout layout = first;
            layout.push_back({247, 4, w});
            if (kdx7300 && inst.HasKFactor())
                layout.push_back({257, 3, 7});
            StoreNativeLayout(ctx, 0, layout);
            frame.BlankReadingSigns();
        }
    }
    frame.ChoosePollCommand();
    return AnswerEnd::Common;
}

// Picks two single fields out of the page instead of reading it in sequence; which two depends on
// the family.
AnswerEnd HandlePageR64(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    CInstrument& inst = *g_pInstrument;
    const bool kdx520 = inst.IsKdx520Fam();
    if (!kdx520 && !inst.IsKdx526Fam()) {
        frame.EndOperation();
        return AnswerEnd::Common;
    }
    if (kdx520) {
        // With fields of seven characters, positions 21 and 49 are the fourth and the eighth
        // field.
        StoreReadingText(251, NativeField(ctx, 21, 7), R::TrailingPoint);
        StoreReadingText(252, NativeField(ctx, 49, 7), R::TrailingPoint);
    } else {
        StoreReadingText(80, NativeField(ctx, 7, 7), R::TrailingPoint);
        StoreReadingText(36, NativeField(ctx, 14, 7), R::TrailingPoint);
    }
    frame.ChoosePollCommand();
    frame.BlankReadingSigns();
    return AnswerEnd::Common;
}

// Stores a page of ten values, eleven on newer KDX 520 releases, and is also a step of the
// identity chain on the KDX 526 family.
AnswerEnd HandlePageR64_0(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    CInstrument& inst = *g_pInstrument;
    const bool kdx526 = inst.IsKdx526Fam();
    // The KDX 526 test wins if both hold, so exactly one family is treated below.
    const bool kdx520 = !kdx526 && inst.IsKdx520Fam();
    if (!kdx526 && !kdx520) {
        frame.EndOperation();
        return AnswerEnd::Common;
    }
    // Ten fields of seven characters make 70. A shorter answer stores nothing, but the read still
    // ends or hands on.
    if (g_strAnswer.GetLength() >= 70) {
        FieldLayout layout = CodeRuns({35, 80, 36, 95, 96, 97, 240, 244, 245, 246}, 7, R::TrailingPoint);
        if (kdx520 && IsReleaseAtLeast(2.10f, inst.m_strRelease))
            layout.push_back({251, 1, 7, R::TrailingPoint});
        StoreNativeLayout(ctx, 0, layout);
        frame.BlankReadingSigns();
    }
    // The chain goes on with CMD_R78, so the operation must stay open and the clock is not polled.
    if (kdx526 && g_bIdentityReadChain) {
        g_nNextCommand = CMD_R78;
        return AnswerEnd::Common;
    }
    frame.EndOperation();
    frame.PollClockForProgrammingDialog();
    return AnswerEnd::Common;
}

// Sends certain writes a second time. The first answer sets the command again and marks it as
// repeated; the second answer finds the mark, clears it and sets nothing, so the write goes out
// twice and no more.
AnswerEnd HandleRepeatedWrite(CMainFrameState& frame, AnswerContext&)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    CInstrument& inst = *g_pInstrument;
    const int command = g_nCurrentCommand;
    // CMD_WC5 is repeated on the KDX 9300 only, the other writes on the KDX 7300 and 7140S as
    // well.
    const bool model = command == CMD_WC5 ? inst.IsKdx9300() : (inst.IsKdx9300() || inst.IsKdx7300OrKdx7140S());
    // These releases take the write only the second time: it goes out once
    // more, and the answer to that repeat ends it.
    static bool s_abRepeated[4] = {};
    // Each write has its own mark, kept between calls. The index requires that the commands sent
    // here lie between CMD_WC5 and CMD_WC5 + 3; another one would reach outside the array.
    bool& repeated = s_abRepeated[command - CMD_WC5];
    if (model && IsReleaseAtLeast(2.00f, inst.m_strRelease) && !repeated) {
        frame.m_nCurrentOperation = command;
        repeated = true;
    } else {
        // Also clears the mark when the model or release does not need the repeat, so that the
        // next write starts afresh.
        repeated = false;
    }
    return AnswerEnd::Common;
}
