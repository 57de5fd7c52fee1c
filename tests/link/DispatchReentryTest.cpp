// The dispatcher runs only inside the link's step: a tick that arrives while
// one of its handlers waits on the user (the refusal box of a queued step)
// does not hand on the next answer.
#include <string>
#include <unistd.h>

#include "LinkTestFrame.h"
#include "state/EngineCommand.h"
#include "instrument/Identity.h"
#include "state/Instrument.h"
#include "link/Frame.h"
#include "platform/LangStrings.h"
#include "support/SimHelper.h"

namespace korvane::test {
namespace {

std::string FramedAnswer(const std::string& text)
{
    std::string frame = std::string(1, STX) + text + std::string(1, ETX);
    unsigned char bcc = 0;
    for (char c : frame)
        bcc ^= static_cast<unsigned char>(c);
    return frame + static_cast<char>(bcc);
}

class ReentryFrame : public LinkTestFrame {
public:
    void ShowRefusedStepMessage(const CString&) override
    {
        ++refusals;
        inStepWhenShown = IsLinkStepRunning();
        // The next answer is already on the line while the box is open.
        const std::string next = FramedAnswer("E000");
        nextWritten = write(peer, next.data(), next.size()) == static_cast<ssize_t>(next.size());
        const int state = g_nLinkState;
        const int position = g_nQueuePos;
        for (int i = 0; i < 20; ++i) {
            LinkTimerProc();
            usleep(2000);
        }
        nestedChanged = state != g_nLinkState || position != g_nQueuePos || !g_bQueuedJob;
    }
    int peer = -1;
    int refusals = 0;
    bool inStepWhenShown = false;
    bool nextWritten = false;
    bool nestedChanged = true;
};

class DispatchReentryTest : public LinkTest {};

TEST_F(DispatchReentryTest, TickInsideARefusalBoxDispatchesNothing)
{
    std::string whyNot;
    auto pty = PtyPair::Start(1, &whyNot);
    if (!pty)
        FAIL() << whyNot;
    const int peer = pty->OpenPeer();
    ASSERT_GE(peer, 0);
    SetLangStringTable({{60241, "@"}});

    ReentryFrame frame;
    frame.peer = peer;
    frame.m_nBaudIndex = 4;
    frame.m_bLinkPaused = FALSE;
    frame.m_pProgressDlg = FakeWindow<CProgressDlg>();
    g_pInstrument->m_strSerialNumber = "W1AA12345";
    g_pInstrument->m_strRelease = "3.01";
    g_pInstrument->m_strModel = ModelNameFromIdCode("W1AA12345");
    g_anCommandQueue[0] = CMD_W90;
    g_anCommandQueue[1] = CMD_W92;
    g_bQueuedJob = g_bSendNextQueued = TRUE;
    ASSERT_TRUE(TickUntil([] { return g_nLinkState == LINK_RECEIVE; }, 20));
    ASSERT_EQ(g_nCurrentCommand, CMD_W90);

    const std::string refused = FramedAnswer("E008");
    ASSERT_EQ(write(peer, refused.data(), refused.size()), static_cast<ssize_t>(refused.size()));
    ASSERT_TRUE(TickUntil([&frame] { return frame.refusals > 0; }, 2000));
    EXPECT_EQ(frame.refusals, 1);
    EXPECT_TRUE(frame.inStepWhenShown);
    EXPECT_TRUE(frame.nextWritten);
    EXPECT_FALSE(frame.nestedChanged);
    // The box paused the link: nothing more is taken until the user acts.
    EXPECT_TRUE(frame.m_bLinkPaused);
    Tick(20);
    EXPECT_EQ(frame.refusals, 1);
    EXPECT_EQ(g_nQueuePos, 1);
    close(peer);
}

} // namespace
} // namespace korvane::test
