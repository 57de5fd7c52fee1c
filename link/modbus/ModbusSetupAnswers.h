#pragma once
// Modbus answers turned back into native setup items, so that the setup
// decoder stores them by the same road as a native setup read. The register
// text is the answer's data as hexadecimal characters, register r at 4r.
#include "platform/CString.h"

// The native item ("WA3=..." etc., no ";") of the I/O channel at position
// nChannel of the instrument's channel list; empty when the channel is not
// converted or the block is shorter than its kind's registers.
CString ModbusInOutSetupToNative(int nChannel, const CString& registers);

// One time-band period (without its period digit) from a 26-register block:
// eight switching points, the day flags and the twelve month flags. A KDX
// 7300 / 7140S from release 2.00 also reports day 8 (bit 8 of the day mask),
// written before the months as the native period text has it. Empty for a
// block shorter than 104 characters.
CString ModbusTimeBandToNative(const CString& registers);

// The models whose period text carries the day-8 flag.
bool TimeBandsHaveDay8();
