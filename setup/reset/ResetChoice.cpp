/*
 * Works out which resets the connected model supports and turns the ticked ones into an ordered
 * list of write commands. GetResetBindings answers for the dialog's boxes, while BuildResetSteps
 * asks the instrument again for many of the same features before it adds a step. Resets that need
 * a code fetch it while the list is built, and one missing code empties the whole list.
 */
#include "setup/reset/ResetChoice.h"

#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "platform/LangStrings.h"
#include "instrument/Release.h"
#include "link/modbus/ModbusTables.h"

namespace {

// Index 5 is the sixth character of the release text. Y or D there gives an RZV 430 the two demand
// resets, which then go out with codes and not as the fixed WCF commands.
bool IsDmdRzv430(CInstrument& inst)
{
    const char letter = inst.m_strRelease.GetAt(5);
    return inst.IsRzv430() && (letter == 'Y' || letter == 'D');
}

bool IsKdx52x(CInstrument& inst) { return inst.IsKdx520Fam() || inst.IsKdx526Fam(); }

} // namespace

ResetBindings GetResetBindings(CInstrument& inst)
{
    ResetBindings b {};
    b.initEn = !inst.IsSerialIZ();
    b.resetMin = inst.HasMinMax();
    b.resetTBands = inst.HasTimeBands();
    b.resetHour = inst.HasValue98OnLetterFam();
    b.resetInput = inst.CountIoModulesOfType1() > 0;
    b.deleteAll = inst.HasMemoryLetterFOrRD();
    b.en50160 = inst.HasMemoryLetterFOrRD();
    b.dmd = inst.IsKdx7300OrKdx7140S() || inst.IsKdx9300() || IsDmdRzv430(inst);
    b.pavSavIav = IsKdx52x(inst);
    b.areas = inst.IsKdx526Fam() && IsReleaseAtLeast(2.0f, inst.m_strRelease);
    return b;
}

std::vector<ResetStep> BuildResetSteps(CInstrument& inst, const ResetTicks& t, const CString* descr, CString* missing)
{
    std::vector<ResetStep> steps;
    bool refused = false;
    // descr is indexed by command number, so it must reach every command used here; when it is
    // null the captions stay empty.
    auto fixed = [&](int command, const char* text) { steps.push_back({command, text, descr ? descr[command] : ""}); };
    // The first missing code names the refusal. Later resets are still worked through, but their
    // steps are dropped at the end.
    auto coded = [&](int command, ResetCodeKind kind, UINT caption) {
        const CString code = GetResetCode(kind);
        if (code.IsEmpty()) {
            // Never a bare "W9F=": the whole job is refused.
            if (!refused && missing)
                *missing = LoadLangString(caption);
            refused = true;
            return;
        }
        steps.push_back({command, "W9F=" + code, LoadLangString(caption)});
    };

    // 1: minimum/maximum values.
    if (inst.HasMinMax() && t.nResetMin) {
        // The tests run in order and the first match decides. The first two branches send the same
        // text under different command numbers, so each looks up its own description.
        if (inst.IsKdx500Fam())
            fixed(CMD_WCE_00, "WCE=00");
        else if (inst.IsKdx520Fam() || inst.IsKdx526Fam() || inst.IsSerialIXOrIAOrKdx472() || inst.IsRzv430() ||
                 inst.IsRzv6030() || inst.IsKdx507() || inst.IsKdx505() || inst.IsSerialIZ())
            fixed(CMD_WCE_00_192, "WCE=00");
        else
            fixed(CMD_WCF_00, "WCF=00");
    }
    // 2-3
    if (IsKdx52x(inst) && t.nResetPavSav)
        fixed(CMD_WCE_01, "WCE=01");
    if (IsKdx52x(inst) && t.nResetIav)
        fixed(CMD_WCE_02, "WCE=02");
    // 4-5
    const bool dmdModel = inst.IsKdx7300OrKdx7140S() || inst.IsKdx9300();
    if (dmdModel && t.nResetDmd == 1)
        fixed(CMD_WCF_10, "WCF=10");
    if (dmdModel && t.nResetDmdPeak == 1)
        fixed(CMD_WCF_11, "WCF=11");
    // 6: the full reset stands for the rest of the "W9F=" resets.
    const bool full = t.nInitEn && t.nResetInput &&
                      (t.nResetTBands || inst.IsKdx520Fam() ||
                       (inst.IsKdx526Fam() && !IsReleaseAtLeast(2.0f, inst.m_strRelease)));
    // On a KDX 520 family model the Init En and Input ticks are enough: one full reset step
    // replaces two coded ones. A KDX 526 from release 2.00 needs the time bands tick as well.
    if (full) {
        coded(CMD_W9F, RESET_CODE_FULL, 60110);
    } else {
        if (t.nInitEn)
            coded(CMD_W9F, RESET_CODE_INIT_EN, 60111);
        if (inst.HasValue98OnLetterFam() && t.nResetHour)
            coded(CMD_WA0, RESET_CODE_RESET_HOUR, 60062);
        if (inst.HasTimeBands() && t.nResetTBands)
            coded(CMD_WA1, RESET_CODE_TIME_BANDS, 60112);
        if (inst.CountIoModulesOfType1() > 0 && t.nResetInput)
            coded(CMD_WA3, IsKdx52x(inst) ? RESET_CODE_INPUT_KDX52X : RESET_CODE_INPUT, 60113);
        if (IsDmdRzv430(inst) && t.nResetDmd == 1)
            coded(CMD_WB0, RESET_CODE_DMD, 330);
        if (IsDmdRzv430(inst) && t.nResetDmdPeak == 1)
            coded(CMD_WB1, RESET_CODE_DMD_PEAK, 334);
    }
    // 7
    if (inst.HasMemoryLetterFOrRD() && t.nDeleteAll)
        fixed(CMD_W8F_00, "W8F=00");
    // 8
    if (t.nResetEn50160) {
        // This tick is not checked against the model, so the caller must pass 0 where the reset
        // does not apply. MMAVG is asked first and decides the caption if both options are
        // present.
        UINT caption = 0;
        if (inst.HasMmavgOption())
            caption = 316;
        else if (inst.HasVdropOption())
            caption = 61511;
        steps.push_back({CMD_W96, "W96=00", caption ? LoadLangString(caption) : (descr ? descr[CMD_W96] : "")});
    }
    // 9-12: memory areas of the KDX 526 family.
    if (inst.IsKdx526Fam() && IsReleaseAtLeast(2.0f, inst.m_strRelease)) {
        if (t.nArea[0])
            steps.push_back({CMD_W96_0, "W96=0", LoadLangString(316)});
        if (t.nArea[1])
            steps.push_back({CMD_W96_1, "W96=1", LoadLangString(60646)});
        if (t.nArea[2])
            steps.push_back({CMD_W96_4, "W96=4", LoadLangString(60646)});
        if (t.nArea[3])
            steps.push_back({CMD_W96_3, "W96=3", LoadLangString(60646)});
    }
    // Steps already collected go too, so a job with a missing code is not sent in part.
    if (refused)
        steps.clear();
    return steps;
}
