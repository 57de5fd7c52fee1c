// The shortened line waits of the simulator tests: a wait ends early only
// once bytes have come to the program's port and stood still; with nothing
// come, or no port open, it runs its full length and counts as ever.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "link/LinkGlobals.h"
#include "support/QuickSettle.h"
#include "support/SimHelper.h"

namespace {

using korvane::test::QuickSettle;

class QuickSettleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        m_pty = korvane::test::PtyPair::Start(9, &why);
        ASSERT_NE(m_pty, nullptr) << why;
        m_port = open(m_pty->LinkPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(m_port, 0);
        termios tio {};
        ASSERT_EQ(tcgetattr(m_port, &tio), 0);
        cfmakeraw(&tio);
        ASSERT_EQ(tcsetattr(m_port, TCSANOW, &tio), 0);
        m_peer = m_pty->OpenPeer();
        ASSERT_GE(m_peer, 0);
        m_savedPort = g_hComPort;
    }
    void TearDown() override
    {
        g_hComPort = m_savedPort;
        if (m_peer >= 0)
            close(m_peer);
        if (m_port >= 0)
            close(m_port);
    }

    std::unique_ptr<korvane::test::PtyPair> m_pty;
    int m_port = -1;
    int m_peer = -1;
    ComHandle m_savedPort = 0;
};

} // namespace

TEST_F(QuickSettleTest, AWaitEndsEarlyOnlyOnceBytesCameAndStoodStill)
{
    void (*const real)(int) = g_pfnLinkSleep;
    {
        QuickSettle quick(30);
        EXPECT_NE(g_pfnLinkSleep, real);
        const long long slept = g_nLinkSleptMs;

        // No port open, and a port with nothing come: the whole wait.
        g_hComPort = 0;
        const long long before = QuickSettle::Shortened();
        LinkSleepMs(80);
        g_hComPort = m_port;
        LinkSleepMs(80);
        EXPECT_EQ(QuickSettle::Shortened(), before);

        // An answer at the port: the wait ends once it stood still.
        ASSERT_EQ(write(m_peer, "\x01\x03\x02\x00\x07\xF9\x86", 7), 7);
        LinkSleepMs(60000);
        EXPECT_EQ(QuickSettle::Shortened(), before + 1);
        // And it is counted at its full length all the same.
        EXPECT_EQ(g_nLinkSleptMs - slept, 80 + 80 + 60000);
        char buffer[16];
        EXPECT_EQ(read(m_port, buffer, sizeof buffer), 7) << "the answer stays for the program to read";
    }
    EXPECT_EQ(g_pfnLinkSleep, real) << "the real waits are back";
}
