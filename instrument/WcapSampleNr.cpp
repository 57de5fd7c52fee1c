/*
 * Supplies the selectable sample counts as text, in ascending order.
 */
#include "instrument/WcapSampleNr.h"

const CString g_astrWcapSampleNr[4] = {"8", "16", "32", "64"};
int g_nWcapSampleNrLast = 3;
