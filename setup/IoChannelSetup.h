#pragma once
// The rules of the I/O channel list and the opening of a channel's dialog,
// without a window: the list lines, the line-to-channel mapping, the dialog
// template a channel opens, the Modbus read of a channel's setup, and the
// one-command job every channel dialog ends with.
#include <vector>

#include "instrument/ChannelTemplates.h"
#include "platform/CString.h"
#include "platform/Types.h"

class CInstrument;
class CMainFrameState;
class IoChannel;

// Index of the first set-point channel: the set-points stand last.
int InOutListOffset(CInstrument& inst);
// The lines of the module list (setPointList FALSE) or of the set-point list.
std::vector<CString> BuildInOutListLines(CInstrument& inst, BOOL setPointList);
// Channel index of a list line; -1 when the line names no channel (no
// selection, or past the end).
int ChannelIndexOfLine(CInstrument& inst, int line, BOOL setPointList);

// A demand-synchronisation input: its dialog is refused.
BOOL IsDemandSyncInput(CInstrument& inst, const IoChannel& channel);
// The link speaks Modbus and the model reads a channel's setup over it.
BOOL UsesModbusChannelRead(CMainFrameState& frame, CInstrument& inst);
// "AO"/"DI"/"DO" and the channel number; empty for other channels.
CString ModbusChannelSuffix(const IoChannel& channel);
// Whether the instrument's register map has a block for the channel's setup.
BOOL HasModbusSetupBlock(const IoChannel& channel);

// "INOUT" "SetPoint" and, with a pulse format, "bBand" for the digital
// output dialog about to open.
void WriteDigitalOutputKeys(CInstrument& inst, const IoChannel& channel);

// What OpenSelectedChannel does with a channel.
enum class ChannelOpen {
    Nothing,      // no dialog for it
    DemandSync,   // refused: the input synchronises the demand
    ModbusRead,   // its setup is read first; the dialog opens on the answer
    Dialog,       // its dialog opens now from the settings
};
// Decides, and writes the settings the choice needs ("INOUT" "Ord" always;
// the digital-output keys before a digital-output dialog; on the Modbus
// path command 228's text and the current operation).
ChannelOpen PrepareChannelOpen(CMainFrameState& frame, CInstrument& inst, int index, int* pTemplate,
                               BOOL* pBand);

// Queues a job of the one command with its parameter text appended to the
// command's default text and the caption suffix after its description.
// FALSE (nothing queued) for command 0.
BOOL QueueOneCommand(CMainFrameState& frame, int command, const CString& params, const CString& captionSuffix);
