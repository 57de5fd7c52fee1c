#pragma once
// The model and identity of the instrument, derived from the letters of its
// serial number (the identification code), and its I/O channel list.
#include "platform/CString.h"

// Model name from the identification code; empty when the code names none.
// A "W" code without 'H' at position 3 reads the current record's release.
CString ModelNameFromIdCode(const CString& code);

// Derives the identity texts from [COM] "Serial Number"/"Release Number",
// writes them to [VELMORO], reads them back into g_pInstrument and updates
// the status bar. A code of fewer than 4 characters changes nothing.
void StoreInstrumentIdentity();

// Rebuilds the channel list from the identification code, unless it came
// from the instrument's own I/O code.
void BuildIoListFromIdCode(const CString& code);

// Rebuilds the channel list from the instrument's I/O code: four to six
// two-digit fields "f0,f1,f2,f3[,f4[,f5]]" (11, 14 or 17 characters).
void BuildIoListFromCode(const CString& code);

// Name of the current wiring mode for the status bar: a field of the comma
// list of language string 105 (models with their own wiring set) or 96.
CString GetWiringStatusText();

// The address the link speaks to ("Logic" of "COM"), which the connection
// dialog sets for the instrument being connected and a setup read reports.
CString GetLinkLogicAddress(const char* defaultValue);
