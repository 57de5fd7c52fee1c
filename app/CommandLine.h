#pragma once
// The program's command line: a serial number alone, or
//   -c ser com<n>,<baud>,<parity letter> -s <serial>
//   -c tcp <address>[,<port>] -s <serial>
// with fields separated by single blanks.
#include <string>
#include <vector>

#include "platform/CString.h"

class CMainFrameState;

// Baud rate text to its index 0..9; any other number gives 0.
int BaudRateToIndex(const CString& baudText);

// Applies the command line to the frame's link settings and selects the
// instrument. Returns TRUE when the connection dialog must open afterwards.
BOOL ApplyCommandLine(const CString& commandLine, CMainFrameState* pFrame);

// What the program does with its arguments before any window exists: a
// help request prints the usage; an option this program does not know is
// refused (it would otherwise be taken for a serial number).
enum class CommandLineStart { Run, Help, Refused };
CommandLineStart ClassifyCommandLine(const std::vector<std::string>& args);

// The usage text that --help prints.
const char* CommandLineUsage();
