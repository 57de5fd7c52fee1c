// Conversion of the Modbus I/O-channel and time-band blocks into native items.
#include "link/modbus/ModbusSetupAnswers.h"

#include "state/Instrument.h"
#include "instrument/Release.h"
#include "instrument/ValueFormat.h"
#include "instrument/ValueParse.h"

namespace {

// Register r takes the four characters from 4 * r: in "00010064" register 1 is "0064", which reads
// as 100. There is no length check here, so callers test the length of the block first.
unsigned Register(const CString& text, int r)
{
    return static_cast<unsigned>(AtoiC(HexToDecimalText(text.Mid(4 * r, 4), 0)));
}

// Decimal text of v, zero-filled to n characters and cut to its first n.
CString Pad(unsigned v, int n)
{
    CString text = FormatC("%u", v);
    PadLeftWithZeros(text, n);
    return text;
}

// The last n characters of Pad(v, 4).
CString Last(unsigned v, int n)
{
    // Last(7, 2) goes through "0007" to "07". A value with more than n digits loses its leading
    // ones: 123 gives "23".
    return Pad(v, 4).Right(n);
}

// v / 100 with two decimals, zero-filled to six characters.
CString Hundredths(unsigned v)
{
    // 1000 gives "10.00" and then "010.00". The largest register value, 65535, gives "655.35",
    // which just fills the six characters.
    CString text = FormatC("%u.%02u", v / 100, v % 100);
    while (text.GetLength() < 6)
        text = "0" + text;
    return text;
}

// Item names by channel number (1..6); empty where the kind has no channel.
const char* Name(const char* const (&names)[6], int number)
{
    return (number >= 1 && number <= 6) ? names[number - 1] : "";
}

const char* const kAnalogOutput[6] = {"WA3=", "WB3=", "WA7=", "WB7=", "", ""};
// The pulse and alarm tables name the same six channels; DigitalOutput chooses between them by the
// mode digit of the block.
const char* const kPulseOutput[6] = {"WA0=", "WB0=", "WA4=", "WB4=", "WA8=", "WB8="};
const char* const kAlarmOutput[6] = {"WA1=", "WB1=", "WA5=", "WB5=", "WA9=", "WB9="};
const char* const kInput[6] = {"WA2=", "WB2=", "WA6=", "WB6=", "", ""};

CString AnalogOutput(const CString& regs, int number)
{
    CString name = Name(kAnalogOutput, number);
    if (name.IsEmpty() || regs.GetLength() < 16)
        return CString();
    // Character 7 is the last digit of register 1. The codes 0, 1, 2 and others become "0", "4",
    // "A" and "C", the reverse of RowIoAnalog in ModbusTables.cpp.
    char code = regs[7];
    const char* mode = code == '0' ? "0" : code == '1' ? "4" : code == '2' ? "A" : "C";
    // The id is the low byte of register 0 and stays hexadecimal. On channel 1 "000A000103E807D0"
    // gives "WA3=0A,4,010.00,020.00".
    return name + regs.Mid(2, 2) + "," + mode + "," + Hundredths(Register(regs, 2)) + "," + Hundredths(Register(regs, 3));
}

CString DigitalOutput(CInstrument& inst, const CString& regs, int number)
{
    if (inst.IsSmallFam() || regs.GetLength() < 20)
        return CString();
    char code = regs[7];
    bool pulse = code == '3';
    CString name = Name(pulse ? kPulseOutput : kAlarmOutput, number);
    if (name.IsEmpty())
        return CString();
    CString item = name + regs.Mid(2, 2) + ",";
    if (code == '1')
        item += "L,";
    else if (code == '2')
        item += "H,";
    if (pulse) {
        // The pulse value's layout: c0 integer and c1 decimal digits.
        char c0 = inst.m_strCsdo[0], c1 = inst.m_strCsdo[1];
        // Both characters serve as digit counts below, so anything but digits gives no item. With
        // "31" the register value 1234 is written "123.4".
        if (c0 < '0' || c0 > '9' || c1 < '0' || c1 > '9')
            return CString();
        CString w = Pad(Register(regs, 3), 4);
        return item + w.Left(c0 - '0') + "." + w.Right(c1 - '0') + "," + Last(Register(regs, 2), 3);
    }
    // The hysteresis is written whole: 100 stays 100.
    CString hysteresis = FormatC("%02u", Register(regs, 3));
    // The registers go out in the order 4, 3, 2, the positions from which RowIoAlarm picks them up
    // again.
    return item + Hundredths(Register(regs, 4)) + "," + hysteresis + "," + Pad(Register(regs, 2), 3);
}

CString Input(CInstrument& inst, const CString& regs, int number)
{
    bool kdx7300 = inst.IsKdx7300OrKdx7140S();
    if (!(inst.IsKdx520Fam() || inst.IsKdx526Fam() || kdx7300) || regs.GetLength() < 12)
        return CString();
    CString name = Name(kInput, number);
    if (name.IsEmpty())
        return CString();
    // The width has to match RowIoInput's: with three digits the values 100 and 5 give
    // "WA2=I,100.005,XXXXX".
    int k = kdx7300 ? 3 : 2;
    // The block holds no unit code: the native "no unit" mark stands in for it.
    return name + "I," + Last(Register(regs, 1), k) + "." + Last(Register(regs, 2), k) + ",XXXXX";
}

} // namespace

CString ModbusInOutSetupToNative(int nChannel, const CString& registers)
{
    if (!g_pInstrument)
        return CString();
    CInstrument& inst = *g_pInstrument;
    const IoChannel* channel = inst.m_ioModules.GetAt(nChannel);
    if (!channel)
        return CString();
    if (channel->nKind == 1)
        return AnalogOutput(registers, channel->nNumber);
    if (channel->nKind == 2 && channel->nType == 2)
        return DigitalOutput(inst, registers, channel->nNumber);
    if (channel->nKind == 2 && channel->nType == 1)
        return Input(inst, registers, channel->nNumber);
    return CString();
}

// Used in both directions: the conversion below adds the day-8 flag and Kdx7300BandWrite skips it,
// so both must go by this one test. Without an instrument it is false.
bool TimeBandsHaveDay8()
{
    return g_pInstrument && g_pInstrument->IsKdx7300OrKdx7140S()
        && IsReleaseAtLeast(2.0f, g_pInstrument->m_strRelease);
}

CString ModbusTimeBandToNative(const CString& registers)
{
    if (registers.GetLength() < 104)
        return CString();
    CString text;
    // Each switching point is three registers and five characters, so the loop uses registers 0 to
    // 23 and leaves 24 and 25 for the flags.
    for (int j = 0; j < 8; ++j) {
        text += Last(Register(registers, 3 * j), 2);
        text += Last(Register(registers, 3 * j + 1), 2);
        text += Last(Register(registers, 3 * j + 2), 1);
    }
    // The first flag is bit 15: the mask C000 with seven flags gives "1100000".
    auto flags = [&text](unsigned mask, int count) {
        for (int i = 0; i < count; ++i)
            text += (mask & (0x8000u >> i)) ? '1' : '0';
    };
    flags(Register(registers, 24), TimeBandsHaveDay8() ? 8 : 7);
    flags(Register(registers, 25), 12);
    return text;
}
