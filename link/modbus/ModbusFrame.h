#pragma once
// Modbus ASCII and RTU framing. Requests: the body of the request map
// (link/modbus/ModbusTables.h) behind the instrument's address, closed by the LRC
// and CR LF (ASCII) or the CRC-16, low byte first (RTU). Answers: every
// Modbus answer is turned back into a native answer frame (STX, text, ETX,
// XOR check) so the scanner and the dispatcher only ever see native frames;
// a read answer gives its data as upper-case hexadecimal text, a write
// acknowledgement the text "E000", an exception answer to a write the
// refusal text below, anything else the empty text.
//
// Wiring in the link:
//  - BuildRequestFrame: on a Modbus link (m_bModbus) call
//        BuildModbusRequestFrame(nCommand)
//    and nothing else. It sets g_nCurrentCommand, builds the request into
//    g_pSendBuffer / g_nSendLength and writes the capture request line. When
//    it returns FALSE the request must not be sent: g_nSendLength is 0, the
//    buffer is zeroed and the capture log (when on) says why; treat it like a
//    Modbus answer that converts to nothing (LINK_PREPARE, no retry).
//  - LINK_RECEIVE, after a read: ASCII: native = ModbusAnswerToNative(
//        g_pReceiveBuffer + 1, g_nReceiveLength - 1, TRUE) (the ":" dropped);
//    RTU: ModbusAnswerToNative(g_pReceiveBuffer, g_nReceiveLength, FALSE).
//    Write it over the receive buffer from its start (NUL-terminated), set
//    g_nReceiveLength = g_nScanStart + its length and scan it; an empty
//    result drops the request (LINK_PREPARE). Only a frame ModbusScanFrames
//    finds is converted: bytes without one are no answer, and the wait goes
//    on to the time-out.
//  - Serial read on a Modbus link: ModbusSettleInputCount below.
#include <functional>
#include <vector>

#include "platform/CString.h"
#include "platform/Types.h"

// Two upper-case hexadecimal digits with a leading "0".
CString ByteToHex2(BYTE value);

// The LRC of the Modbus ASCII standard over a text of hexadecimal pairs: the
// two's complement of the 8-bit sum of the pairs, as two upper-case digits.
// A lone last character counts alone; a pair without a leading hexadecimal
// digit counts 0.
CString ModbusLrc(const CString& hexText);

// CRC-16/MODBUS of data[0..length-1], stored at data[length] (low byte) and
// data[length + 1].
void ModbusCrc16(BYTE* data, int length);
WORD ModbusCrc16Value(const BYTE* data, int length);

// The instrument's Modbus address from CInstrument::m_strLogicAddress: one or
// two hexadecimal digits ("1" is address 01). FALSE for anything else.
BOOL ModbusAddressByte(const CString& logicAddress, BYTE* out);

// STX, text, ETX and the XOR of all three.
CString NativeAnswerFrame(const CString& text);

// The address the last request was sent to ("" before the first). Answers
// are checked against it, so the acknowledgement of an address write, which
// comes from the old address, is not lost; without it the instrument's
// address is used.
extern CString g_strModbusRequestAddress;

// The native text of an exception answer to a write: the instrument refused
// the write ("Modbus exception 02"). A write's handler takes it like any
// code other than "E000"; it is never an acknowledgement.
CString ModbusRefusalText(int exceptionCode);
BOOL IsModbusRefusalText(const CString& text);

// Answer conversions.
// t: the received text after the ":", still ending with the LRC and CR LF.
CString ModbusAsciiAnswerToNative(const CString& t);
CString ModbusRtuAnswerToNative(const BYTE* bytes, int length);
// The received bytes: for ASCII those after the ":" (the text ends at the
// first NUL), for RTU all of them.
CString ModbusAnswerToNative(const char* received, int length, BOOL bAscii);

// Splitting what arrived for one request into answer frames. The length of
// the complete frame at the start of the bytes: ASCII ":" up to LF; RTU by
// its function (03: byte count + 5, 10: 8, exception: 5) with a good CRC.
// 0 while the frame is incomplete, -1 when the bytes are no frame.
int ModbusFrameLength(const char* bytes, int length, BOOL bAscii);

// The answer frames among the bytes received for one request, wherever they
// start: frames with a good CRC or LRC (see ModbusFrameLength), in order.
// Stray bytes, NULs, damaged or cut frames between them are passed over, and
// the request's own bytes (echoed by a two-wire line) are never a frame.
// waitFrom: where bytes that may still grow into a frame or an echo start,
// behind the last complete one (-1: none). cutAnswer: bytes passed over
// (before a later frame, or before waitFrom, or left at the end when nothing
// there may grow into a frame) began as an answer to the request would (its address and function, or
// exception, and for a read the byte count where it came): an answer cut
// short or damaged, which may have been the request's own. tailIsAnswer:
// the bytes from waitFrom begin as such an answer (one on its way, or cut).
struct ModbusFrameSpan {
    int offset = 0;
    int length = 0;
};
struct ModbusFrameScan {
    std::vector<ModbusFrameSpan> frames;
    int echoes = 0;
    int waitFrom = -1;
    bool cutAnswer = false;
    bool tailIsAnswer = false;
};
ModbusFrameScan ModbusScanFrames(const char* bytes, int length, const char* request, int requestLength, BOOL bAscii);

// Whether one answer frame (ASCII with its ":") answers the request
// (ASCII text or RTU bytes as sent): the same address and function (or its
// exception), for a read the byte count of the registers asked for, for a
// write the register and count written.
BOOL ModbusAnswerFitsRequest(const char* frame, int length, const char* request, int requestLength, BOOL bAscii);

// A frame as the capture log shows it: ASCII its text, RTU its bytes in
// hexadecimal.
CString ModbusFrameForCapture(const char* frame, int length, BOOL bAscii);

// Builds the Modbus request of command nCommand (see the wiring above).
// Address: the instrument's address as it was before this request (an
// address write takes effect from the next frame).
BOOL BuildModbusRequestFrame(int nCommand);

// The serial read of a Modbus answer: waits 200 ms, takes the input count,
// waits 200 ms more, then takes the count again until two counts agree.
// Between two counts `pump` handles pending events and the line is given
// gapMs to deliver more bytes (back-to-back counts agree while an answer is
// still arriving at a low rate, and the rest would be lost). Returns the
// settled count, or -1 when pump returns FALSE (the main window is gone).
int ModbusSettleInputCount(const std::function<int()>& inputCount, const std::function<BOOL()>& pump,
    int gapMs);
// The pause for ModbusSettleInputCount: four characters at the rate.
int ModbusQuietGapMs(int baudRate);
