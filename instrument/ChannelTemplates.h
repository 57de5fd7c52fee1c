#pragma once
// Which dialog an I/O channel opens, by kind, type and model: one rule for
// the channel list and for the dialog opened after a channel's setup has
// been read over Modbus.
#include "platform/Types.h"

class CInstrument;
class IoChannel;

// Channel kinds and types of the instrument's channel list.
enum IO_KIND : int { IO_KIND_ANALOG = 1, IO_KIND_DIGITAL = 2, IO_KIND_COUNTER = 3, IO_KIND_SETPOINT = 4 };
enum IO_TYPE : int { IO_TYPE_INPUT = 1, IO_TYPE_OUTPUT = 2, IO_TYPE_COUNTER = 3 };

// Channel dialog templates.
constexpr int IDD_IN_OUT_LIST_DLG = 214;
constexpr int IDD_IN_OUT_WAIT = 215;
constexpr int IDD_ANALOG_OUT = 222;
constexpr int IDD_ANALOG_IN = 158;
constexpr int IDD_PULSE_OUT = 225;
constexpr int IDD_DIGITAL_OUT = 223;
constexpr int IDD_DIGITAL_OUT_PULSE = 226;
constexpr int IDD_DIGITAL_OUT_BAND = 700;
constexpr int IDD_COUNTER = 170;

// The template of the channel's dialog; 0 when the channel has none.
// *pBand: the digital-output dialog's band layout (template 700).
int ChooseChannelTemplate(CInstrument& inst, const IoChannel& channel, BOOL* pBand);
// The digital-output dialog has the band layout on this instrument.
BOOL HasDigitalOutBandLayout(CInstrument& inst);
