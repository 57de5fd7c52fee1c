// Setup reads: single registers (113-126), the general setup image (99 and
// its Modbus blocks 220-225, 227) and the module setup (274); the helper
// that turns one register's answer into a setup item, and the openers of
// the dialogs that wait for a setup.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "engine/Dispatch.h"
#include "engine/ModbusSetupImage.h"
#include "engine/SetupDecoder.h"
#include "instrument/Release.h"
#include "link/CaptureLog.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"
#include "link/modbus/ModbusTables.h"
#include "platform/Profile.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "state/ReportedValues.h"

namespace {

// (command, item prefix) of the single-register reads.
struct RegisterRead {
    int command;
    const char* prefix;
};
constexpr RegisterRead kRegisterReads[] = {
    {113, "W80="}, {114, "W84="}, {115, "W90="}, {116, "W92="}, {117, "W98="}, {118, "WA0="}, {119, "WA1="},
    {120, "WB0="}, {121, "WB1="}, {122, "WA4="}, {123, "WA5="}, {124, "WDB="}, {125, "W7F="}, {126, "WC0="},
};

const char* RegisterPrefix(int command)
{
    for (const RegisterRead& r : kRegisterReads)
        if (r.command == command)
            return r.prefix;
    return nullptr;
}

bool IsBlockImageModel(CInstrument& inst)
{
    return inst.IsSerialIZ() || inst.IsSerialIXOrIAOrKdx472() || inst.IsRzv430() || inst.IsRzv6030() ||
           inst.IsKdx507() || inst.IsKdx505();
}

// The blocks of the setup image in the order the read sequence asks for them.
std::vector<int> SetupImageChain(CMainFrameState& frame, CInstrument& inst)
{
    if (frame.m_bSetupReadRequest)
        return {CMD_R5F_6, CMD_R5F};
    if (inst.IsSerialIZ())
        return {CMD_R5F_1, CMD_R5F_2, CMD_R5F_3, CMD_R5F_4, CMD_R5F_6, CMD_R5F};
    if (inst.IsKdx507())
        return {CMD_R5F_1, CMD_R5F_2, CMD_R5F_3, CMD_R5F_4, CMD_R5F_5, CMD_R5F_8, CMD_R5F_6, CMD_R5F};
    if (IsBlockImageModel(inst))
        return {CMD_R5F_1, CMD_R5F_2, CMD_R5F_3, CMD_R5F_4, CMD_R5F_5, CMD_R5F_6, CMD_R5F};
    if (inst.IsKdx520Fam() || inst.IsKdx526Fam()) {
        const CString& model = inst.m_strModel;
        const CString& release = inst.m_strRelease;
        std::vector<int> chain = {CMD_R5F_1, CMD_R5F_2, CMD_R5F_3, CMD_R5F_4};
        if (((model == "KDX 526" || model == "KDX 481") && IsReleaseAtLeast(1.00f, release)) ||
            (model == "KDX 7140" && IsReleaseAtLeast(1.06f, release)))
            chain.push_back(CMD_R5F_5);
        chain.push_back(CMD_R5F);
        return chain;
    }
    if (inst.IsKdx7300OrKdx7140S())
        return {CMD_R5F_1, CMD_R5F_2, CMD_R5F};
    return {};
}

// Hexadecimal digits a block's register read brings; -1 when the block has
// no register map here (it cannot be measured, and was never sent).
int BlockDigits(CMainFrameState& frame, int command)
{
    const ModbusRequest request = ModbusMapRequest(frame.m_astrCommandText[command], MODBUS_FRAMING_RTU);
    if (request.nStatus != MODBUS_REQUEST_BUILT || request.byFunction != 0x03)
        return -1;
    return 4 * request.wCount;
}

// The blocks of the Modbus setup image as they came, each by its command,
// from the chain's first block on and within one read sequence. A block
// refused or lost (a Modbus exception converts to nothing, and the read
// sequence goes on) leaves its place empty; the image is joined in the
// chain's order only when every place holds its block, once and whole.
struct SetupImageBlocks {
    bool started = false;     // the chain's first block came
    unsigned sequence = 0;    // the read sequence they came in
    std::map<int, CString> payloads;
    std::set<int> doubtful;   // answered twice, differently
};
SetupImageBlocks s_imageBlocks;

void NoteImageBlock(int command, const CString& payload, bool first)
{
    SetupImageBlocks& blocks = s_imageBlocks;
    if (first || blocks.sequence != g_nReadSequenceSerial) {
        blocks = SetupImageBlocks();
        blocks.sequence = g_nReadSequenceSerial;
    }
    if (first)
        blocks.started = true;
    const auto at = blocks.payloads.find(command);
    if (at == blocks.payloads.end())
        blocks.payloads[command] = payload;
    else if (at->second != payload)
        blocks.doubtful.insert(command);
}

// The image joined from the blocks (STX, the registers, ETX), or empty when
// a block is missing, doubtful, of another length or not of the chain.
// `registers` counts those the chain got once and whole.
CString JoinImageBlocks(CMainFrameState& frame, const std::vector<int>& chain, int* registers, int* expected)
{
    const SetupImageBlocks& blocks = s_imageBlocks;
    bool whole = blocks.started && blocks.sequence == g_nReadSequenceSerial;
    CString image(STX);
    *registers = 0;
    *expected = 0;
    for (int command : chain) {
        const int digits = BlockDigits(frame, command);
        *expected += digits > 0 ? digits / 4 : 0;
        const auto at = blocks.payloads.find(command);
        const bool taken = at != blocks.payloads.end() && !blocks.doubtful.count(command) && digits >= 0 &&
                           at->second.GetLength() == digits;
        if (taken) {
            *registers += digits / 4;
            image += at->second;
        }
        whole = whole && taken;
    }
    for (const auto& [command, payload] : blocks.payloads)
        whole = whole && std::find(chain.begin(), chain.end(), command) != chain.end();
    return whole ? image + CString(ETX) : CString();
}

bool IsSetupImageCommand(int command)
{
    switch (command) {
    case CMD_R5F_1: case CMD_R5F_2: case CMD_R5F_3: case CMD_R5F_4:
    case CMD_R5F_5: case CMD_R5F_6: case CMD_R5F_8: case CMD_R5F:
        return true;
    default:
        return false;
    }
}

void TellImageIncomplete(CMainFrameState& frame, int registers, int expected)
{
    AppendCaptureLog(FormatC(" Setup image refused: %d of %d registers came whole\n", registers, expected));
    frame.ShowLinkError(FormatC("The setup read from the instrument is incomplete (%d of %d registers); "
                                "it was not stored.",
        registers, expected));
}

// The EN50160 page's range, read right after the read that stored it.
CString En50160Range(int page)
{
    switch (page) {
    case 0:
        return GetProfileString("VELMORO", "VDrop Frecvency Range", "0");
    case 1:
        return GetProfileString("VELMORO", "MMAvg Frecvency Range", "0");
    default:
        return GetProfileString("VELMORO", "WCAP Frecvency Range", "0");
    }
}

void OpenEn50160Pages(CMainFrameState& frame)
{
    // The min/max/average page first, then voltage drops, then waveform capture.
    static const int pages[] = {1, 0, 2};
    for (const int page : pages) {
        if (!frame.m_abEn50160Read[page])
            continue;
        frame.m_abEn50160Read[page] = FALSE;
        const CString range = En50160Range(page);
        const BOOL warn = range == "2" || range == "3" || range == "4";
        frame.OpenEn50160Page(page, frame.m_pFlashMemoryDlg ? TRUE : FALSE, warn);
    }
}

} // namespace

BOOL CInstrument::IsVerOne() { return m_nVer == 1; }

void CMainFrameState::DecodeSetupRegister(CString fields, CString prefix)
{
    if (fields.IsEmpty() || !g_pInstrument)
        return;
    g_pInstrument->m_strSetupString = prefix + fields + ";";
    DecodeSetupString();
}

void CMainFrameState::ShowInOutDialog() { OpenInOutDialog(); }
void CMainFrameState::ShowProgrammingDialog() { OpenProgrammingDialog(); }
void CMainFrameState::ShowTimeBandsDialog() { OpenTimeBandsDialog(); }

AnswerEnd HandleSetupRegisterRead(CMainFrameState& frame, AnswerContext& ctx)
{
    const char* prefix = RegisterPrefix(g_nCurrentCommand);
    if (!prefix)
        return AnswerEnd::Common;
    // One register: anything after a ';' would write another one.
    CString fields = ctx.Payload();
    const int semicolon = fields.Find(';');
    if (semicolon >= 0)
        fields = fields.Left(semicolon);
    frame.DecodeSetupRegister(fields, prefix);
    if (g_nCurrentCommand != CMD_R7F)
        return AnswerEnd::Common;
    if (g_pInstrument)
        g_pInstrument->m_bConnected = TRUE;
    frame.m_bShowReadings = FALSE;
    if (frame.m_pConnectWaitDlg)
        frame.CloseConnectWaitDlg();
    if (frame.m_pCommandPanel)
        frame.UpdateCommandPanelButtons();
    frame.EndOperation();
    return AnswerEnd::Common;
}

AnswerEnd HandleSetupImageBlock(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    CInstrument& inst = *g_pInstrument;
    const int command = g_nCurrentCommand;
    const bool blockModel = IsBlockImageModel(inst);
    const CString restart = g_strAnswer.Left(ctx.nEtx);
    const CString payload = g_strAnswer.Mid(ctx.nStx + 1, ctx.nEtx - 1);
    const std::vector<int> chain = SetupImageChain(frame, inst);
    NoteImageBlock(command, ctx.Payload(), !chain.empty() && chain.front() == command);
    int next = -1;
    switch (command) {
    case CMD_R5F_1:
        inst.m_bConnected = TRUE;
        g_strJoinedAnswer = restart;
        next = blockModel ? CMD_R5F_2 : -1;
        break;
    case CMD_R5F_2:
        g_strJoinedAnswer += payload;
        next = blockModel ? CMD_R5F_3 : -1;
        break;
    case CMD_R5F_3:
        g_strJoinedAnswer += payload;
        next = blockModel ? CMD_R5F_4 : -1;
        break;
    case CMD_R5F_4:
        g_strJoinedAnswer += payload;
        next = inst.IsSerialIZ() ? CMD_R5F_6 : blockModel ? CMD_R5F_5 : -1;
        break;
    case CMD_R5F_5:
        g_strJoinedAnswer += payload;
        next = inst.IsKdx507() ? CMD_R5F_8 : blockModel ? CMD_R5F_6 : -1;
        break;
    case CMD_R5F_8:
        g_strJoinedAnswer += payload;
        next = blockModel ? CMD_R5F_6 : -1;
        break;
    case CMD_R5F_6:
        if (frame.m_bSetupReadRequest)
            g_strJoinedAnswer = restart;
        else
            g_strJoinedAnswer += payload;
        next = CMD_R5F;
        break;
    default:
        break;
    }
    if (frame.m_bSetupReadRequest && next >= 0)
        frame.m_nCurrentOperation = next;
    frame.EndOperation();
    return AnswerEnd::Common;
}

void NoteAnswerOutsideSetupImage(CMainFrameState& frame)
{
    SetupImageBlocks& blocks = s_imageBlocks;
    if (blocks.payloads.empty() || IsSetupImageCommand(g_nCurrentCommand) || frame.m_bPendingActive)
        return;
    // A job, a new connection or a download reads the setup again: what
    // was collected is only forgotten. Otherwise the chain's last read was
    // refused or lost, and nothing else will end it.
    if (blocks.sequence == g_nReadSequenceSerial && !g_bQueuedJob && !g_bIdentityReadChain &&
        !g_bMemoryDownloadActive && g_pInstrument && frame.m_bModbus) {
        const std::vector<int> chain = SetupImageChain(frame, *g_pInstrument);
        int registers = 0;
        int expected = 0;
        JoinImageBlocks(frame, chain, &registers, &expected);
        if (!chain.empty())
            TellImageIncomplete(frame, registers, expected);
    }
    s_imageBlocks = SetupImageBlocks();
}

AnswerEnd HandleSetupImage(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    CInstrument& inst = *g_pInstrument;
    if (frame.m_pConnectWaitDlg)
        frame.CloseConnectWaitDlg();
    bool decode = true;
    if (frame.m_bModbus) {
        const CString lastBlock = ctx.Payload();
        g_strJoinedAnswer += g_strAnswer.Mid(ctx.nStx + 1, ctx.nEtx);
        g_strAnswer = g_strJoinedAnswer;
        const std::vector<int> chain = SetupImageChain(frame, inst);
        if (!chain.empty()) {
            // A block lost, refused or answered twice would shift every
            // register after it: such an image would put wrong baud and
            // parity values into the settings. Only an image whose every
            // block came once and whole is converted.
            NoteImageBlock(CMD_R5F, lastBlock, chain.front() == CMD_R5F);
            int registers = 0;
            int expected = 0;
            const CString image = JoinImageBlocks(frame, chain, &registers, &expected);
            s_imageBlocks = SetupImageBlocks();
            if (image.IsEmpty()) {
                decode = false;
                TellImageIncomplete(frame, registers, expected);
            } else {
                g_strAnswer = image;
                ctx.nStx = 0;
                ctx.nEtx = image.GetLength() - 1;
            }
        }
        if (decode)
            g_strAnswer = ModbusSetupToNative(g_strAnswer, ctx.nStx, &ctx.nEtx, frame.m_bSetupReadRequest);
    }
    if (decode) {
        inst.m_strSetupString = g_strAnswer.Mid(ctx.nStx + 1, ctx.nEtx - ctx.nStx - 1);
        // A register this read does not report is no longer the instrument's.
        // The I/O setup request may keep only the image's last block: it
        // adds to the note.
        if (!frame.m_bSetupReadRequest)
            ForgetReportedSetup();
        frame.DecodeSetupString();
    }
    if (frame.m_bTimeBandReadRequest) {
        frame.m_bTimeBandReadRequest = FALSE;
        if (frame.m_pAlarmWnd)
            frame.CloseAlarmWnd();
        frame.ShowTimeBandsDialog();
    }
    if (frame.m_pAlarmWnd && frame.m_nCurrentOperation != CMD_R80_153 && frame.m_nCurrentOperation != CMD_R80_7) {
        frame.CloseAlarmWnd();
        const bool en50160 = frame.m_abEn50160Read[0] || frame.m_abEn50160Read[1] || frame.m_abEn50160Read[2];
        if (!en50160 && frame.m_bSetupReadRequest)
            frame.ShowInOutDialog();
        frame.m_bSetupReadRequest = FALSE;
        OpenEn50160Pages(frame);
    }
    frame.EndOperation();
    return AnswerEnd::Common;
}

AnswerEnd HandleModuleSetup(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    if (frame.m_pAlarmWnd)
        frame.CloseAlarmWnd();
    g_pInstrument->m_strSetupString = ctx.Payload();
    frame.DecodeSetupString();
    if (frame.m_bKeepAlarmWnd2) {
        frame.m_bKeepAlarmWnd2 = FALSE;
        frame.m_bKeepAlarmWnd = FALSE;
        if (frame.m_pAlarmWnd)
            frame.CloseAlarmWnd();
        frame.OpenInOutListDialog(1);
    } else if (frame.m_bKeepAlarmWnd) {
        frame.m_bKeepAlarmWnd = FALSE;
        if (frame.m_pAlarmWnd)
            frame.CloseAlarmWnd();
    }
    frame.EndOperation();
    return AnswerEnd::Common;
}
