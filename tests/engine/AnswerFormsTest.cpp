// The answer check: each command takes the answers it can get from an
// instrument, and the answer of another command of the read sequence that
// a repeating line delivers late is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "EngineTestFrame.h"
#include "engine/AnswerForms.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"

namespace {

// A KDX 9300 energy record: stamp, interval, 8 values of 6 characters.
const std::string kEnergy9300 = "000150326" "15" "0033" "001.2k001.3k001.4k000.5k000.6k000.7k000.8k000.9k";
// An HVL 7100 record with two values: hour, minute, interval.
const std::string kEnergyHvl = "000150326" "0815" "15" "001.2k000.5k";
// A sample record: stamp and four values of 7 characters.
const std::string kSample = "000" "260315101500" "0230.12" "0001.25" "0049.98" "00.9800";
// A min/max archive description: start, twelve flags, ratios, interval.
const std::string kArchiveC = "0" "26031510" "0000" "110000000000" "0001" "0001" "0015";
// The memory status: the four areas' flags and levels.
const std::string kDataType = "1 1 0 0 075.0  100.0  000.0  000.0 ";

// A fixed-position setup record (KDX 500 and KDX 530 from release 3.00):
// fields at fixed places between commas.
const std::string kFixedRecord = "0,96,N,8,1,1,01,0005,00000100,15,000000000000,0000000000000000,"
                                 "000000000000000000,000000000000,00000000000000000,000000000000000000,0000000000,00";

// Answers of the commands whose answers have a form, as instruments give
// them (the simulator's families included).
const std::map<int, std::vector<std::string>> kOwnAnswers = {
    {CMD_R63_55, {"W00H00001", "txa000123", "E001"}},
    {CMD_R78, {"1.50", "3.05M", "2.15", "10.01 HAR", "E001"}},
    {CMD_R7F_004, {"KDX 9300-F4", "KDX 9300", "RZV 6040", "E001"}},
    {CMD_R7F_001,
        {"VER=1;OA=00;OD=00;ID=00;SP=00;RAM=0128", "VER=1;OA=00;OD=00;ID=00;SP=00;TOU=5", "ROA=01;OD=02;ID=04;SP=01",
            "X03,02,00", "03,02,00,00", "xOA=01;TOU=1;T=F", "MC=02", "E001"}},
    {CMD_R7F_002_149, {"VER=1;OA=00;OD=00;ID=00;SP=00", "RKTA=0001.000;FSA=0005.000;Memo=FRD", "CSDO=2250;NM=1",
                           "KTA=1;KTV=1;KTI=1;FA=5;", "0", "E001"}},
    {CMD_R5F, {"W80=0,96,N,8,1;W84=01;", "W7F=3;", kFixedRecord, "E001"}},
    // The RAM download: records of each layout and the chain's end code.
    {CMD_R51, {"000150326" "33" "001.2k" "0000.5", "E004"}},
    {CMD_R52, {kEnergy9300, "000150326" "15" "0033" "001.2k001.3k001.4k000.5k000.6k000.7k", kEnergyHvl, "000150326" "33" "001.2k" "0000.5", "E004"}},
    {CMD_R52_001, {"000 XX00" + kEnergy9300.substr(3) + " XX00" + kEnergy9300.substr(3), "E004"}},
    {CMD_R53, {"000" "150326" "033" + std::string(780, '0'), "000" "15" "150326" "0033" + std::string(780, '1'), "E006"}},
    {CMD_R56, {"0001234001020304", "E007"}},
    {CMD_R56_56, {"0001234001020304", "E007"}},
    {CMD_R57, {kSample, "E007"}},
    {CMD_R57_57, {kSample, "E007"}},
    {CMD_R5B, {"00003" + kSample.substr(3, 26) + kSample.substr(3, 26) + kSample.substr(3, 26), "E007"}},
    {CMD_R58, {"0" "11" + std::string(150, '0'), kArchiveC, "0000110000000000", "E005"}},
    {CMD_R59, {"0123456781234", "0 XX2603151015+1234-0012+0230-0229", "007EA0003000F000A001E0000000000000064", "E005"}},
    {CMD_R94, {kDataType, "0 0 0 0 000.0  000.0  000.0  000.0 ", "E001"}},
};

// The code that ends each download chain.
const std::map<int, const char*> kEndCodes = {
    {CMD_R51, "E004"}, {CMD_R52, "E004"}, {CMD_R52_001, "E004"}, {CMD_R53, "E006"}, {CMD_R56, "E007"},
    {CMD_R56_56, "E007"}, {CMD_R57, "E007"}, {CMD_R57_57, "E007"}, {CMD_R5B, "E007"}, {CMD_R58, "E005"},
    {CMD_R59, "E005"},
};

// What a step of a download gets, late, on a line that repeats: the answer
// of the step before it.
struct Repeat {
    int command;
    std::string answer;
    const char* what;
};
const Repeat kRepeatsOfThePreviousStep[] = {
    {CMD_R51, "E000", "the acknowledgement W86"},
    {CMD_R52, "E000", "the acknowledgement W86"},
    {CMD_R52, kDataType, "the memory status"},
    {CMD_R52_001, "E000", "the acknowledgement W86"},
    {CMD_R52_001, kEnergy9300, "the single record read before"},
    {CMD_R53, "E000", "the acknowledgement W8B"},
    {CMD_R53, kDataType, "the memory status"},
    {CMD_R56_56, kDataType, "the memory status"},
    {CMD_R57_57, "0001234001020304", "the header"},
    {CMD_R57, "E000", "the acknowledgement W9D"},
    {CMD_R5B, kSample, "the single record read before"},
    {CMD_R5B, kDataType, "the memory status"},
    {CMD_R58, kDataType, "the memory status"},
    {CMD_R58, " 230.1  230.2  230.3    1.25   1.30   1.28  50.00 ", "the readings"},
    {CMD_R59, "E000", "the acknowledgement W88"},
    {CMD_R94, "E000", "the acknowledgement W86"},
    {CMD_R94, kEnergy9300, "an energy record"},
};

const std::vector<std::string> kReadings = {
    "230.1 230.2 230.3 001.25 001.30 001.28 50.00",
    " 230.1  230.2  230.3    1.25   1.30   1.28  50.00 ",
    std::string(23 * 7, ' ') + "  0.12k",
    "-000.50 001.00m 012.34k",
};

// What instruments answer, by the form of the answer (the download reads
// and the chain's first reads above have their own lists).
const std::map<AnswerForm, std::vector<std::string>> kAnswersOfForm = {
    {AnswerForm::Acknowledgement, {"E000", "E001", "E008", "ECAP", "E00"}},
    {AnswerForm::UnhandledRead, {"E000", "E001", "ECAP", "E00", "0123.4 5678.9"}},
    {AnswerForm::ModbusOnly, {"E001"}},
    {AnswerForm::Readings, kReadings},
    {AnswerForm::ReadingsPart, {"  230.1  230.2  2", "30.3   1.25", "0.12k", "   0.98   50.0"}},
    {AnswerForm::ClockFields, {"21/03/09", "14:05:20", "24.06.03"}},
    {AnswerForm::CounterNumber, {"1", "02", "06", "08"}},
    {AnswerForm::PhaseMap, {"123123123123 1", "L1L2L3N1N2N3 0"}},
    {AnswerForm::SerialPortRegister, {"9600,E,8,1", "09600,N,8,1"}},
    {AnswerForm::NumberRegister, {"01", "5", "12", "15", "0000", "07"}},
    {AnswerForm::OutputsRegister, {"0000", "2100", "3001", "21 0", "21A1"}},
    {AnswerForm::RegisterFields, {"0100.00", "0001.00", "0100", "00:00,000.00k/000:01,001.00k/100", "0,0500"}},
    {AnswerForm::ChannelRegister, {"22,12.34,005", "1,0001,0,0"}},
    {AnswerForm::MemoryDirectory, {"01,000101000000,01,384,1,0;02,000101000000,07,384,1,0;", "E004"}},
    {AnswerForm::MemoryFileSetup, {"01,1,000384,0,000101000000000101000000,", "E001"}},
    {AnswerForm::MemoryBlock, {"0001001E" + std::string(60, '0'), "0044" + std::string(60, 'A') + "0001", "E101", "E003"}},
    {AnswerForm::AreaSizes, {"0010000020000000ABCD", "00000000000000000000"}},
    {AnswerForm::HarmonicsMemorySetup, {"01,02,FF,FF,FF,FF,FF,FF,1,15,1,240601080000,240630183015"}},
    {AnswerForm::TimeBandPeriod, {"0000108001170021800319004220052300600007"}},
    {AnswerForm::TimeBandMatrix, {std::string(48, '1'), "123456789A12" + std::string(24, '1')}},
    {AnswerForm::Holidays, {"1,0A," + std::string(80, '0'), "0,00,0101"}},
    {AnswerForm::ScheduleRecord, {"0000", "2406" "01123000" "02170001", "1,0A," + std::string(80, '0')}},
    {AnswerForm::IoModuleTest, {"000", "X00", "VER=1;OA=00;OD=00;ID=00;SP=00"}},
    {AnswerForm::DataType, {kDataType, "1 1 0 0 075.0", std::string(35, '0')}},
    {AnswerForm::SetupList, {"W95=01,1,000384;W96=0;", "W80=9600,N,8,1;"}},
};

std::vector<std::string> OwnAnswersOf(int command, AnswerForm form)
{
    if (auto own = kOwnAnswers.find(command); own != kOwnAnswers.end())
        return own->second;
    if (auto of = kAnswersOfForm.find(form); of != kAnswersOfForm.end())
        return of->second;
    return {};
}

// A read and what an instrument answers to it.
struct Sent {
    int command;
    std::string answer;
};

// The sequences a read is sent in (the identity chains and setup reads,
// polling with what it makes room for, downloads, the time-band reads), as
// the simulator's families answer them. On a line that repeats packets any
// answer of a sequence can come while any other read of it waits.
struct Sequence {
    const char* name;
    std::vector<Sent> reads;
    // Reads whose answers no form tells apart: the copy rule does, as long
    // as the answers differ.
    std::vector<std::vector<int>> toldByCopies;
};

const std::string kChainPart1 = "  230.1  230.2  230.3    1.2";
const std::string kChainPart2 = "5   1.30   1.28   0.98   0.9";
const std::string kChainPart3 = "7   0.99  50.00  001.2k 002.";
const std::string kChainPart4 = "3k 000.5k 000.6k   0.28   0.";
const std::string kChainPart5 = "30   0.29 012.3k 012.4k 012.";
const std::string kChainPart6 = "5k   0.51";

const std::vector<Sequence> kSequences = {
    {"KDX 9300 identity chain",
        {{CMD_R63_55, "W00H00001"}, {CMD_R3D, " 230.1  230.2  230.3    1.25   1.30   1.28  50.00 "}, {CMD_R78, "1.50"},
            {CMD_R7F_004, "KDX 9300-F4"}, {CMD_R7F_001, "ROA=01;OD=02;ID=04;SP=01;RAM=0512"},
            {CMD_R7F_002_149, "RKTA=0001.000;KTV=0001.000;FSA=0005.000;FSV=0433.000;Memo=FRD;NM=1;VER=2;PF=1"},
            {CMD_R5F, "W80=0,96,N,8,1;W84=01;W90=0005;W92=00000100;WD8=1,1;"}, {CMD_R94, kDataType}},
        // The identification code is a type text too; the type text a
        // release's option letters.
        {{CMD_R7F_004, CMD_R63_55}, {CMD_R3D, CMD_R94}}},
    {"small models: setup registers, then the reading chain",
        {{CMD_R80, "9600,N,8,1"}, {CMD_R84, "01"}, {CMD_R90, "0100.00"}, {CMD_R92, "0001.00"}, {CMD_R98, "15"},
            {CMD_RDB, "03"}, {CMD_R7F, "0000"}, {CMD_RA0, "1,0001,0,0"}, {CMD_RB0, "2,0001,0,0"},
            {CMD_RA4, "3,0001,0,0"}, {CMD_RC0, "1,01"}, {CMD_R00, kChainPart1}, {CMD_R06, kChainPart2},
            {CMD_R18, kChainPart3}, {CMD_R28, kChainPart4}, {CMD_R30, kChainPart5}, {CMD_R31, kChainPart6},
            {CMD_R61_111, " 230.1  230.2  230.3    1.25   1.30   1.28"}, {CMD_R63_55, "W50H00001"},
            {CMD_R78, "1.14B"}},
        {{CMD_R84, CMD_R98, CMD_RDB, CMD_R7F}, {CMD_R90, CMD_R92, CMD_R78, CMD_R80, CMD_RA0, CMD_RB0, CMD_RA4, CMD_RC0},
            // Number and fields registers read as value text too.
            {CMD_R00, CMD_R06, CMD_R18, CMD_R28, CMD_R30, CMD_R31, CMD_R61_111, CMD_R84, CMD_R90, CMD_R92, CMD_R98,
                CMD_RDB, CMD_R7F, CMD_R78}}},
    {"HVL 7100 below 3.10",
        {{CMD_R3D_90, " 230.1  230.2  230.3    1.25   1.30   1.28  50.00 "}, {CMD_RAB, "00"}, {CMD_RAC, "06"},
            {CMD_R7F_001, "VER=1;OA=00;OD=00;ID=00;SP=00;RAM=0128"},
            {CMD_R5F, "W80=9600,N,8,1;W84=01;W90=0100;WAB=00;WAC=06"}, {CMD_R94, kDataType}},
        {{CMD_RAB, CMD_RAC}, {CMD_R3D_90, CMD_R94}}},
    {"KDX 520 and KDX 526: identity chain and polling pages",
        {{CMD_R7F_004, "KDX 526"}, {CMD_R7F_001, "VER=1;OA=00;OD=00;ID=00;SP=00;TOU=5"},
            {CMD_R7F_002_149, "VER=1;OA=00;OD=00;ID=00;SP=00"}, {CMD_RUC, "E000"}, {CMD_RIC, "E000"},
            {CMD_R5F, "W80=9600,N,8,1;W84=01;"}, {CMD_R3D, kReadings[1]},
            {CMD_R64, "  0.12   1.20   0.98"}, {CMD_R64_0, "  0.12   1.20   0.98   0.10   0.11   0.12"},
            {CMD_R3D_02, "   1.0    2.0    3.0"}, {CMD_R3D_03, "   4.0    5.0    6.0"}, {CMD_R3D_04, "   7.0"},
            {CMD_R3F, "    0.0000    4.0000"}, {CMD_R61_111, " 230.1  230.2  230.3"}, {CMD_R94, kDataType}},
        {{CMD_R7F_001, CMD_R7F_002_149}, {CMD_RUC, CMD_RIC},
            {CMD_R7F_004, CMD_R3D, CMD_R64, CMD_R64_0, CMD_R3D_02, CMD_R3D_03, CMD_R3D_04, CMD_R3F, CMD_R61_111,
                CMD_R94}}},
    {"the clock of the programming dialog",
        {{CMD_R3D, kReadings[1]}, {CMD_R70_88, "24/06/03"}, {CMD_R71_89, "14:05:20"}, {CMD_W89, "E000"},
            {CMD_R94, kDataType}},
        {{CMD_R70_88, CMD_R71_89}, {CMD_R3D, CMD_R94}}},
    {"memory areas",
        {{CMD_R3D, kReadings[1]}, {CMD_R80_7, "0010000020000000ABCD"}, {CMD_R80_4, "0001001E" + std::string(60, '1')},
            {CMD_R80_5, "0002001E" + std::string(60, '2')}, {CMD_R80_6, "0002001E" + std::string(60, '3')},
            {CMD_R80_0, "01,02,FF,FF,FF,FF,FF,FF,1,15,1,240601080000,240630183015"},
            {CMD_R80_1, "0001001E" + std::string(60, '4')}, {CMD_R80_2, "0002001E" + std::string(60, '5')},
            {CMD_R80_8, "0001001E" + std::string(60, '6')}, {CMD_R80_B, "0001001E" + std::string(60, '7')},
            {CMD_W96_1, "E000"}},
        {{CMD_R80_7, CMD_R80_4, CMD_R80_5, CMD_R80_6, CMD_R80_1, CMD_R80_2, CMD_R80_8, CMD_R80_B}}},
    {"memory files",
        {{CMD_R80_153, "01,000101000000,01,384,1,0;02,000101000000,07,384,1,0;"},
            {CMD_R81, "01,1,000384,0,000101000000000101000000,"}, {CMD_R84_001, "0044" + std::string(64, '1')},
            {CMD_R84_002, "0044" + std::string(64, '2')}, {CMD_R84_003, "0044" + std::string(64, '3')},
            {CMD_R5F_1_274, "W95=01,1,000384;"}, {CMD_R3D, kReadings[1]}},
        {{CMD_R81, CMD_R80_153}, {CMD_R84_001, CMD_R84_002, CMD_R84_003}}},
    {"time bands and holidays",
        {{CMD_RD1_1, "0000108001170021800319004220052300600007"}, {CMD_RD1_2, "0000208002170031800419005220062300700008"},
            {CMD_RD1_A, "0000308003170041800519006220072300800009"}, {CMD_RD1_B, std::string(48, '1')},
            {CMD_RD1_C, std::string(36, '2')}, {CMD_RD9, "1,0A," + std::string(80, '0')},
            {CMD_RD9_299, "2406" "01123000"}, {CMD_R3D, kReadings[1]}},
        {{CMD_RD1_1, CMD_RD1_2, CMD_RD1_A, CMD_RD1_B, CMD_RD1_C, CMD_RD9_299}, {CMD_RD9, CMD_RD9_299}}},
};

const std::vector<std::string> kAcknowledgements = {"E000", "E001", "E008", "ECAP", "E00"};

class AnswerFormsTest : public ::testing::Test {
protected:
    void SetUp() override { frame.FillCommandTable(); }
    AnswerForm FormOf(int command) { return AnswerFormOf(command, frame.m_astrCommandText[command]); }
    std::string TextOf(int command) { return frame.m_astrCommandText[command].str(); }
    EngineTestFrame frame;
};

bool IsReadText(const std::string& text)
{
    return (!text.empty() && text[0] == 'R') || text.rfind("MODBUS_SPECIAL_SETUP_REQUEST", 0) == 0 ||
           text.rfind("MODBUS_TB_SETUP_REQUEST", 0) == 0;
}

} // namespace

TEST_F(AnswerFormsTest, EveryReadOfTheTableHasAFormAndTakesItsOwnAnswers)
{
    int rows = 0;
    const ReadForm* table = ReadFormTable(&rows);
    std::map<int, const ReadForm*> byCommand;
    for (int i = 0; i < rows; ++i) {
        EXPECT_TRUE(byCommand.emplace(table[i].command, &table[i]).second) << "listed twice: " << table[i].command;
        EXPECT_TRUE(IsReadText(TextOf(table[i].command))) << table[i].command << " is no read";
    }
    for (int command = 0; command <= CMD_SCHEDULE_LINE; ++command) {
        const std::string text = TextOf(command);
        const AnswerForm form = FormOf(command);
        if (!IsReadText(text)) {
            // Writes, the schedule's lines: a code.
            if (!text.empty() || command == CMD_SCHEDULE_LINE)
                EXPECT_EQ(form, AnswerForm::Acknowledgement) << command << " " << text;
            continue;
        }
        const auto row = byCommand.find(command);
        ASSERT_NE(row, byCommand.end()) << "read " << command << " (" << text << ") has no form";
        // The acknowledgement's and the Modbus frame's forms say why.
        const bool borrowed = form == AnswerForm::Acknowledgement || form == AnswerForm::UnhandledRead ||
                              form == AnswerForm::ModbusOnly;
        EXPECT_EQ(row->second->why != nullptr, borrowed) << command << " " << text;
        const std::vector<std::string> own = OwnAnswersOf(command, form);
        ASSERT_FALSE(own.empty()) << "no answers of " << text << " to try";
        for (const std::string& answer : own)
            EXPECT_TRUE(AnswerHasForm(form, answer.c_str())) << command << " (" << text << ") refused " << answer;
        // An instrument may refuse any command: its code reaches the handler.
        for (const char* code : {"ECAP", "ECAP  ", "E001", "E002", "E004", "E005", "E007", "E008", "E101"})
            EXPECT_TRUE(AnswerHasForm(form, code)) << text << " refused " << code;
        // "E000" acknowledges a write: a read with an answer of its own never
        // takes it (a write's acknowledgement repeated by the line), but for
        // the identification read, which an instrument without a serial
        // number answers so.
        EXPECT_EQ(AnswerHasForm(form, "E000") != FALSE,
            form == AnswerForm::Acknowledgement || form == AnswerForm::UnhandledRead || form == AnswerForm::IdentCode)
            << command << " " << text;
        // Natively a Modbus table's request takes nothing but a refusal.
        if (form == AnswerForm::ModbusOnly)
            for (const std::string& readings : kReadings)
                EXPECT_FALSE(AnswerHasForm(form, readings.c_str())) << text;
    }
    // A write with its parameters is still a write; a number the table
    // does not know takes nothing but a refusal.
    frame.m_astrCommandText[CMD_W90] += "0005";
    EXPECT_EQ(FormOf(CMD_W90), AnswerForm::Acknowledgement);
    EXPECT_EQ(AnswerFormOf(127, "R99"), AnswerForm::Unknown);
    EXPECT_FALSE(AnswerHasForm(AnswerForm::Unknown, "1.50"));
}

TEST_F(AnswerFormsTest, NeighboursInEverySequenceAreRefusedOrToldApartByTheCopyRule)
{
    for (const Sequence& sequence : kSequences) {
        for (const Sent& asked : sequence.reads) {
            const AnswerForm form = FormOf(asked.command);
            EXPECT_TRUE(AnswerHasForm(form, asked.answer.c_str())) << sequence.name << ": " << asked.answer;
            for (const Sent& other : sequence.reads) {
                if (other.command == asked.command)
                    continue;
                bool copies = false;
                for (const std::vector<int>& group : sequence.toldByCopies)
                    copies = copies || (std::count(group.begin(), group.end(), asked.command) &&
                                           std::count(group.begin(), group.end(), other.command));
                // A read without a handler takes any text, and ignores it.
                const bool ignored = form == AnswerForm::UnhandledRead;
                copies = copies || ignored;
                const bool alike = AnswerHasForm(form, other.answer.c_str()) != FALSE;
                if (!alike)
                    continue;
                // Of the same form: a repeat of the other's answer is a copy
                // of it, which differs from this read's own answer.
                EXPECT_TRUE(copies) << sequence.name << ": " << TextOf(asked.command) << " took the answer to "
                                    << TextOf(other.command) << ": " << other.answer;
                // Two reads answered alike ("E000"): either code is right.
                if (form != AnswerForm::Acknowledgement && !ignored)
                    EXPECT_NE(other.answer, asked.answer) << sequence.name << ": " << TextOf(asked.command);
            }
        }
    }
}

TEST_F(AnswerFormsTest, ADownloadStepRefusesTheAnswerOfTheStepBefore)
{
    for (const Repeat& r : kRepeatsOfThePreviousStep)
        EXPECT_FALSE(AnswerHasForm(FormOf(r.command), r.answer.c_str()))
            << frame.m_astrCommandText[r.command].str() << " took " << r.what << ": " << r.answer;
}

// The memory status of another length is ignored by its handler, which
// hands back at once: the read takes it rather than waiting it out.
TEST_F(AnswerFormsTest, AMemoryStatusOfAnotherLengthIsTaken)
{
    for (const char* status : {"1 1 0 0 075.0  100.0", "1 1 0 0 075.0  100.0  000.0  000.0  000.0 ", "1 1"})
        EXPECT_TRUE(AnswerHasForm(FormOf(CMD_R94), status)) << status;
}

// A record read answered with an error code: the code reaches the handler,
// which ends the download and names it.
TEST_F(AnswerFormsTest, EveryRecordReadTakesEveryErrorCode)
{
    for (int command : {CMD_R51, CMD_R52, CMD_R52_001, CMD_R53, CMD_R56, CMD_R57, CMD_R57_57, CMD_R5B, CMD_R58,
             CMD_R59}) {
        for (const char* code : {"E001", "E002", "E004", "E005", "E006", "E007", "E008"})
            EXPECT_TRUE(AnswerHasForm(FormOf(command), code)) << TextOf(command) << " " << code;
        EXPECT_FALSE(AnswerHasForm(FormOf(command), "E000")) << TextOf(command);
        ASSERT_NE(DownloadEndCodeOf(command), nullptr);
        EXPECT_STREQ(DownloadEndCodeOf(command), kEndCodes.at(command));
    }
    EXPECT_EQ(DownloadEndCodeOf(CMD_R3D), nullptr);
}

// Two reads of one command in a row get two records, each with its own
// stamp: the same bytes again are the first answer repeated by the line.
// A read asked again because its answer was refused may get it again, and
// an end code may come twice.
TEST_F(AnswerFormsTest, TheAnswerTakenLastComingAgainIsARepeat)
{
    const std::string block = kOwnAnswers.at(CMD_R5B).front();
    const std::string list = kOwnAnswers.at(CMD_R52_001).front();
    const struct {
        int command;
        std::string answer;
        int lastCommand;
        std::string last;
        bool repeat;
    } cases[] = {
        {CMD_R5B, block, CMD_R5B, block, true},
        {CMD_R52_001, list, CMD_R52_001, list, true},
        {CMD_R59, kArchiveC, CMD_R58, kArchiveC, true},          // the description, for the first block
        {CMD_R52, kEnergy9300, CMD_R94, kEnergy9300, true},      // taken for the status, then again
        {CMD_R5B, block, CMD_R5B, block.substr(0, block.size() - 1) + "1", false},
        {CMD_R52, kEnergy9300, CMD_R52, kEnergy9300, false},     // asked again after a refusal
        {CMD_R53, kOwnAnswers.at(CMD_R53).front(), CMD_R53, kOwnAnswers.at(CMD_R53).front(), false},
        {CMD_R59, "E005", CMD_R59, "E005", false},
        {CMD_R94, kDataType, CMD_R94, kDataType, false},         // the status may stay as it was
        {CMD_R5B, block, -1, "", false},
        // The next block of an area again: the line's repeat; the block
        // asked for again after a bad check may come as it was.
        {CMD_R80_5, "0002001E" + std::string(60, '2'), CMD_R80_5, "0002001E" + std::string(60, '2'), true},
        {CMD_R80_5, "0003001E" + std::string(60, '2'), CMD_R80_5, "0002001E" + std::string(60, '2'), false},
        {CMD_R80_6, "0002001E" + std::string(60, '2'), CMD_R80_6, "0002001E" + std::string(60, '2'), false},
        // An area's first block equal to the sizes answer: the copy rule's to
        // judge, never dropped for good.
        {CMD_R80_4, "04740000000000000000", CMD_R80_7, "04740000000000000000", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsRepeatOfTakenAnswer(FormOf(c.command), c.command, c.answer.c_str(), c.lastCommand,
                      c.last.c_str()) != FALSE, c.repeat)
            << frame.m_astrCommandText[c.command].str() << " after " << c.lastCommand << ": " << c.answer;
}

TEST_F(AnswerFormsTest, TheFrameIsCheckedForTheCommandInFlightOnANativeLinkOnly)
{
    auto framed = [](const std::string& text) {
        std::string f = "\x02" + text + "\x03";
        unsigned char bcc = 0;
        for (char c : f)
            bcc ^= static_cast<unsigned char>(c);
        return CString((f + static_cast<char>(bcc)).c_str());
    };
    g_nCurrentCommand = CMD_R78;
    EXPECT_TRUE(frame.AnswerFitsRequest(framed("1.50")));
    EXPECT_FALSE(frame.AnswerFitsRequest(framed("KDX 9300-F4")));
    g_nCurrentCommand = CMD_R7F_004;
    EXPECT_TRUE(frame.AnswerFitsRequest(framed("KDX 9300-F4")));
    EXPECT_FALSE(frame.AnswerFitsRequest(framed("1.50")));
    // The identification answer repeated late is not the instrument's type.
    CInstrument instrument;
    instrument.m_strSerialNumber = "WXAH00123";
    CInstrument* saved = g_pInstrument;
    g_pInstrument = &instrument;
    EXPECT_FALSE(frame.AnswerFitsRequest(framed("WXAH00123")));
    EXPECT_TRUE(frame.AnswerFitsRequest(framed("KDX 9300")));
    g_pInstrument = saved;
    // Over Modbus the frame was checked against the request before it was
    // turned into this text of register digits.
    frame.m_bModbus = TRUE;
    EXPECT_TRUE(frame.AnswerFitsRequest(framed("312E3530")));
}
