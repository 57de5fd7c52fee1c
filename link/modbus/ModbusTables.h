#pragma once
// The Modbus request map: turns a native command text ("R78", "W90=0100"...)
// into one Modbus request of the connected instrument's family. Each family
// has ONE table of rows; a row yields a request model (function, start
// register, count, register values) that is rendered either as the upper-case
// hexadecimal body of a Modbus ASCII frame or as the PDU bytes of a Modbus
// RTU frame, so the two framings cannot drift apart.
//
// Rows are tried in table order; a "whole" key matches a command text equal
// to it, a "contains" key one that holds it anywhere (both case-sensitive).
// The first row that matches and applies builds the request.
//
// A request whose value cannot be carried faithfully (a number outside
// 0..65535, a parity letter the family cannot express, a malformed address or
// band number...) is refused: it yields no body and must not be sent; the
// reason is in ModbusRequest::strRefusal.
//
// Reset codes. The "W9F=" rows map the five-digit reset code that the reset
// dialog sends to the selector written into register 0xE0A0. The codes are
// the instruments' own values, kept in section "RESET CODES" of kor_vane.ini
// (one section for every user of the codes, so the dialog and the Modbus map
// can never disagree):
//
//   key           reset                                selector  default
//   InitEn        "Init En" (string 60111)             1         00001
//   TimeBands     time bands (string 60112)            2         00002
//   InputKdx52x   input, Kdx520/Kdx526 families (60113) 3        00003
//   Input         input, other instruments (60113)     3         00013
//   Full          full reset (string 60110)            4         00004
//   ResetHour     "Reset Hour" (string 60062)          5         00005
//   Dmd           DMD (string 330)                     -         00006
//   DmdPeak       DMD peak (string 334)                -         00007
//
// Dmd and DmdPeak are sent by the reset dialog only (no Modbus selector).
//
// The defaults are placeholders: set them to the firmware's codes. A value
// that is not exactly five decimal digits disables its row.
#include <vector>

#include "platform/CString.h"
#include "platform/Types.h"
#include "platform/HexDigit.h"

// The request table chosen for the connected instrument.
enum ModbusMapFamily {
    MODBUS_MAP_NONE = 0,
    MODBUS_MAP_LETTERFAM = 1, // IsSerialIXOrIAOrKdx472, IsRzv430, IsRzv6030, IsKdx507, IsKdx505
    MODBUS_MAP_IZ = 2,        // IsSerialIZ
    MODBUS_MAP_KDX52X = 3,    // IsKdx520Fam, IsKdx526Fam
    MODBUS_MAP_KDX7300 = 4,   // IsKdx7300OrKdx7140S
};

// Evaluates the family tests on g_pInstrument in their fixed order; the first
// that holds decides (IsKdx507/IsKdx505 rename the model when they hold).
ModbusMapFamily ModbusMapFamilyOfInstrument();

enum ModbusFraming {
    MODBUS_FRAMING_ASCII = 0,
    MODBUS_FRAMING_RTU = 1,
};

enum ModbusRequestStatus {
    MODBUS_REQUEST_NO_FAMILY = 0, // the instrument has no table (ASCII body "NONE")
    MODBUS_REQUEST_NO_MATCH = 1,  // no row of the table matched (empty body)
    MODBUS_REQUEST_BUILT = 2,
    MODBUS_REQUEST_REFUSED = 3, // matched, but must not be sent (see strRefusal)
};

struct ModbusRequest {
    ModbusRequestStatus nStatus = MODBUS_REQUEST_NO_MATCH;
    BYTE byFunction = 0; // 0x03 read holding registers, 0x10 write multiple registers
    WORD wStart = 0;
    WORD wCount = 0;
    std::vector<WORD> awValues; // the registers of a write
    CString strRefusal;
    // Side effects, applied by ModbusMapRequest when the request is built.
    BOOL bSetsLogicAddress = FALSE;
    CString strLogicAddress;
    BOOL bReopensPort = FALSE;
};

// The longest PDU the tables build (a time-band write) and the room the
// RTU renderers expect.
constexpr int MODBUS_PDU_ROOM = 255;

// Maps one command text for the connected instrument: "R63" reads the
// identification whatever the instrument; otherwise the family table decides.
// A built request applies its side effects: the "W84" row stores the new
// address in CInstrument::m_strLogicAddress (frames built later use it), the
// "W80" row sets CMainFrameState::m_bPortReopenPending.
ModbusRequest ModbusMapRequest(const CString& text, ModbusFraming framing);
// The same with a given table (no "R63" shortcut), side effects included.
ModbusRequest ModbusMapRequestInTable(ModbusMapFamily family, const CString& text, ModbusFraming framing);

// "NONE" without a family, empty when nothing was built, else the body:
// function, start, count and, for writes, byte count and values.
CString ModbusRenderAsciiBody(const ModbusRequest& request);
// Writes the PDU into out (MODBUS_PDU_ROOM bytes) and returns its length; 0
// when nothing was built.
int ModbusRenderRtuBody(const ModbusRequest& request, BYTE* out);

// The interfaces the request builder and the tests know by name.
CString BuildModbusAsciiRequest(CString text);
int BuildModbusRtuRequest(CString text, BYTE* out);
CString ModbusAsciiRequestLetterFam(CString text);
CString ModbusAsciiRequestIZ(CString text);
CString ModbusAsciiRequestKdx52x(CString text);
CString ModbusAsciiRequestKdx7300(CString text);
int ModbusRtuRequestLetterFam(CString text, BYTE* out);
int ModbusRtuRequestIZ(CString text, BYTE* out);
int ModbusRtuRequestKdx52x(CString text, BYTE* out);
int ModbusRtuRequestKdx7300(CString text, BYTE* out);

// --- reset codes ---
enum ResetCodeKind {
    RESET_CODE_INIT_EN = 0,      // selector 1
    RESET_CODE_TIME_BANDS,       // selector 2
    RESET_CODE_INPUT_KDX52X,     // selector 3, Kdx52x table
    RESET_CODE_INPUT,            // selector 3, Kdx7300 table
    RESET_CODE_FULL,             // selector 4
    RESET_CODE_RESET_HOUR,       // selector 5
    RESET_CODE_DMD,              // no selector
    RESET_CODE_DMD_PEAK,         // no selector
    RESET_CODE_KIND_COUNT
};

extern const char RESET_CODES_SECTION[]; // "RESET CODES"
// The settings key and default code of a kind.
const char* ResetCodeKey(ResetCodeKind kind);
const char* ResetCodeDefault(ResetCodeKind kind);
// The configured code of a kind; empty when the setting is not five digits.
CString GetResetCode(ResetCodeKind kind);

// Value of one hexadecimal digit (either case); -1 when it is not one.
inline int HexDigit(char c) { return HexDigitValue(c); }
