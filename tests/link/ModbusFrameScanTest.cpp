// Finding Modbus answer frames among what a line delivers for one request:
// stray bytes and NULs around them, the request echoed by a two-wire line,
// damaged and cut frames. Frames are plain Modbus RTU (CRC-16, low byte
// first) and ASCII (":", hexadecimal pairs, LRC, CR LF).
#include "ModbusTestSupport.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

using namespace modbus_test;

namespace {

std::string Rtu(const std::string& hex)
{
    std::string bytes = Unhex(hex);
    bytes.resize(bytes.size() + 2);
    ModbusCrc16(reinterpret_cast<BYTE*>(bytes.data()), static_cast<int>(bytes.size()) - 2);
    return bytes;
}

std::string Ascii(const std::string& hex) { return ":" + hex + ModbusLrc(hex).str() + "\r\n"; }

std::string Framed(const std::string& hex, bool ascii) { return ascii ? Ascii(hex) : Rtu(hex); }

// One check byte (RTU) or LRC digit (ASCII) wrong; a data byte changed.
std::string BadCheck(const std::string& frame, bool ascii)
{
    std::string bytes = frame;
    bytes[bytes.size() - (ascii ? 3 : 1)] ^= 0x01;
    return bytes;
}
std::string BadData(const std::string& frame, bool ascii)
{
    std::string bytes = frame;
    bytes[ascii ? 8 : 4] = ascii ? (bytes[8] == '5' ? '6' : '5') : static_cast<char>(bytes[4] ^ 0x10);
    return bytes;
}

// A read of two registers (the instrument at address 01), its answer, the
// answer of another request, and a write with its acknowledgement.
const char* kRead = "0103E0A00002";
const char* kReadAnswer = "0103041234ABCD";
const char* kOtherAnswer = "01030A57303048303030303031";
const char* kWrite = "0110E0A000010200FF";
const char* kWriteAck = "0110E0A00001";

enum class Piece { Stray, Nuls, Noise, Echo, EchoCut, Answer, Other, Cut, BadCrc, BadByte, Head, Address, Start, OtherCut };

struct Case {
    const char* name;
    std::vector<Piece> pieces;
    std::vector<Piece> frames; // the pieces found as frames, in order
    int echoes;
    bool waits; // bytes must be kept for a frame or echo still arriving
    // Bytes passed over (before a later frame, or left behind for good)
    // began as an answer to the request (its own answer may be the one cut
    // short or damaged).
    bool cut = false;
    // The bytes kept at the end begin as an answer to the request (for a
    // write, its echo still arriving does too: it starts like the
    // acknowledgement).
    enum Tail { NoAnswer, Answer, WriteEcho } tail = NoAnswer;
};

const std::vector<Case> kReadCases = {
    {"answer alone", {Piece::Answer}, {Piece::Answer}, 0, false},
    {"stray before", {Piece::Stray, Piece::Answer}, {Piece::Answer}, 0, false},
    {"NULs before", {Piece::Nuls, Piece::Answer}, {Piece::Answer}, 0, false},
    {"noise before", {Piece::Noise, Piece::Answer}, {Piece::Answer}, 0, false},
    {"stray after", {Piece::Answer, Piece::Nuls}, {Piece::Answer}, 0, false},
    {"stray between two", {Piece::Other, Piece::Stray, Piece::Nuls, Piece::Answer}, {Piece::Other, Piece::Answer}, 0,
        false},
    {"stray alone", {Piece::Stray}, {}, 0, false},
    {"NULs alone", {Piece::Nuls}, {}, 0, false},
    {"echo then answer", {Piece::Echo, Piece::Answer}, {Piece::Answer}, 1, false},
    {"stray, echo, answer", {Piece::Nuls, Piece::Echo, Piece::Answer}, {Piece::Answer}, 1, false},
    {"echo, stray, answer", {Piece::Echo, Piece::Stray, Piece::Answer}, {Piece::Answer}, 1, false},
    {"echo alone", {Piece::Echo}, {}, 1, false},
    {"stray then echo alone", {Piece::Noise, Piece::Echo}, {}, 1, false},
    {"echo still arriving", {Piece::EchoCut}, {}, 0, true, false, Case::WriteEcho},
    {"stray, echo still arriving", {Piece::Nuls, Piece::EchoCut}, {}, 0, true, false, Case::WriteEcho},
    {"answer cut", {Piece::Cut}, {}, 0, true, false, Case::Answer},
    {"echo, answer cut", {Piece::Echo, Piece::Cut}, {}, 1, true, false, Case::Answer},
    {"check damaged", {Piece::BadCrc}, {}, 0, false, true},
    {"data damaged", {Piece::BadByte}, {}, 0, false, true},
    {"echo, damaged answer", {Piece::Echo, Piece::BadCrc}, {}, 1, false, true},
    {"damaged, then the answer again", {Piece::BadByte, Piece::Answer}, {Piece::Answer}, 0, false, true},
    {"cut, then the answer again", {Piece::Cut, Piece::Stray, Piece::Answer}, {Piece::Answer}, 0, false, true},
    {"damaged between two", {Piece::Other, Piece::BadCrc, Piece::Answer}, {Piece::Other, Piece::Answer}, 0, false,
        true},
    {"its head alone, then another answer", {Piece::Head, Piece::Other}, {Piece::Other}, 0, false, true},
    {"another answer cut, then the answer", {Piece::OtherCut, Piece::Answer}, {Piece::Answer}, 0, false, false},
    {"its head alone at the end", {Piece::Other, Piece::Head}, {Piece::Other}, 0, true, false, Case::Answer},
    {"another answer cut at the end", {Piece::Answer, Piece::OtherCut}, {Piece::Answer}, 0, true, false},
    {"its address alone at the end", {Piece::Other, Piece::Address}, {Piece::Other}, 0, true, false, Case::Answer},
    {"its address alone, then another answer", {Piece::Address, Piece::Other}, {Piece::Other}, 0, false, true},
    // Cut right after address and function, the next frame's address where
    // its byte count would be: two heads cut, then a whole frame.
    {"its head twice, then another answer", {Piece::Head, Piece::Head, Piece::Other}, {Piece::Other}, 0, false, true},
    {"another answer cut, its head, then another answer", {Piece::OtherCut, Piece::Head, Piece::Other},
        {Piece::Other}, 0, false, true},
    // In ASCII, its colon and half its address: anyone's frame, its own too.
    {"its start alone, then another answer", {Piece::Start, Piece::Other}, {Piece::Other}, 0, false, true},
    {"its start alone at the end", {Piece::Other, Piece::Start}, {Piece::Other}, 0, true, false, Case::Answer},
    {"cut, then another answer still arriving", {Piece::Cut, Piece::OtherCut}, {}, 0, true, true},
    // A repeat cut short right before the answer, itself cut or damaged.
    {"another answer cut, then the answer cut", {Piece::OtherCut, Piece::Cut}, {}, 0, true, false, Case::Answer},
    {"another answer cut, then the answer damaged, then another", {Piece::OtherCut, Piece::BadByte, Piece::Other},
        {Piece::Other}, 0, false, true},
};

std::string PieceBytes(Piece piece, bool ascii, const std::string& request, const std::string& answer)
{
    switch (piece) {
    case Piece::Stray: return ascii ? std::string("x \r\n") : std::string("\xFF", 1);
    case Piece::Nuls: return std::string(3, '\0');
    case Piece::Noise: return std::string("\x7F \r\n\xFF", 5);
    case Piece::Echo: return request;
    case Piece::EchoCut: return request.substr(0, request.size() - 3);
    case Piece::Answer: return answer;
    case Piece::Other: return Framed(kOtherAnswer, ascii);
    case Piece::Cut: return answer.substr(0, answer.size() - 2);
    case Piece::BadCrc: return BadCheck(answer, ascii);
    case Piece::BadByte: return BadData(answer, ascii);
    case Piece::Head: return answer.substr(0, ascii ? 5 : 2);
    case Piece::Address: return answer.substr(0, ascii ? 3 : 1);
    case Piece::Start: return answer.substr(0, ascii ? 2 : 1);
    case Piece::OtherCut: {
        const std::string other = Framed(kOtherAnswer, ascii);
        return other.substr(0, other.size() / 2);
    }
    }
    return std::string();
}

void CheckCases(const std::vector<Case>& cases, const char* requestHex, const char* answerHex)
{
    for (const bool ascii : {false, true}) {
        const std::string request = Framed(requestHex, ascii);
        const std::string answer = Framed(answerHex, ascii);
        for (const Case& c : cases) {
            std::string line;
            std::vector<ModbusFrameSpan> expected;
            for (const Piece piece : c.pieces) {
                const std::string bytes = PieceBytes(piece, ascii, request, answer);
                if (std::find(c.frames.begin(), c.frames.end(), piece) != c.frames.end())
                    expected.push_back(ModbusFrameSpan{static_cast<int>(line.size()), static_cast<int>(bytes.size())});
                line += bytes;
            }
            const ModbusFrameScan scan = ModbusScanFrames(line.data(), static_cast<int>(line.size()), request.data(),
                static_cast<int>(request.size()), ascii ? TRUE : FALSE);
            const std::string what = std::string(ascii ? "ASCII " : "RTU ") + requestHex + ": " + c.name;
            ASSERT_EQ(scan.frames.size(), expected.size()) << what;
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(scan.frames[i].offset, expected[i].offset) << what;
                EXPECT_EQ(scan.frames[i].length, expected[i].length) << what;
            }
            EXPECT_EQ(scan.echoes, c.echoes) << what;
            EXPECT_EQ(scan.cutAnswer, c.cut) << what;
            const bool write = std::string(requestHex) == kWrite;
            EXPECT_EQ(scan.tailIsAnswer, c.tail == Case::Answer || (write && c.tail == Case::WriteEcho)) << what;
            if (c.waits)
                EXPECT_GE(scan.waitFrom, 0) << what;
        }
    }
}

TEST(ModbusFrameScan, ReadAnswerAmongStrayEchoAndDamage) { CheckCases(kReadCases, kRead, kReadAnswer); }

TEST(ModbusFrameScan, WriteAcknowledgementAmongStrayEchoAndDamage)
{
    // The echo of a write starts like its acknowledgement (address,
    // function, register, count): it is still never taken as one.
    CheckCases(kReadCases, kWrite, kWriteAck);
}

TEST(ModbusFrameScan, EchoOfAReadOfRegisterZeroIsNoAnswer)
{
    // ASCII: a read request is itself a well-formed frame; RTU: a read of
    // register 0000 looks like a short answer head.
    for (const bool ascii : {false, true}) {
        const std::string request = Framed("010300000002", ascii);
        const ModbusFrameScan scan = ModbusScanFrames(request.data(), static_cast<int>(request.size()), request.data(),
            static_cast<int>(request.size()), ascii ? TRUE : FALSE);
        EXPECT_TRUE(scan.frames.empty()) << ascii;
        EXPECT_EQ(scan.echoes, 1) << ascii;
    }
}

TEST(ModbusFrameScan, AsciiFrameNeedsItsLrcAndLineEnd)
{
    struct AsciiCase {
        const char* bytes;
        int length; // of the frame, 0 incomplete, -1 no frame
    } cases[] = {
        {":0103041234ABCD3A\r\n", 19},
        {":0103041234ABCD3B\r\n", -1}, // wrong LRC
        {":0103041234ABCE3A\r\n", -1}, // a digit changed
        {":0103041234ABCD3A\n", -1},   // no CR
        {":0103041234ABCG3A\r\n", -1},  // not hexadecimal
        {":0103041234ABCD3\r\n", -1},  // odd digit count
        {":01\r\n", -1},               // too short for address, function and LRC
        {":0103041234AB", 0},
        {":0103041:0103041234ABCD3A\r\n", -1},
    };
    for (const AsciiCase& c : cases)
        EXPECT_EQ(ModbusFrameLength(c.bytes, static_cast<int>(std::strlen(c.bytes)), TRUE), c.length) << c.bytes;
    // The LRC of the first row by hand: 01+03+04+12+34+AB+CD = 0x1C6, two's complement of C6.
    EXPECT_EQ(Ascii(kReadAnswer), ":0103041234ABCD3A\r\n");
}

TEST(ModbusFrameScan, NothingWithoutBytesOrRequest)
{
    EXPECT_TRUE(ModbusScanFrames(nullptr, 0, nullptr, 0, FALSE).frames.empty());
    const std::string answer = Rtu(kReadAnswer);
    // No request sent: frames are still found, nothing is an echo.
    const ModbusFrameScan scan = ModbusScanFrames(answer.data(), static_cast<int>(answer.size()), nullptr, 0, FALSE);
    ASSERT_EQ(scan.frames.size(), 1u);
    EXPECT_EQ(scan.echoes, 0);
}

} // namespace
