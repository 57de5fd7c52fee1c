// The answer check: each command takes the answers it can get from an
// instrument, and the answer of another command of the read sequence that
// a repeating line delivers late is refused.
#include <gtest/gtest.h>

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

// What a KDX 9300 answers to the requests of its identity chain and setup
// read, in the order they are sent after the instrument was found.
struct ChainStep {
    int command;
    const char* answer;
};
const ChainStep kKdx9300Chain[] = {
    {CMD_R63_55, "W00H00001"},
    {CMD_R3D, " 230.1  230.2  230.3    1.25   1.30   1.28  50.00 "},
    {CMD_R78, "1.50"},
    {CMD_R7F_004, "KDX 9300-F4"},
    {CMD_R7F_001, "ROA=01;OD=02;ID=04;SP=01;RAM=0512"},
    {CMD_R7F_002_149, "RKTA=0001.000;KTV=0001.000;FSA=0005.000;FSV=0433.000;Memo=FRD;NM=1;VER=2;PF=1"},
    {CMD_R5F, "W80=0,96,N,8,1;W84=01;W90=0005;W92=00000100;WD8=1,1;"},
};

std::vector<std::string> ChainAnswers()
{
    std::vector<std::string> answers;
    for (const ChainStep& step : kKdx9300Chain)
        answers.push_back(step.answer);
    return answers;
}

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

const std::vector<std::string> kAcknowledgements = {"E000", "E001", "E008", "ECAP", "E00"};

std::vector<std::string> OwnAnswersOf(int command, AnswerForm form)
{
    if (auto own = kOwnAnswers.find(command); own != kOwnAnswers.end())
        return own->second;
    switch (form) {
    case AnswerForm::Readings: return kReadings;
    case AnswerForm::Acknowledgement: return kAcknowledgements;
    default: break;
    }
    // No form: whatever an instrument says passes, the chain's answers and
    // a readings answer included.
    std::vector<std::string> any = ChainAnswers();
    any.insert(any.end(), kReadings.begin(), kReadings.end());
    any.push_back("E000");
    return any;
}

class AnswerFormsTest : public ::testing::Test {
protected:
    void SetUp() override { frame.FillCommandTable(); }
    AnswerForm FormOf(int command) { return AnswerFormOf(command, frame.m_astrCommandText[command]); }
    EngineTestFrame frame;
};

} // namespace

TEST_F(AnswerFormsTest, EveryCommandOfTheTableTakesItsOwnAnswers)
{
    for (int command = 0; command < 300; ++command) {
        const AnswerForm form = FormOf(command);
        if (form != AnswerForm::Any && form != AnswerForm::Acknowledgement && form != AnswerForm::Readings) {
            ASSERT_TRUE(kOwnAnswers.count(command)) << "no answers of command " << command << " to try";
        }
        for (const std::string& answer : OwnAnswersOf(command, form))
            EXPECT_TRUE(AnswerHasForm(form, answer.c_str()))
                << "command " << command << " (" << frame.m_astrCommandText[command].str() << ") refused " << answer;
        // An instrument may refuse any command; a memory read takes the end
        // code of its download, and never a write's "E000".
        EXPECT_TRUE(AnswerHasForm(form, "xxECAPxx")) << command;
        if (auto end = kEndCodes.find(command); end != kEndCodes.end()) {
            EXPECT_EQ(AnswerHasForm(form, "E005") != FALSE, std::string(end->second) == "E005") << command;
        } else {
            EXPECT_TRUE(AnswerHasForm(form, "E005")) << command;
        }
        // "E000" acknowledges a write: a read with an answer of its own never
        // takes it (a write's acknowledgement repeated by the line).
        if (form != AnswerForm::Any && form != AnswerForm::Acknowledgement)
            EXPECT_FALSE(AnswerHasForm(form, "E000")) << command;
    }
    // A write with its parameters is still a write.
    frame.m_astrCommandText[CMD_W90] += "0005";
    EXPECT_EQ(FormOf(CMD_W90), AnswerForm::Acknowledgement);
}

TEST_F(AnswerFormsTest, AnswerOfAnotherCommandOfTheReadSequenceIsRefused)
{
    for (const ChainStep& asked : kKdx9300Chain) {
        const AnswerForm form = FormOf(asked.command);
        for (const ChainStep& other : kKdx9300Chain) {
            if (other.command == asked.command)
                continue;
            // The identification code could pass as a type text; it never
            // comes right before the type read.
            if (other.command == CMD_R63_55 && asked.command != CMD_R3D && asked.command != CMD_R78)
                continue;
            EXPECT_FALSE(AnswerHasForm(form, other.answer))
                << frame.m_astrCommandText[asked.command].str() << " took the answer to "
                << frame.m_astrCommandText[other.command].str() << ": " << other.answer;
        }
        EXPECT_TRUE(AnswerHasForm(form, asked.answer)) << asked.answer;
    }
    // A write takes no data: not the readings, not the keep-alive's code.
    // (A text of four characters passes as a code: the step is repeated on
    // any code but "E000".)
    for (const ChainStep& other : kKdx9300Chain)
        if (std::string(other.answer).size() > 4)
            EXPECT_FALSE(AnswerHasForm(FormOf(CMD_W90), other.answer)) << other.answer;
}

TEST_F(AnswerFormsTest, ADownloadStepRefusesTheAnswerOfTheStepBefore)
{
    for (const Repeat& r : kRepeatsOfThePreviousStep)
        EXPECT_FALSE(AnswerHasForm(FormOf(r.command), r.answer.c_str()))
            << frame.m_astrCommandText[r.command].str() << " took " << r.what << ": " << r.answer;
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
