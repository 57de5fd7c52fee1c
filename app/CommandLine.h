#pragma once
// The program's command line: a serial number alone, or
//   -c ser com<n>,<baud>,<parity letter> -s <serial>
//   -c tcp <address>[,<port>] -s <serial>
// with fields separated by single blanks.
#include "platform/CString.h"

class CMainFrameState;

// Baud rate text to its index 0..9; any other number gives 0.
int BaudRateToIndex(const CString& baudText);

// Applies the command line to the frame's link settings and selects the
// instrument. Returns TRUE when the connection dialog must open afterwards.
BOOL ApplyCommandLine(const CString& commandLine, CMainFrameState* pFrame);
