// Single settings read back from the instrument: its date and time for the
// programming dialog, the direction and number of its energy counters, and
// its phase map.
#include "engine/Dispatch.h"
#include "instrument/ValueFormat.h"
#include "instrument/ValueParse.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"
#include "platform/Profile.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"

namespace {

// One register of four hexadecimal digits becomes at least two decimal ones: "0007" gives "07" and
// "000C" gives "12".
CString TwoDecimalDigits(const CString& hex)
{
    CString text = HexToDecimalText(hex, 0);
    PadLeftWithZeros(text, 2);
    return text;
}

// Turns a number of counters into the index kept in the profile: 6 gives 1, 8 gives 2, and any
// other number falls back to 0.
int CounterCountIndex(int count)
{
    switch (count) {
    case 6: return 1;
    case 8: return 2;
    default: return 0;
    }
}

} // namespace

AnswerEnd HandleClockRead(CMainFrameState& frame, AnswerContext& ctx)
{
    // The same handler serves both reads; the command number alone tells a date from a time.
    const bool date = g_nCurrentCommand == CMD_R70_88;
    if (frame.m_bModbus) {
        // Three registers, one per field.
        g_strJoinedAnswer = g_strAnswer.Mid(ctx.nStx + 1);
        // The payload must be taken before g_strAnswer is overwritten, since it is cut out of that
        // text.
        const CString payload = ctx.Payload();
        const char sep = date ? '/' : ':';
        // Rebuilds the answer as text between STX and ETX, so the code below reads both links
        // alike: "000C00050018" becomes "12/05/24" for a date.
        g_strAnswer = CString(STX) + TwoDecimalDigits(payload.Mid(0, 4)) + sep + TwoDecimalDigits(payload.Mid(4, 4)) +
                      sep + TwoDecimalDigits(payload.Mid(8, 4)) + CString(ETX);
        // Twelve digits have become eight characters, so the old ETX position no longer holds.
        ctx.nEtx = g_strAnswer.Find(ETX, ctx.nStx + 1);
    }
    if (g_pInstrument && g_pInstrument->m_bConnected && frame.m_pProgrInstrDlg) {
        const CString fields = ctx.Field(0, 8);
        if (date)
            frame.SetProgrammingDate(fields);
        else
            frame.SetProgrammingTime(fields);
    }
    // The operation ends even when no dialog is open to take the value.
    frame.EndOperation();
    return AnswerEnd::Common;
}

AnswerEnd HandleCounterRead(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    CInstrument& inst = *g_pInstrument;
    const int number = TextToInt(ctx.Field(0, 2));
    if (g_nCurrentCommand == CMD_RAB) {
        inst.m_nCounterDirection = number;
        // Called after the new number is in the record, in both branches, so that the tables can
        // follow it.
        inst.SelectCaptionTables();
        // The profile holds the opposite sense: an answer of 1 is stored as 0, any other number as
        // 1.
        WriteProfileInt("PROGR INSTR", "Monodirectional", number == 1 ? 0 : 1);
        NoteInstrumentRead();
        NoteInstrumentKey("PROGR INSTR", "Monodirectional");
        NoteInstrumentRegister(0xAB);
    } else {
        inst.m_nCounterCount = number;
        inst.SelectCaptionTables();
        WriteProfileInt("PROGR INSTR", "Nr. counters", CounterCountIndex(number));
        NoteInstrumentRead();
        NoteInstrumentKey("PROGR INSTR", "Nr. counters");
        NoteInstrumentRegister(0xAC);
    }
    frame.EndOperation();
    return AnswerEnd::Common;
}

AnswerEnd HandlePhaseMap(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    CInstrument& inst = *g_pInstrument;
    // The map fills positions 0-11 and the mode is the single digit at 13; position 12 is not
    // read.
    inst.m_nPhaseMapMode = TextToInt(ctx.Field(13, 1));
    inst.m_strPhaseMap = ctx.Field(0, 12);
    // The active view is rescaled only when the poll period is exactly 1000 ms.
    if (frame.m_nPollPeriodMs == 1000)
        frame.RecalcActiveViewScale();
    if (frame.m_pProgrInstrDlg)
        frame.EnableProgrammingModeControls();
    frame.EndOperation();
    return AnswerEnd::Common;
}
