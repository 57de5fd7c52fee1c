#pragma once
// Over Modbus the general setup arrives as register images; these rebuild the
// native setup text of the same family, for the one setup decoder.
#include "platform/CString.h"
#include "platform/Types.h"

// The image is everything after the STX of `answer`. Builds STX, the items
// and ETX in g_strAnswer and returns it; *pEtx becomes the index of that
// ETX. A model of none of the three Modbus families changes nothing and gets
// the answer back. With `ioOnly` the image holds the output registers only.
CString ModbusSetupToNative(CString answer, int nStx, int* pEtx, BOOL ioOnly);
