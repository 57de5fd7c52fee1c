/*
 * Maps an I/O channel's kind and type, together with the instrument model, to a dialog template
 * number, with 0 for a combination that has no dialog. The band flag is cleared on entry, so it is
 * TRUE only together with the band template.
 */
#include "instrument/ChannelTemplates.h"

#include "state/Instrument.h"
#include "state/IoChannelList.h"

BOOL HasDigitalOutBandLayout(CInstrument& inst)
{
    return (inst.IsKdx7110() || inst.IsKdx7300OrKdx7140S()) && inst.m_bBandOption == 1;
}

int ChooseChannelTemplate(CInstrument& inst, const IoChannel& channel, BOOL* pBand)
{
    *pBand = FALSE;
    const int kind = channel.nKind;
    const int type = channel.nType;
    if (kind == IO_KIND_ANALOG)
        return IDD_ANALOG_OUT;
    if (kind == IO_KIND_DIGITAL || kind == IO_KIND_SETPOINT) {
        if (type == IO_TYPE_INPUT)
            return IDD_ANALOG_IN;
        if (type != IO_TYPE_OUTPUT)
            return 0;
        // The model is tested before the m_strCsdo text, so these models get the pulse dialog even
        // when that text is empty.
        if (inst.IsKdx58X() || inst.IsKdx50() || inst.IsHvl500() || inst.IsKdx40() || inst.IsHvl400())
            return IDD_PULSE_OUT;
        if (inst.m_strCsdo.IsEmpty())
            return IDD_DIGITAL_OUT;
        if (HasDigitalOutBandLayout(inst)) {
            *pBand = TRUE;
            return IDD_DIGITAL_OUT_BAND;
        }
        return IDD_DIGITAL_OUT_PULSE;
    }
    if (kind == IO_KIND_COUNTER && type == IO_TYPE_COUNTER)
        return IDD_COUNTER;
    return 0;
}
