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

void IdentifyOverModbus(CMainFrameState& frame, const AnswerContext& ctx)
{
    const CString registers = ctx.Payload();
    CString decoded = DecodeHexPairsText(registers);
    decoded.TrimLeft();
    // Shorter: a waiting queued step keeps waiting for the next read.
    if (decoded.GetLength() < 9)
        return;
    const CString code = decoded.Left(9);
    if (!IsNineLettersAndDigits(code)) {
        NoteRefusedCode(registers);
        return;
    }
    CInstrument& inst = *g_pInstrument;
    inst.m_strSerialNumber = code;
    inst.m_strModel = ModelNameFromIdCode(code);
    frame.StoreConnectedSerial(code);
    if (g_bAwaitingQueuedAnswer && !g_bSearchLinkParams) {
        ReleaseNextQueuedStep();
    } else {
        frame.StopSearch();
        frame.EndOperation();
    }
}

void IdentifyNative(CMainFrameState& frame, const AnswerContext& ctx)
{
    if (g_bAwaitingQueuedAnswer && !g_bSearchLinkParams) {
        // The keep-alive after a queued step: its content does not matter.
        ReleaseNextQueuedStep();
        return;
    }
    if (!g_bSearchLinkParams)
        return;
    CString code = g_strAnswer.Mid(ctx.nStx + 1, ctx.nEtx - 1);
    code.MakeUpper();
    if (code.GetLength() != 9)
        return; // the search goes on
    if (!IsNineLettersAndDigits(code)) {
        NoteRefusedCode(code);
        return;
    }
    if (IsSupportedIdCode(code)) {
        frame.StopSearch();
        frame.SelectInstrument(code, nullptr);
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

namespace {
bool IsPrintable(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x20 && u < 0x7F) || u >= 0xA0;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
} // namespace

BOOL CanBeReleaseText(const CString& text)
{
    const int n = text.GetLength();
    if (n == 0)
        return TRUE;
    int point = IsDigit(text[0]) ? (n > 1 && IsDigit(text[1]) ? 2 : 1) : -1;
    if (point < 0 || point + 3 > n || text[point] != '.' || !IsDigit(text[point + 1]) || !IsDigit(text[point + 2]))
        return FALSE;
    if (n > point + 3 + 28)
        return FALSE;
    for (int i = point + 3; i < n; ++i)
        if (!IsPrintable(text[i]))
            return FALSE;
    return TRUE;
}

BOOL CanBeTypeText(const CString& text)
{
    const int n = text.GetLength();
    if (n < 1 || n > 32)
        return FALSE;
    for (int i = 0; i < n; ++i)
        if (!IsPrintable(text[i]))
            return FALSE;
    // A type text names the model: a letter that is not a value's unit
    // ("0.12k"), or one code of digits alone (an instrument without a type
    // name may answer zeros). Readings text (numbers with points, signs and
    // blanks between them) is neither.
    bool oneCode = true;
    for (int i = 0; i < n; ++i)
        if (!IsDigit(text[i]))
            oneCode = false;
    if (oneCode)
        return TRUE;
    for (int i = 0; i < n; ++i) {
        const char c = text[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            continue;
        const bool afterNumber = i > 0 && (IsDigit(text[i - 1]) || text[i - 1] == '.');
        const bool endsWord = i + 1 == n || text[i + 1] == ' ';
        if (!(afterNumber && endsWord))
            return TRUE;
    }
    return FALSE;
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

AnswerEnd HandleIdentification(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    if (frame.m_bModbus)
        IdentifyOverModbus(frame, ctx);
    else
        IdentifyNative(frame, ctx);
    return AnswerEnd::Common;
}

AnswerEnd HandleRelease(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    CInstrument& inst = *g_pInstrument;
    CString release = ctx.Payload();
    if (release == "E001")
        release.Empty(); // the instrument has no release to report
    if (frame.m_bModbus) {
        release = DecodeHexPairsText(release);
        release.Trim();
    }
    // Taken for a release, the answer would choose layouts and commands the
    // instrument does not have.
    if (!CanBeReleaseText(release))
        return RefuseAnswerOutOfStep("a release", release);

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
