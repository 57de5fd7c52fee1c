// Which instrument answers: the identification read 55 (also the probe of
// the connection search and the keep-alive between queued steps) and the
// release read 27, which ends the identity read chain.
#include "state/MainFrameState.h"
#include "engine/Dispatch.h"
#include "state/EngineCommand.h"
#include "instrument/Identity.h"
#include "state/Instrument.h"
#include "instrument/Release.h"
#include "link/CaptureLog.h"
#include "link/LinkGlobals.h"
#include "platform/Profile.h"
#include "platform/HexDigit.h"

namespace {

void ReleaseNextQueuedStep()
{
    g_bAwaitingQueuedAnswer = FALSE;
    g_bSendNextQueued = TRUE;
}

void NoteRefusedCode(const CString& what)
{
    AppendCaptureLog(" Identification code refused (only nine letters and digits are taken): " + what + "\n");
}

void IdentifyOverModbus(CMainFrameState& frame, const IdentificationReading& reading, const CString& registers)
{
    // Shorter: a waiting queued step keeps waiting for the next read.
    if (reading.verdict != ReadVerdict::Taken) {
        if (!reading.code.IsEmpty())
            NoteRefusedCode(registers);
        return;
    }
    CInstrument& inst = *g_pInstrument;
    inst.m_strSerialNumber = reading.code;
    inst.m_strModel = ModelNameFromIdCode(reading.code);
    frame.StoreConnectedSerial(reading.code);
    if (g_bAwaitingQueuedAnswer && !g_bSearchLinkParams) {
        ReleaseNextQueuedStep();
    } else {
        frame.StopSearch();
        frame.EndOperation();
    }
}

void IdentifyNative(CMainFrameState& frame, const IdentificationReading& reading)
{
    switch (reading.role) {
    case IdentificationRole::KeepAlive:
        ReleaseNextQueuedStep();
        return;
    case IdentificationRole::Unasked:
        return;
    case IdentificationRole::Probe:
        break;
    }
    if (reading.verdict != ReadVerdict::Taken) {
        if (!reading.code.IsEmpty())
            NoteRefusedCode(reading.code);
        return; // the search goes on
    }
    if (IsSupportedIdCode(reading.code)) {
        frame.StopSearch();
        frame.SelectInstrument(reading.code, nullptr);
    } else {
        // An instrument this program does not know: the link waits for the user.
        g_pInstrument->m_bConnected = 0;
        frame.m_bLinkPaused = TRUE;
        frame.UpdateActiveDocumentViews();
    }
}

void SetFullScaleDefaults(CInstrument& inst)
{
    inst.m_fKta = inst.m_fKti = inst.m_fKtv = 1.0f;
    inst.m_fFsa = inst.m_fFsa3 = 1.0f;
    inst.m_fFsn = 3.0f;
    inst.m_fFsv = 433.0f;
    inst.m_fFsv3 = 750.0f;
    inst.m_fFsw = inst.m_fFsv * inst.m_fFsa;
    inst.m_fFsw3 = inst.m_fFsv3 * inst.m_fFsa;
    inst.m_fMsa = inst.m_fMsa3 = 1.0f;
    inst.m_fMsn = 3.0f;
    inst.m_fMsv = 433.0f;
    inst.m_fMsv3 = 750.0f;
    inst.m_fMsw = inst.m_fFsv * inst.m_fFsa;
    inst.m_fMsw3 = inst.m_fFsv3 * inst.m_fFsa;
    inst.m_fFsFrequency = 100.0f;
    inst.m_fFsPowerFactor = 1.0f;
    inst.m_fFsla = 1.0f;
}

// The options a Modbus release tells about the IX/IA group, KDX 507 and KDX 505.
void TakeModbusReleaseOptions(CInstrument& inst, const CString& release)
{
    // In this order: the last two tests rename the model when they hold.
    const BOOL serialGroup = inst.IsSerialIXOrIAOrKdx472();
    const BOOL kdx507 = inst.IsKdx507();
    const BOOL kdx505 = inst.IsKdx505();
    if ((serialGroup || kdx507 || kdx505) && inst.m_strModel != "KDX 472") {
        if (IsReleaseAtLeast(2.00f, release) || kdx507 || kdx505)
            inst.m_bOutputPT = 1;
    }
    if (serialGroup && (release.Find("1.05") >= 0 || release.Find("1.07") >= 0) && inst.m_strModel != "KDX 472")
        inst.m_bOptionC432 = 1;
}

} // namespace

BOOL IsNineLettersAndDigits(const CString& code)
{
    if (code.GetLength() != 9)
        return FALSE;
    for (int i = 0; i < 9; ++i) {
        const char c = code[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return FALSE;
    }
    return TRUE;
}

AnswerEnd RefuseAnswerOutOfStep(const char* what, const CString& text)
{
    AppendCaptureLog(CString(" Answer refused: it cannot be ") + what + ": " + text.Left(80) + "\n");
    g_bAnswerOutOfStep = TRUE;
    g_strAnswer.Empty();
    return AnswerEnd::Early;
}

CString DecodeHexPairsText(const CString& hex)
{
    CString text;
    for (int i = 0; i + 1 < hex.GetLength(); i += 2) {
        const int high = HexDigitValue(hex[i]);
        const int low = HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0)
            continue;
        const int value = high * 16 + low;
        if (value != 0)
            text += static_cast<char>(value);
    }
    return text;
}

IdentificationReading ReadIdentification(const ReadInput& in)
{
    if (in.modbus) {
        CString decoded = DecodeHexPairsText(in.payload);
        decoded.TrimLeft();
        // Shorter: ignored; a waiting queued step waits for the next read.
        if (decoded.GetLength() < 9)
            return {ReadVerdict::Ignored, IdentificationRole::Unasked, CString()};
        const CString code = decoded.Left(9);
        return {IsNineLettersAndDigits(code) ? ReadVerdict::Taken : ReadVerdict::Ignored, IdentificationRole::Unasked,
            code};
    }
    // The keep-alive after a queued step: its content does not matter, but
    // a write's "E000" is the step's own answer come late (a step whose
    // answer is not awaited, a port that reopened), not the instrument's
    // answer to this read: taken, it would release the next step while this
    // read's answer is still on its way, to land on that step.
    if (g_bAwaitingQueuedAnswer && !g_bSearchLinkParams) {
        if (in.payload == "E000")
            return {ReadVerdict::NotTheRead, IdentificationRole::KeepAlive, CString()};
        return {ReadVerdict::Taken, IdentificationRole::KeepAlive, CString()};
    }
    if (!g_bSearchLinkParams)
        return {ReadVerdict::Ignored, IdentificationRole::Unasked, CString()};
    CString code = in.payload;
    code.MakeUpper();
    // A probe answer of another length: the search goes on.
    if (code.GetLength() != 9)
        return {ReadVerdict::Ignored, IdentificationRole::Probe, CString()};
    // The code names files and settings keys: nine letters and digits only.
    return {IsNineLettersAndDigits(code) ? ReadVerdict::Taken : ReadVerdict::Ignored, IdentificationRole::Probe,
        code};
}

ReleaseReading ReadRelease(const ReadInput& in)
{
    // "E001": the instrument has no release to report (on either link).
    if (in.payload == "E001")
        return {ReadVerdict::Code, CString()};
    if (const auto code = JudgeReadCode(in))
        return {*code, CString()};
    if (!in.modbus)
        return {ReadVerdict::Taken, in.payload};
    CString release = DecodeHexPairsText(in.payload);
    release.Trim();
    return {ReadVerdict::Taken, release};
}

AnswerEnd HandleIdentification(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    const IdentificationReading reading = ReadIdentification(ReadInputOf(frame, ctx));
    if (frame.m_bModbus)
        IdentifyOverModbus(frame, reading, ctx.Payload());
    else
        IdentifyNative(frame, reading);
    return AnswerEnd::Common;
}

AnswerEnd HandleRelease(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    CInstrument& inst = *g_pInstrument;
    const CString release = ReadRelease(ReadInputOf(frame, ctx)).release;

    if (frame.m_pConnectWaitDlg)
        frame.CloseConnectWaitDlg();
    SetFullScaleDefaults(inst);
    inst.m_astrStatusField[0] = "---------";
    if (frame.m_bModbus) {
        StoreInstrumentIdentity();
        inst.m_strRelease = release;
        TakeModbusReleaseOptions(inst, release);
    }
    // On a native link the identity refresh below reads the release from here.
    WriteProfileString(frame.m_strComSection, "Release Number", release);
    g_bIdentityReadChain = FALSE;

    if (inst.IsKdx58X() || inst.IsKdx50() || inst.IsHvl500() || inst.IsKdx40() || inst.IsHvl400())
        frame.CompleteIdentificationAndPoll();
    else
        frame.CompleteIdentificationAndStop();
    if ((inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300()) && inst.HasReleaseSuffixMFWH())
        inst.m_fFsFrequency = 500.0f;
    frame.EndOperation();
    return AnswerEnd::Common;
}
