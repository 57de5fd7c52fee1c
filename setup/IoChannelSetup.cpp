/*
 * Maps the lines of the two channel lists to channels and decides what opening a channel leads to.
 * List text and selection both filter through LineChannels, so a line number names the channel
 * whose text it shows as long as the channel list has not changed in between. PrepareChannelOpen
 * tries the Modbus read first, then the refusal of a synchronising input, then a dialog template,
 * and leaves its results in settings keys and the frame's command state. QueueOneCommand works
 * apart from this and fills the first slot of the command queue.
 */
#include "setup/IoChannelSetup.h"

#include "instrument/Release.h"
#include "instrument/ValueFormat.h"
#include "link/LinkGlobals.h"
#include "link/modbus/ModbusTables.h"
#include "platform/Profile.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/IoChannelList.h"
#include "state/MainFrameState.h"

namespace {

// Channel indexes of the list's lines, in line order.
std::vector<int> LineChannels(CInstrument& inst, BOOL setPointList)
{
    std::vector<int> lines;
    const CIoChannelList& list = inst.m_ioModules;
    for (int i = 0; i < list.m_nCount; ++i) {
        const IoChannel* ch = list.GetAt(i);
        if (!ch)
            continue;
        // Comparing with FALSE turns any nonzero BOOL into a plain truth value before the two
        // sides are matched.
        if ((ch->nKind == IO_KIND_SETPOINT) == (setPointList != FALSE))
            lines.push_back(i);
    }
    return lines;
}

} // namespace

int InOutListOffset(CInstrument& inst) { return inst.m_ioModules.m_nCount - inst.CountIoModulesOfKind4(); }

std::vector<CString> BuildInOutListLines(CInstrument& inst, BOOL setPointList)
{
    std::vector<CString> lines;
    const int offset = InOutListOffset(inst);
    for (int i : LineChannels(inst, setPointList)) {
        const IoChannel* ch = inst.m_ioModules.GetAt(i);
        // Set-points are numbered from 1 again: with 10 channels and an offset of 6, index 6
        // becomes 6 + 1 - 6 = 1. This needs the set-points to stand last in the channel list.
        CString line = IntToString(setPointList ? i + 1 - offset : i + 1);
        // The German pack's digital-input text names the output module.
        if (ch->strText.Find("Digitalausgang") >= 0 && ch->strText.Find("Eing\xE4nge") >= 0)
            line += "\t\tDigitaleingang " + IntToString(i + 1) + "\t   \t";
        else
            line += "\t" + ch->strText;
        lines.push_back(line);
    }
    return lines;
}

int ChannelIndexOfLine(CInstrument& inst, int line, BOOL setPointList)
{
    const std::vector<int> lines = LineChannels(inst, setPointList);
    if (line < 0 || line >= static_cast<int>(lines.size()))
        return -1;
    return lines[static_cast<size_t>(line)];
}

BOOL IsDemandSyncInput(CInstrument& inst, const IoChannel& channel)
{
    const BOOL model = inst.IsKdx9300() || inst.IsKdx7300OrKdx7140S() || inst.IsKdx526Fam();
    // The register value is the input number plus 2: 3 marks input 1 and 4 marks input 2, while
    // values up to 2 mark none.
    return model && IsReleaseAtLeast(2.0f, inst.m_strRelease) && inst.m_nSetupRegD7 > 2 &&
           channel.nNumber == inst.m_nSetupRegD7 - 2;
}

BOOL UsesModbusChannelRead(CMainFrameState& frame, CInstrument& inst)
{
    if (!frame.m_bModbus)
        return FALSE;
    // These families are left out even on a Modbus link, so PrepareChannelOpen goes on to their
    // dialog from the settings.
    return !(inst.IsSerialIXOrIAOrKdx472() || inst.IsRzv430() || inst.IsRzv6030() || inst.IsKdx507() ||
             inst.IsKdx505() || inst.IsSerialIZ());
}

CString ModbusChannelSuffix(const IoChannel& channel)
{
    // Analog channels get "AO" whatever their type; digital ones need the type to tell input from
    // output.
    if (channel.nKind == IO_KIND_ANALOG)
        return "AO" + IntToString(channel.nNumber);
    if (channel.nKind == IO_KIND_DIGITAL && channel.nType == IO_TYPE_INPUT)
        return "DI" + IntToString(channel.nNumber);
    if (channel.nKind == IO_KIND_DIGITAL && channel.nType == IO_TYPE_OUTPUT)
        return "DO" + IntToString(channel.nNumber);
    return CString();
}

BOOL HasModbusSetupBlock(const IoChannel& channel)
{
    const CString suffix = ModbusChannelSuffix(channel);
    if (suffix.IsEmpty())
        return FALSE;
    // Only a request the instrument's register map turns into a read goes
    // out: anything else would be an empty frame that is never answered.
    const CString text = "MODBUS_SPECIAL_SETUP_REQUEST=" + suffix;
    // The request is built as a trial and then dropped; only its status counts.
    return ModbusMapRequestInTable(ModbusMapFamilyOfInstrument(), text, MODBUS_FRAMING_RTU).nStatus ==
           MODBUS_REQUEST_BUILT;
}

void WriteDigitalOutputKeys(CInstrument& inst, const IoChannel& channel)
{
    WriteProfileInt("INOUT", "SetPoint", channel.nKind == IO_KIND_SETPOINT ? 1 : 0);
    // With an empty m_strCsdo the "bBand" key keeps its former value.
    if (!inst.m_strCsdo.IsEmpty())
        WriteProfileInt("INOUT", "bBand", HasDigitalOutBandLayout(inst) ? 1 : 0);
}

ChannelOpen PrepareChannelOpen(CMainFrameState& frame, CInstrument& inst, int index, int* pTemplate, BOOL* pBand)
{
    *pTemplate = 0;
    *pBand = FALSE;
    // An index without a channel returns before "Ord" is written, so the key keeps the last valid
    // index.
    const IoChannel* channel = inst.m_ioModules.GetAt(index);
    if (!channel)
        return ChannelOpen::Nothing;
    WriteProfileInt("INOUT", "Ord", index);
    if (UsesModbusChannelRead(frame, inst)) {
        // A set-point channel has no setup of its own to read over Modbus.
        if (channel->nKind == IO_KIND_SETPOINT)
            return ChannelOpen::Nothing;
        if (HasModbusSetupBlock(*channel)) {
            // The table is filled first because += builds on whatever text stands in it. The
            // template stays 0 on this path.
            frame.FillCommandTable();
            frame.m_astrCommandText[CMD_MODBUS_SPECIAL_SETUP_REQUEST] += ModbusChannelSuffix(*channel);
            frame.m_nCurrentOperation = CMD_MODBUS_SPECIAL_SETUP_REQUEST;
            return ChannelOpen::ModbusRead;
        }
        // No register block to ask for: the request would go out empty and
        // never be answered. The dialog opens from the settings instead.
    }
    // IsDemandSyncInput compares the number alone, so kind and type are tested here to let an
    // analog channel or an output with the same number through.
    if (IsDemandSyncInput(inst, *channel) &&
               (channel->nKind == IO_KIND_DIGITAL || channel->nKind == IO_KIND_SETPOINT) &&
               channel->nType == IO_TYPE_INPUT) {
        return ChannelOpen::DemandSync;
    }
    *pTemplate = ChooseChannelTemplate(inst, *channel, pBand);
    if (!*pTemplate)
        return ChannelOpen::Nothing;
    if (*pTemplate == IDD_DIGITAL_OUT || *pTemplate == IDD_DIGITAL_OUT_PULSE || *pTemplate == IDD_DIGITAL_OUT_BAND)
        WriteDigitalOutputKeys(inst, *channel);
    return ChannelOpen::Dialog;
}

BOOL QueueOneCommand(CMainFrameState& frame, int command, const CString& params, const CString& captionSuffix)
{
    // Besides command 0 this stops numbers that would index outside the command tables.
    if (command <= 0 || command >= COMMAND_COUNT)
        return FALSE;
    // This call has to come before the writes below, since the parameters are appended to the text
    // as it stands afterwards.
    frame.PrepareCommandQueue();
    g_anCommandQueue[0] = command;
    frame.m_astrCommandText[command] += params;
    frame.m_astrQueueCaption[0] = frame.m_astrCommandDescr[command] + captionSuffix;
    return TRUE;
}
