// Live readings: which family branch takes a readings answer, and how a
// branch ends (the release read while the identity chain runs, otherwise
// back to polling).
#include "app/MainFrameState.h"
#include "engine/Dispatch.h"
#include "engine/EngineCommand.h"
#include "instrument/Instrument.h"
#include "link/LinkGlobals.h"

namespace {

enum class ReadingsFamily { None, Kdx9200Group, Kdx8400, Letter, SerialIZ, Kdx52x };

ReadingsFamily ChooseFamily(CInstrument& inst)
{
    if (inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300() || inst.IsKdx7110() || inst.IsKdx7300OrKdx7140S())
        return ReadingsFamily::Kdx9200Group;
    if (!inst.m_bConnected)
        return ReadingsFamily::None;
    // In this order: IsKdx507 and IsKdx505 rename the model when they hold.
    if (inst.IsKdx8400())
        return ReadingsFamily::Kdx8400;
    if (inst.IsKdx507() || inst.IsKdx505() || inst.IsSerialIXOrIAOrKdx472() || inst.IsRzv430() || inst.IsRzv6030())
        return ReadingsFamily::Letter;
    if (inst.IsSerialIZ())
        return ReadingsFamily::SerialIZ;
    if (inst.IsKdx520Fam() || inst.IsKdx526Fam())
        return ReadingsFamily::Kdx52x;
    return ReadingsFamily::None;
}

// The normal end of a readings branch.
void EndReadings(CMainFrameState& frame)
{
    frame.BlankReadingSigns();
    if (g_bIdentityReadChain) {
        g_nNextCommand = CMD_R78;
        return;
    }
    frame.EndOperation();
    frame.PollClockForProgrammingDialog();
}

} // namespace

AnswerEnd HandleLiveReadings(CMainFrameState& frame, AnswerContext&)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    CInstrument& inst = *g_pInstrument;
    // An answer no branch takes stores nothing and leaves the next command.
    if (ChooseFamily(inst) == ReadingsFamily::None)
        return AnswerEnd::Common;
    inst.m_bAnswerFlag = 0;
    inst.m_bConnected = 1;
    EndReadings(frame);
    return AnswerEnd::Common;
}

AnswerEnd HandleOldFamilyReadings(CMainFrameState& frame, AnswerContext&)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    g_pInstrument->m_bAnswerFlag = 0;
    g_pInstrument->m_bConnected = 1;
    EndReadings(frame);
    return AnswerEnd::Common;
}
