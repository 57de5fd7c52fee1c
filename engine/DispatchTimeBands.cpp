// Tariff time bands: the Modbus module and time-band setups (228, 230), the
// period chain of the KDX 526 family (244-255), its holidays (260) and the
// schedule records (299).
#include "engine/Dispatch.h"
#include "instrument/ChannelTemplates.h"
#include "instrument/ValueFormat.h"
#include "instrument/ValueParse.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"
#include "link/modbus/ModbusSetupAnswers.h"
#include "platform/Profile.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "state/ReportedValues.h"
#include "platform/HexDigit.h"

namespace {

constexpr int kPeriodCount = 10;
constexpr int kLabelIndex = 26; // the block label in "MODBUS_TB_SETUP_REQUEST=TBn"
const char* const kTimeBandRequest = "MODBUS_TB_SETUP_REQUEST=";

CString PeriodSection(int n) { return FormatC("Period %d", n); }

} // namespace

AnswerEnd HandleModbusModuleSetup(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument || !frame.m_pAlarmWnd) {
        frame.EndOperation();
        return AnswerEnd::Common;
    }
    CInstrument& inst = *g_pInstrument;
    frame.CloseAlarmWnd();
    const int n = GetProfileInt("INOUT", "Ord", 0);
    const IoChannel* module = inst.m_ioModules.GetAt(n);
    // An "Ord" that names no module decodes nothing and opens nothing.
    if (module) {
        inst.m_strSetupString = ModbusInOutSetupToNative(n, ctx.Payload());
        frame.DecodeSetupString();
        BOOL bandLayout = FALSE;
        // A set-point channel has no dialog of its own after a read.
        const int templateId =
            module->nKind == IO_KIND_SETPOINT ? 0 : ChooseChannelTemplate(inst, *module, &bandLayout);
        if (templateId)
            frame.OpenChannelDialog(templateId, bandLayout);
    }
    frame.EndOperation();
    return AnswerEnd::Common;
}

AnswerEnd HandleModbusTimeBands(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument || !g_pInstrument->IsKdx7300OrKdx7140S()) {
        frame.EndOperation();
        return AnswerEnd::Common;
    }
    CString& text = frame.m_astrCommandText[CMD_MODBUS_TB_SETUP_REQUEST];
    const char label = text[kLabelIndex];
    const CString period = ModbusTimeBandToNative(ctx.Payload());
    // Block 1 starts afresh: a read stopped half-way leaves nothing behind.
    if (label == '1' || g_strJoinedAnswer.Find("WD1=") < 0) {
        g_strJoinedAnswer = "WD1=1" + period;
        text.SetAt(kLabelIndex, '2');
        frame.m_nCurrentOperation = CMD_MODBUS_TB_SETUP_REQUEST;
    } else {
        g_strJoinedAnswer += CString(",") + label + period;
        if (label != 'A') {
            if (label >= '2' && label <= '8')
                text.SetAt(kLabelIndex, static_cast<char>(label + 1));
            else if (label == '9')
                text.SetAt(kLabelIndex, 'A');
            frame.m_nCurrentOperation = CMD_MODBUS_TB_SETUP_REQUEST;
        } else {
            if (frame.m_pAlarmWnd)
                frame.CloseAlarmWnd();
            g_pInstrument->m_strSetupString = g_strJoinedAnswer;
            g_strJoinedAnswer.Empty();
            text = kTimeBandRequest;
            frame.DecodeSetupString();
            frame.ShowTimeBandsDialog();
        }
    }
    frame.EndOperation();
    return AnswerEnd::Common;
}

ReadVerdict ReadTimeBandPeriod(const ReadInput& in)
{
    if (const auto code = JudgeReadCode(in))
        return *code;
    // Eight switching points of five characters; a shorter payload would make
    // its ETX the last band: nothing of it is stored, the chain goes on.
    return in.payload.GetLength() >= 40 ? ReadVerdict::Taken : ReadVerdict::Ignored;
}

ReadVerdict ReadTimeBandMatrixSecond(const ReadInput& in)
{
    if (const auto code = JudgeReadCode(in))
        return *code;
    // The two halves make the matrix of 84 characters; a shorter one
    // changes nothing and the chain goes on.
    return g_strJoinedAnswer.GetLength() + in.payload.GetLength() >= 84 ? ReadVerdict::Taken : ReadVerdict::Ignored;
}

ReadVerdict ReadScheduleRecord(const ReadInput& in)
{
    if (const auto code = JudgeReadCode(in))
        return *code;
    // A record that begins with "0000" ends the schedule; the answer to
    // "RD9" is the first record whatever it holds.
    if (in.payload.Left(4) == "0000" && in.frame && in.frame->m_nTimeBandRecord > 0)
        return ReadVerdict::Ends;
    return ReadVerdict::Taken;
}

AnswerEnd HandleTimeBandPeriod(CMainFrameState& frame, AnswerContext& ctx)
{
    const int n = g_nCurrentCommand - CMD_RD1_1 + 1;
    const ReadVerdict verdict = ReadTimeBandPeriod(ReadInputOf(frame, ctx));
    g_strJoinedAnswer = g_strAnswer.Mid(ctx.nStx + 1, ctx.nEtx);
    if (verdict == ReadVerdict::Taken) {
        NoteInstrumentRead();
        // The keys of one answer replace the settings file once.
        CInstrumentBatch batch;
        const CString section = PeriodSection(n);
        for (int i = 0; i < 8; ++i) {
            batch.WriteString(section, FormatC("Hour %d", i + 1), g_strJoinedAnswer.Mid(5 * i, 2));
            batch.WriteString(section, FormatC("Minute %d", i + 1), g_strJoinedAnswer.Mid(5 * i + 2, 2));
            batch.WriteInt(section, FormatC("Fascia %d", i + 1), TextToInt(g_strJoinedAnswer.Mid(5 * i + 4, 1)));
        }
    }
    g_nNextCommand = g_nCurrentCommand + 1;
    return AnswerEnd::Common;
}

AnswerEnd HandleTimeBandMatrixFirst(CMainFrameState&, AnswerContext& ctx)
{
    g_strJoinedAnswer = ctx.Payload();
    g_nNextCommand = CMD_RD1_C;
    return AnswerEnd::Common;
}

AnswerEnd HandleTimeBandMatrixSecond(CMainFrameState& frame, AnswerContext& ctx)
{
    const ReadVerdict verdict = ReadTimeBandMatrixSecond(ReadInputOf(frame, ctx));
    g_strJoinedAnswer += ctx.Payload();
    const CString& matrix = g_strJoinedAnswer;
    if (verdict == ReadVerdict::Taken) {
        NoteInstrumentRead();
        // Hundreds of keys: one replacement of the settings file.
        CInstrumentBatch batch;
        batch.WriteString("Month_Day", "Setup Month_Day", matrix);
        for (int n = 1; n <= kPeriodCount; ++n) {
            const CString section = PeriodSection(n);
            for (int d = 1; d <= 8; ++d)
                batch.WriteInt(section, FormatC("Day%d", d), 0);
            for (int m = 1; m <= 12; ++m)
                batch.WriteInt(section, FormatC("Month%d", m), 0);
        }
        for (int k = 0; k < 7; ++k) {
            for (int j = 0; j < 12; ++j) {
                const int period = HexDigitValue(matrix[12 * k + j]);
                // Only periods 1 to 10 exist.
                if (period < 1 || period > kPeriodCount)
                    continue;
                const CString section = PeriodSection(period);
                batch.WriteInt(section, FormatC("Day%d", k + 1), 1);
                batch.WriteInt(section, FormatC("Month%d", j + 1), 1);
            }
        }
    }
    g_nNextCommand = CMD_RD9;
    return AnswerEnd::Common;
}

AnswerEnd HandleHolidays(CMainFrameState& frame, AnswerContext& ctx)
{
    if (frame.m_pAlarmWnd)
        frame.CloseAlarmWnd();
    g_strJoinedAnswer = "," + g_strAnswer.Mid(ctx.nStx + 1, ctx.nEtx);
    auto field = [](int index) {
        int start = 0;
        for (int i = 0; i < index && start >= 0; ++i) {
            start = g_strJoinedAnswer.Find(',', start);
            if (start >= 0)
                ++start;
        }
        if (start < 0)
            return CString();
        const int end = g_strJoinedAnswer.Find(',', start);
        return end < 0 ? g_strJoinedAnswer.Mid(start) : g_strJoinedAnswer.Mid(start, end - start);
    };
    {
        NoteInstrumentRead();
        // One replacement of the settings file, before the dialog reads it.
        CInstrumentBatch batch;
        batch.WriteInt("Holiday", "Enable", TextToInt(field(1)));
        batch.WriteInt("Holiday", "Period", TextToInt(HexToDecimalText(field(2), 0)));
        const CString days = field(3);
        if (days.GetLength() >= 80) {
            for (int i = 0; i < 20; ++i) {
                batch.WriteInt("Holiday", FormatC("Day_%d", i + 1), TextToInt(days.Mid(4 * i, 2)));
                int month = TextToInt(days.Mid(4 * i + 2, 2)) - 1;
                if (month < 0)
                    month = 12;
                batch.WriteInt("Holiday", FormatC("Month_%d", i + 1), month);
            }
        }
    }
    frame.ShowTimeBandsDialog();
    frame.EndOperation();
    return AnswerEnd::Common;
}

AnswerEnd HandleScheduleRecord(CMainFrameState& frame, AnswerContext& ctx)
{
    const CString record = ctx.Payload();
    g_strJoinedAnswer = record;
    const int count = static_cast<int>(frame.m_astrTimeBandAnswer.size());
    auto finish = [&frame](bool openDialog) {
        frame.m_nTimeBandRecord = 0;
        g_nNextCommand = CMD_R3D;
        frame.m_nScheduleFlag = 0;
        if (frame.m_pAlarmWnd)
            frame.CloseAlarmWnd();
        if (openDialog)
            frame.OpenScheduleDialog();
    };
    if (ReadScheduleRecord(ReadInputOf(frame, ctx)) == ReadVerdict::Ends) {
        finish(true);
        return AnswerEnd::Common;
    }
    if (frame.m_nTimeBandRecord >= 0 && frame.m_nTimeBandRecord < count) {
        frame.m_astrScheduleA.push_back(record);
        frame.m_astrCommandText[CMD_RD9_299] = frame.m_astrTimeBandAnswer[static_cast<size_t>(frame.m_nTimeBandRecord)];
        ++frame.m_nTimeBandRecord;
        g_nNextCommand = CMD_RD9_299;
        return AnswerEnd::Common;
    }
    // The last record text was answered without an end mark: that answer is
    // a record too, and the list is complete.
    const bool last = count > 0 && frame.m_nTimeBandRecord == count;
    if (last)
        frame.m_astrScheduleA.push_back(record);
    finish(last);
    return AnswerEnd::Common;
}
