#pragma once
// The fields of the configuration answers ("KEY=value" separated by ';'):
// each parser finds its key anywhere in the text and stores what follows in
// the instrument record. An empty text changes nothing.
#include "platform/CString.h"

// The I/O code from "OA=", "OD=", "ID=", "SP=" and "MC="; rebuilds the
// module list and writes its summary to [VELMORO] "Outputs".
CString BuildIoCodeFromConfig(CString text);
// "RAM=": the memory size text into the record and [VELMORO] "Ram".
CString ParseRamField(CString text);
void ParseSpectrumField(CString text);
void ParseWinField(CString text);
void ParseScaleFields(CString text);
// KDX 7300 / 7140S over Modbus: the full scales come from the input ranges
// this instrument reported (the plain defaults until it has).
class CInstrument;
void FullScalesFromSettings(CInstrument& inst);
void ParseCsdoField(CString text);
void ParseMemoField(CString text);
void ParseCpu2Field(CString text);
void ParseModeField(CString text);
void ParseCpu2RField(CString text);
void ParseWcasField(CString text);
void ParseNmField(CString text);
void ParseVerField(CString text);
void ParseEnhField(CString text);
void ParsePfField(CString text);
void ParseKFactField(CString text);

// The summary of the module list, also under [VELMORO] "Outputs".
void StoreOutputsSummary();

// Over Modbus the configuration arrives as registers. The letter families:
// "OD=" the first register, "ID=" the last, in decimal.
CString ModbusLetterConfigText(CString hex);
// The KDX 520 / 526 families and KDX 7300 / 7140S: an I/O code of four
// two-digit fields from registers 2, 1, 3 and 4.
CString ModbusIoCode(const CString& hex);
