// The shapes each read's handler takes, ignores or falls back from, and the
// answers of other reads it must not take: one row per shape, grouped by
// read. A form narrower than its handler makes a good answer wait out its
// time-out; a wider one lets another read's answer be handled as this one's.
#include <gtest/gtest.h>

#include <string>

#include "EngineTestFrame.h"
#include "engine/AnswerForms.h"
#include "state/EngineCommand.h"

namespace {

// A KDX 9300 energy record: stamp, interval, 8 values of 6 characters.
const std::string kShapeEnergy9300 = "000150326" "15" "0033" "001.2k001.3k001.4k000.5k000.6k000.7k000.8k000.9k";
// The memory status: the four areas' flags and levels.
const std::string kShapeDataType = "1 1 0 0 075.0  100.0  000.0  000.0 ";
const std::string kShapeReadings = " 230.1  230.2  230.3    1.25   1.30   1.28  50.00 ";
// A sample record: stamp and four values of 7 characters.
const std::string kShapeSample = "000" "260315101500" "0230.12" "0001.25" "0049.98" "00.9800";
const std::string kSampleRecord = kShapeSample.substr(3); // a block's record: stamp and values (40)
const std::string kSampleHeader = "0001234001020304";
// Energy records: the two-value layout (interval 33, 001.2k and 0000.5),
// the HVL 7100 layout (hour, minute, T, then N values) and the KDX 9200
// family with six values (below release 5.19).
const std::string kEnergyTwoValues = "000150326" "33" "001.2k" "0000.5";
const std::string kEnergyHvlHead = "000150326" "0815" "15";
const std::string kEnergy9200Six = "000150326" "15" "0033" "001.2k001.3k001.4k000.5k000.6k000.7k";
std::string Values(int count) { return std::string(static_cast<size_t>(count) * 6, '0').replace(0, 6, "001.2k"); }
// Harmonics records: 12-character header (date, interval of 15 minutes)
// and 15-character header (T, date, interval), then 6 x 26 values of 5.
const std::string kHarmonics12 = "000" "150326" "033" + std::string(780, '0');
const std::string kHarmonics15 = "000" "15" "150326" "0033" + std::string(780, '1');
const std::string kIdentCode = "W50H00001";
// A schedule day: month and day, then entries of number, hour, minute, band.
const std::string kScheduleDay = "2406" "01060001" "02220002";
const std::string kHolidayFields = "1,0A," + std::string(80, '0');
const std::string kPeriod = "0700108002170031800419005220062300700008";

// "00" and the record count in two hexadecimal digits, then the records.
std::string SampleBlock(int count, const std::string& record, const std::string& tail = "")
{
    static const char* const hex = "0123456789ABCDEF";
    std::string block = std::string("000") + hex[count / 16] + hex[count % 16];
    for (int i = 0; i < count; ++i)
        block += record;
    return block + tail;
}

struct Shape {
    int command;
    std::string payload;
    bool taken;
    const char* what;
};

const Shape kShapes[] = {
    // ---- "R94": the memory status is stored at 35 characters; any other
    // length is ignored and the read hands back as usual.
    {CMD_R94, kShapeDataType, true, "the status of 35 characters"},
    {CMD_R94, "1 1 0 0 075.0  100.0", true, "a shorter status"},
    {CMD_R94, kShapeDataType + "000.0  000.0 ", true, "a longer status"},
    {CMD_R94, "1,1,0,0,075.0,100.0,000.0,000.0", true, "another length, fields separated by commas"},
    {CMD_R94, "1,1,0,0,075.0 ,100.0 ,000.0 ,000.0 ", true, "35 characters with commas"},
    {CMD_R94, "1 1", true, "the flags alone"},
    {CMD_R94, "E000", false, "the acknowledgement of the write before it"},
    {CMD_R94, kShapeEnergy9300, false, "an energy record of the download it paces"},
    {CMD_R94, kShapeReadings, false, "the readings"},
    {CMD_R94, "1 ECAP", false, "the refusal's letters inside text of no status"},

    // ---- "R7F" (register 0x7F of the small meters): outputs, wiring, one
    // character not used, the counter digit; another length is ignored.
    {CMD_R7F, "0000", true, "no outputs, first wiring, no counter"},
    {CMD_R7F, "2100", true, "two outputs, second wiring"},
    {CMD_R7F, "3001", true, "three outputs and counter 1"},
    {CMD_R7F, "21 0", true, "character 2 a blank"},
    {CMD_R7F, "21A1", true, "character 2 a letter"},
    {CMD_R7F, "2X00", true, "a wiring character other than 1"},
    {CMD_R7F, "210", true, "three digits: ignored by the decoder"},
    {CMD_R7F, "21000", true, "five digits: ignored by the decoder"},
    {CMD_R7F, "1.14B", false, "the release"},
    {CMD_R7F, "W50H00001", false, "the identification code"},
    {CMD_R7F, "1,0001,0,0", false, "an output channel's register"},
    {CMD_R7F, "9600,N,8,1", false, "the serial port register"},
    {CMD_R7F, "  230.1  230.2  230.3    1.2", false, "a share of the reading chain"},
    {CMD_R7F, "E000", false, "a write's acknowledgement"},

    // ---- "RD9" (299) and the day records: each line is used up to its
    // first "#"; "0000" ends the list; a line holding "E" is an error answer.
    {CMD_RD9_299, kScheduleDay, true, "a day record"},
    {CMD_RD9_299, kScheduleDay + "########", true, "a day record padded with #"},
    {CMD_RD9_299, kScheduleDay + "#" + std::string(71, '#'), true, "a day record padded to 88 characters"},
    {CMD_RD9_299, "0000", true, "the end mark"},
    {CMD_RD9_299, "0000############", true, "the end mark padded"},
    {CMD_RD9_299, kHolidayFields, true, "the holiday fields of the list's first read"},
    {CMD_RD9_299, kHolidayFields + "####", true, "the holiday fields padded"},
    {CMD_RD9_299, "########", true, "a record of padding alone: no day"},
    {CMD_RD9_299, "E001", true, "an error answer"},
    {CMD_RD9_299, "E000", false, "a write's acknowledgement"},
    {CMD_RD9_299, "E000####", false, "a write's acknowledgement padded"},
    {CMD_RD9_299, kShapeReadings, false, "the readings polled before"},
    {CMD_RD9_299, "24/06/03", false, "the date"},
    {CMD_RD9_299, "24", false, "shorter than a date, unpadded"},

    // ---- "R5B": a count in two hexadecimal digits and that many records of
    // one length; records the handler cannot read make it fall back to
    // single-record reads.
    {CMD_R5B, SampleBlock(3, kSampleRecord), true, "three records of 40 characters"},
    {CMD_R5B, SampleBlock(3, kSampleRecord.substr(0, 26)), true, "three records of 26 characters"},
    {CMD_R5B, SampleBlock(3, kSampleRecord.substr(0, 27)), true, "records of 27 characters: falls back"},
    {CMD_R5B, SampleBlock(2, kSampleRecord.substr(0, 30)), true, "records of 30 characters: falls back"},
    {CMD_R5B, SampleBlock(3, kSampleRecord.substr(0, 26), "0"), true, "a length no whole share of the block"},
    {CMD_R5B, SampleBlock(1, kSampleRecord.substr(0, 12)), true, "one record of its stamp alone"},
    {CMD_R5B, SampleBlock(0x1A, kSampleRecord.substr(0, 26)), true, "26 records"},
    {CMD_R5B, "E007", true, "the chain's end"},
    {CMD_R5B, "E007    ", true, "the chain's end padded"},
    {CMD_R5B, kShapeSample, false, "the single record read before it"},
    {CMD_R5B, kShapeDataType, false, "the memory status"},
    {CMD_R5B, SampleBlock(3, "0"), false, "records too short for their stamp"},
    {CMD_R5B, "000ECAP", false, "the refusal's letters where the count stands"},
    {CMD_R5B, "E000", false, "the acknowledgement W9D"},

    // ---- "R57": a stamp and values of 7 characters.
    {CMD_R57_57, kShapeSample, true, "a record of four values"},
    {CMD_R57_57, "E007", true, "the chain's end"},
    {CMD_R57_57, kSampleHeader, false, "the header read before it"},

    // ---- "R51", "R52": one energy record. The KDX 9200-family handler reads
    // any length; the HVL 7100 and two-value handlers end the download on a
    // length they do not know; a record with what cannot be a value is read
    // again. Every layout has its date at 3-8 and two digits at 9-10.
    {CMD_R51, kEnergyTwoValues, true, "two values, 23 characters"},
    {CMD_R51, kEnergyHvlHead + Values(2), true, "HVL 7100, two values (27)"},
    {CMD_R52, kEnergyHvlHead + Values(3), true, "HVL 7100, three values (33)"},
    {CMD_R52, kEnergyHvlHead + Values(4), true, "HVL 7100, four values (39)"},
    {CMD_R52, kEnergyHvlHead + Values(6), true, "HVL 7100, six values (51)"},
    {CMD_R52, kEnergyHvlHead + Values(8), true, "HVL 7100, eight values (63)"},
    {CMD_R52, kEnergy9200Six, true, "KDX 9200 family below 5.19: six values (51)"},
    {CMD_R52, kShapeEnergy9300, true, "KDX 9200 family: eight values (63)"},
    {CMD_R52, "000150326" "15" "0033" + std::string(42, '0'), true, "57 characters: values of 7, or the end"},
    {CMD_R52, "000150326" "15" "0033" + Values(5), true, "the family, five values: any length is read"},
    {CMD_R52, kShapeEnergy9300 + "000.1k", true, "the family, nine values"},
    {CMD_R52, kShapeEnergy9300 + "   ", true, "a record padded with blanks"},
    {CMD_R51, kEnergyTwoValues + "0", true, "two values, 24 characters: ends the download"},
    {CMD_R51, "000150326" "33", true, "the date and interval alone: ends the download"},
    {CMD_R52, "000150326" "15" "0033" "001.2k00?.3k", true, "a value that is none: read again"},
    {CMD_R52, "000XXXXXX" "15" "0033" + Values(8), true, "X where no date stands"},
    {CMD_R52, kShapeReadings, false, "the readings"},
    {CMD_R52, kShapeDataType, false, "the memory status"},
    {CMD_R52, "000 XX150326150033" + Values(8), false, "the several-record read's list"},
    {CMD_R51, kIdentCode, false, "the identification code"},
    {CMD_R51, "0001503", false, "shorter than the date and interval"},
    {CMD_R51, "000150326" "33" "001.2k\x01" "000.5", false, "a control character"},

    // ---- "R53": a harmonics record of 792 (12-character header) or 795
    // (15-character header) characters; any other length, or a header with
    // what cannot be a value, is read again.
    {CMD_R53, kHarmonics12, true, "792 characters"},
    {CMD_R53, kHarmonics15, true, "795 characters"},
    {CMD_R53, "000" "15032?" "033" + std::string(780, '0'), true, "a header that is no value: read again"},
    {CMD_R53, kHarmonics12.substr(0, 790), true, "790 characters: read again"},
    {CMD_R53, kHarmonics12 + "    ", true, "padded to 796: read again"},
    {CMD_R53, "000" "150326" "033", true, "the header alone: read again"},
    {CMD_R53, kShapeDataType, false, "the memory status"},
    {CMD_R53, kShapeReadings, false, "the readings"},
    {CMD_R53, "000150326", false, "shorter than the header"},

    // ---- "R57" (51 and 57): a stamp and values of 7 characters; a record
    // of another length is read again.
    {CMD_R57, kShapeSample, true, "a record of four values (older chain)"},
    {CMD_R57, kShapeSample.substr(0, 15), true, "the stamp alone"},
    {CMD_R57_57, kShapeSample + "0000.12", true, "five values"},
    {CMD_R57_57, kShapeSample.substr(0, 40), true, "a value cut short: read again"},
    {CMD_R57_57, kShapeSample + "  ", true, "padded: read again"},
    {CMD_R57_57, "000" "26031510 500" + kShapeSample.substr(15), true, "a blank in the stamp: no date, counted"},
    {CMD_R57_57, "000" "269915101500" + kShapeSample.substr(15), true, "a stamp that is no date: counted"},
    {CMD_R57, "E007", true, "the chain's end (older chain)"},
    {CMD_R57_57, "000" "261399101500" "0230.1", false, "no date where the stamp stands, another length"},
    {CMD_R57_57, kShapeReadings, false, "the readings"},
    {CMD_R57_57, kShapeDataType, false, "the memory status"},

    // ---- "R63": the nine-character identification code. The search probe
    // takes it in either case and ignores any other length; the keep-alive
    // after a queued step takes any answer.
    {CMD_R63_55, kIdentCode, true, "the code"},
    {CMD_R63_55, "txa000123", true, "the code in lower case"},
    {CMD_R63_55, kIdentCode + "  ", true, "the code padded"},
    {CMD_R63_55, " " + kIdentCode, true, "the code behind a blank"},
    {CMD_R63_55, "E000", true, "an instrument without a serial number"},
    {CMD_R63_55, "E001", true, "an error code"},
    {CMD_R63_55, "1.50", false, "the release"},
    {CMD_R63_55, "KDX 9300", false, "a type text"},
    {CMD_R63_55, kShapeReadings, false, "the readings"},
    {CMD_R63_55, "W50H0000", false, "eight characters"},
    {CMD_R63_55, "W50H.0001", false, "nine characters that are no code"},

    // ---- "RAB", "RAC": the number at positions 0-1.
    {CMD_RAB, "1", true, "one digit"},
    {CMD_RAB, "01", true, "two digits"},
    {CMD_RAC, "06", true, "six counters"},
    {CMD_RAC, "6 ", true, "one digit and a blank"},
    {CMD_RAC, " 8", true, "a blank and one digit"},
    {CMD_RAC, "08      ", true, "the number in a field of blanks"},
    {CMD_RAB, kShapeDataType, false, "the memory status"},
    {CMD_RAB, "1.50", false, "the release"},
    {CMD_RAB, "1ECAP", false, "the refusal's letters behind a digit"},

    // ---- "R70", "R71": two-digit fields at 0, 3 and 6, one separator
    // between; positions 0-7 are read.
    {CMD_R70_88, "21/03/09", true, "a date"},
    {CMD_R71_89, "14:05:20", true, "a time"},
    {CMD_R70_88, "24.06.03", true, "other separators"},
    {CMD_R70_88, "24/06/03,2", true, "the date and the weekday"},
    {CMD_R71_89, "14:05:20    ", true, "the time padded"},
    {CMD_R70_88, "2406", false, "shorter than the fields"},
    {CMD_R70_88, "0100.00", false, "an input register"},
    {CMD_R70_88, kShapeDataType, false, "the memory status"},

    // ---- "RD1.1" to "RD1.A": eight switching points of five characters,
    // stored as received from 40 characters on (the ETX counts).
    {CMD_RD1_1, kPeriod, true, "eight switching points"},
    {CMD_RD1_2, kPeriod.substr(0, 39), true, "39 characters: the ETX makes the fortieth"},
    {CMD_RD1_3, "07001", true, "one switching point: nothing stored"},
    {CMD_RD1_A, "--001" + kPeriod.substr(5), true, "an hour that is no number"},
    {CMD_RD1_4, kPeriod + "   ", true, "the points padded"},
    {CMD_RD1_1, kHolidayFields, false, "the holiday fields"},
    {CMD_RD1_1, kShapeReadings, false, "the readings"},
    {CMD_RD1_1, "E000", false, "a write's acknowledgement"},

    // ---- The acknowledgement (writes, and reads without a handler of
    // their own): the first four characters are the code.
    {CMD_W90, "E000", true, "done"},
    {CMD_W90, "E008", true, "refused"},
    {CMD_W90, "E00", true, "a short code: not done"},
    {CMD_W90, "E000  ", true, "done, padded"},
    {CMD_W90, "E001####", true, "a code padded"},
    {CMD_W90, "ECAP  ", true, "the refusal padded"},
    {CMD_R60, "E000", true, "a read without a handler: its code"},
    {CMD_RUC, "E000", true, "a read without a handler: its code"},
    {CMD_RIC, "0123.4 5678.9 ABC", true, "a read without a handler: any text, ignored"},
    {CMD_RUC, "E001  ", true, "a read without a handler: a code padded"},
    {CMD_RIC, "12\x01", false, "a control character: no text"},
    {CMD_W90, kShapeReadings, false, "the readings"},
    {CMD_W90, "1.50x", false, "five characters that are no code"},

    // ---- "R5F": register items; the decoder reads characters 1 and 2 of an
    // item's name as the register, in either case, and not character 0.
    {CMD_R5F, "W80=9600,N;W84=01;", true, "items named with W"},
    {CMD_R5F, "w7f=2100;W84=01;", true, "an item named in lower case"},
    {CMD_R5F, "R84=01;", true, "an item whose first letter is not W"},
    {CMD_R5F, "W7f=2100;", true, "a register in lower-case digits"},
    {CMD_R5F, "VER=1;OA=00;OD=00", false, "the configuration answer"},
    {CMD_R5F, kShapeReadings, false, "the readings"},

    // ---- "R7F.001" and "R7F.002": the keys the handlers and their field
    // parsers look for.
    {CMD_R7F_001, "xWIN=1", true, "the window option"},
    {CMD_R7F_001, "xOA=01;HAR", true, "the harmonics option of a KDX 507"},
    {CMD_R7F_001, "X03,02,00", true, "an I/O code behind the skipped character"},
    {CMD_R7F_001, "10.01 HAR", false, "a release with its option letters"},
    {CMD_R7F_001, "KDX 507 HAR", false, "a type text with the harmonics option"},
    {CMD_R7F_001, "1.05 BAND", false, "a release whose letters hold a key"},
    {CMD_R7F_001, "W84=01;", false, "a setup item"},
    {CMD_R7F_002_149, "RMSN=0003.000;MSV3=0750.000", true, "full scales of the second set"},
    {CMD_R7F_002_149, "RMSA3=0001.000;MSW3=0750.000", true, "three-phase full scales"},
    {CMD_R7F_002_149, kShapeReadings, false, "the readings"},

    // ---- "R80" (register 0x80): the baud rate, then the parity letter.
    {CMD_R80, "9600,N", true, "baud and parity"},
    {CMD_R80, "19200,E", true, "baud and parity"},
    {CMD_R80, "9600,N,8,1", true, "baud, parity, data and stop bits"},
    {CMD_R80, "0,96,O,8,1", true, "behind a port number"},
    {CMD_R80, "1,0001,0,0", false, "an output channel's register"},
    {CMD_R80, "0100.00", false, "an input register"},

    // ---- The download reads end on a payload that begins with their
    // chain's end code.
    {CMD_R52, "E004", true, "the end of the energy records"},
    {CMD_R52, "E004      ", true, "the end padded"},
    {CMD_R52_001, "E004 XX", true, "the end of a list, padded"},
    {CMD_R53, "E006##", true, "the end of the harmonics, padded"},
    {CMD_R56_56, "E007  ", true, "the end of the samples, padded"},
    {CMD_R59, "E005 ", true, "the end of the archive, padded"},
    {CMD_R52, "E005  ", false, "another chain's end, padded"},
    {CMD_R52, "E000", false, "the acknowledgement W86"},

    // ---- "ECAP" is the refusal where a code stands; elsewhere the form
    // judges the text.
    {CMD_R63_55, "ECAP", true, "the refusal"},
    {CMD_R5F, "ECAP  ", true, "the refusal padded"},
    {CMD_R7F_001, "xxECAPxx", false, "the letters inside text of no configuration"},
    {CMD_R78, "1.5ECAP", false, "the letters inside text of no release"},
    {CMD_R7F_004, "KDX ECAP", true, "a type text that holds the letters"},
};

class AnswerShapesTest : public ::testing::Test {
protected:
    void SetUp() override { frame.FillCommandTable(); }
    EngineTestFrame frame;
};

} // namespace

TEST_F(AnswerShapesTest, EachReadTakesEveryShapeOfItsHandlerAndNoOtherReadsAnswer)
{
    for (const Shape& s : kShapes) {
        const AnswerForm form = AnswerFormOf(s.command, frame.m_astrCommandText[s.command]);
        EXPECT_EQ(AnswerHasForm(form, s.payload.c_str()) != FALSE, s.taken)
            << frame.m_astrCommandText[s.command].str() << " (" << s.command << "), " << s.what << ": \""
            << s.payload << "\"";
    }
}

// What the frame check reads besides the payload: the request in flight,
// the link, the identification code and the answer taken last, all in the
// one state handed to it.
TEST_F(AnswerShapesTest, TheFrameIsJudgedAgainstTheStateHandedToIt)
{
    auto framed = [](const std::string& payload) {
        std::string f = "\x02" + payload + "\x03";
        unsigned char bcc = 0;
        for (char c : f)
            bcc ^= static_cast<unsigned char>(c);
        return CString((f + static_cast<char>(bcc)).c_str());
    };
    AnswerFormState state;
    state.command = CMD_R7F_004;
    state.text = "R7F.004";
    state.serialNumber = "WXAH00123";
    EXPECT_TRUE(AnswerFitsState(state, framed("KDX 9300")));
    EXPECT_FALSE(AnswerFitsState(state, framed("WXAH00123")));
    EXPECT_TRUE(AnswerFitsState(state, CString("junk") + framed("KDX 9300"))) << "bytes before STX";
    state.modbus = TRUE;
    EXPECT_TRUE(AnswerFitsState(state, framed("57584148")));

    state = AnswerFormState();
    state.command = CMD_R5B;
    state.text = "R5B";
    const std::string block = SampleBlock(2, kSampleRecord);
    EXPECT_TRUE(AnswerFitsState(state, framed(block)));
    // The same block again after it was taken: the line's repeat.
    state.lastCommand = CMD_R5B;
    state.lastPayload = block.c_str();
    EXPECT_FALSE(AnswerFitsState(state, framed(block)));

    // The state of the frame: the request in flight, its text and link.
    g_nCurrentCommand = CMD_R94;
    frame.m_bModbus = FALSE;
    const AnswerFormState now = CurrentAnswerFormState(frame);
    EXPECT_EQ(now.command, CMD_R94);
    EXPECT_EQ(now.text, "R94");
    EXPECT_FALSE(now.modbus);
    EXPECT_TRUE(frame.AnswerFitsRequest(framed("1,1,0,0,075.0,100.0")));
    EXPECT_FALSE(frame.AnswerFitsRequest(framed(kShapeEnergy9300)));
}
