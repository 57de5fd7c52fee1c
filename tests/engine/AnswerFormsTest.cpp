// The table of answers: every read of the command table has its row, with
// the handler that reads its answer and what decides the answer's shape;
// what no read takes (damage, a write's "E000") and what reaches every read
// (an instrument's code, for the dispatcher to note) hold for every row.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "EngineTestFrame.h"
#include "engine/AnswerForms.h"
#include "engine/Dispatch.h"
#include "link/LinkGlobals.h"
#include "state/EngineCommand.h"

namespace {

class AnswerFormsTest : public ::testing::Test {
protected:
    void SetUp() override { frame.FillCommandTable(); }
    std::string TextOf(int command) { return frame.m_astrCommandText[command].str(); }
    ReadVerdict Judge(int command, const char* payload, BOOL modbus = FALSE)
    {
        ReadInput in;
        in.command = command;
        in.payload = payload;
        in.modbus = modbus;
        in.frame = &frame;
        return JudgeAnswer(in);
    }
    EngineTestFrame frame;
};

bool IsReadText(const std::string& text)
{
    return (!text.empty() && text[0] == 'R') || text.rfind("MODBUS_SPECIAL_SETUP_REQUEST", 0) == 0 ||
           text.rfind("MODBUS_TB_SETUP_REQUEST", 0) == 0;
}

// Reads whose handler gives a write's "E000" a meaning: those answered like
// writes, and the identification read where it is no keep-alive (polled
// for an instrument not yet known, or the search's probe, it ignores what
// it does not take). The keep-alive after a queued step follows a write, so
// a write's "E000" is that step's answer come late, not its own.
bool TakesAWritesCode(const ReadRow& row, bool keepAlive)
{
    return row.handle == HandleAcknowledgement || (row.command == CMD_R63_55 && !keepAlive) ||
           row.handle == HandleRepeatedWrite || row.handle == HandleScheduleLine;
}

} // namespace

TEST_F(AnswerFormsTest, EveryReadHasARowThatNamesWhatDecidesItsShape)
{
    int rows = 0;
    const ReadRow* table = ReadTable(&rows);
    std::map<int, const ReadRow*> byCommand;
    for (int i = 0; i < rows; ++i) {
        const ReadRow& row = table[i];
        EXPECT_TRUE(byCommand.emplace(row.command, &row).second) << "listed twice: " << row.command;
        EXPECT_TRUE(row.handle && row.read) << row.command;
        // The handler's routine, then the step in words.
        const std::string by = row.decidedBy ? row.decidedBy : "";
        EXPECT_EQ(by.rfind("Handle", 0), 0u) << row.command << ": " << by;
        EXPECT_NE(by.find(": "), std::string::npos) << row.command << ": " << by;
        const std::string text = TextOf(row.command);
        EXPECT_TRUE(IsReadText(text) || row.handle != HandleAcknowledgement)
            << row.command << " (" << text << ") is a write without a handler of its own";
    }
    for (int command = 0; command <= CMD_SCHEDULE_LINE; ++command) {
        const std::string text = TextOf(command);
        if (IsReadText(text))
            EXPECT_EQ(ReadRowOf(command).command, command) << "read " << command << " (" << text << ") has no row";
    }
    // Writes and numbers without a row are read by the acknowledgement.
    EXPECT_EQ(ReadRowOf(CMD_W90).handle, HandleAcknowledgement);
    EXPECT_EQ(ReadRowOf(127).handle, HandleAcknowledgement);
    EXPECT_EQ(ReadRowOf(-1).handle, HandleAcknowledgement);
    EXPECT_EQ(ReadRowOf(331).handle, HandleAcknowledgement);
}

// A text with a control character is damaged: no instrument sends one in a
// native answer, and no read takes it. Over Modbus the frame was judged by
// its own check already.
TEST_F(AnswerFormsTest, ADamagedTextIsNoReadsAnswer)
{
    int rows = 0;
    const ReadRow* table = ReadTable(&rows);
    for (int i = 0; i < rows; ++i) {
        for (const char* damaged : {"12\x01", "\x07", "1.50\x1b", "E000\x7f"})
            EXPECT_EQ(Judge(table[i].command, damaged), ReadVerdict::NotTheRead) << TextOf(table[i].command);
        EXPECT_NE(Judge(table[i].command, "1 1\x01", TRUE), ReadVerdict::NotTheRead) << TextOf(table[i].command);
    }
    EXPECT_EQ(Judge(CMD_W90, "E00\x01"), ReadVerdict::NotTheRead);
}

// An instrument's code reaches every read: the dispatcher notes a refusal
// the handler gives no meaning, and waits on. A write's "E000" answers only
// the reads whose handler gives it a meaning, whatever the link is doing
// (polling, a queued job waiting for its keep-alive, a search).
TEST_F(AnswerFormsTest, ACodeReachesEveryReadAndAWritesDoneOnlyItsOwn)
{
    struct LinkState {
        const char* name;
        BOOL queued;
        BOOL search;
    };
    const LinkState states[] = {
        {"polling", FALSE, FALSE},
        {"a queued step waits for its keep-alive", TRUE, FALSE},
        {"a search", FALSE, TRUE},
    };
    int rows = 0;
    const ReadRow* table = ReadTable(&rows);
    for (const LinkState& state : states) {
        SCOPED_TRACE(state.name);
        g_bQueuedJob = g_bAwaitingQueuedAnswer = state.queued;
        g_bSearchLinkParams = state.search;
        for (int i = 0; i < rows; ++i) {
            const ReadRow& row = table[i];
            for (const char* code : {"E001", "E002", "E004", "E005", "E006", "E007", "E101", "ECAP"})
                EXPECT_NE(Judge(row.command, code), ReadVerdict::NotTheRead) << TextOf(row.command) << " " << code;
            EXPECT_EQ(Judge(row.command, "E000") != ReadVerdict::NotTheRead,
                TakesAWritesCode(row, state.queued && !state.search))
                << TextOf(row.command) << " (" << row.command << ")";
        }
    }
    g_bQueuedJob = g_bAwaitingQueuedAnswer = g_bSearchLinkParams = FALSE;
}

// The link asks the reading of the request in flight; a Modbus answer was
// judged by its frame (function, address, byte count) before it became
// this text.
TEST_F(AnswerFormsTest, TheFrameIsJudgedByTheReadingOfTheRequestInFlight)
{
    auto framed = [](const std::string& text) {
        std::string f = "\x02" + text + "\x03";
        unsigned char bcc = 0;
        for (char c : f)
            bcc ^= static_cast<unsigned char>(c);
        return CString((f + static_cast<char>(bcc)).c_str());
    };
    g_nCurrentCommand = CMD_R94;
    frame.m_bModbus = FALSE;
    EXPECT_TRUE(frame.AnswerFitsRequest(framed("1 1 0 0 075.0")));
    EXPECT_FALSE(frame.AnswerFitsRequest(framed("E000")));
    EXPECT_TRUE(frame.AnswerFitsRequest(CString("junk") + framed("1100"))) << "bytes before STX";
    g_nCurrentCommand = CMD_W90;
    EXPECT_TRUE(frame.AnswerFitsRequest(framed("E000")));
    frame.m_bModbus = TRUE;
    g_nCurrentCommand = CMD_R94;
    EXPECT_TRUE(frame.AnswerFitsRequest(framed("E000")));
    frame.m_bModbus = FALSE;
}
