#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "LinkTestFrame.h"
#include "state/EngineCommand.h"
#include "link/Frame.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "support/SimHelper.h"

namespace korvane::test {
namespace {

// Reads what arrives at fd until at least count bytes or the time is up.
std::string ReadPeer(int fd, size_t count, int timeoutMs = 2000)
{
    std::string bytes;
    for (int waited = 0; bytes.size() < count && waited < timeoutMs; waited += 5) {
        pollfd p {fd, POLLIN, 0};
        if (poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
            char buffer[512];
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0)
                bytes.append(buffer, static_cast<size_t>(n));
        }
    }
    return bytes;
}

void WritePeer(int fd, const std::string& bytes) { ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

// Some kernels' pseudo-terminals refuse or drop 7-bit and parity settings.
bool PtyTakesLineFormat(const std::string& path, tcflag_t flags)
{
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    termios tio {};
    bool ok = tcgetattr(fd, &tio) == 0;
    tio.c_cflag = (tio.c_cflag & ~(CSIZE | PARENB | PARODD)) | flags;
    ok = ok && tcsetattr(fd, TCSANOW, &tio) == 0;
    termios back {};
    ok = ok && tcgetattr(fd, &back) == 0 && (back.c_cflag & (CSIZE | PARENB | PARODD)) == flags;
    close(fd);
    return ok;
}

class SerialLinkTest : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        std::string whyNot;
        pty = PtyPair::Start(1, &whyNot);
        if (!pty)
            FAIL() << whyNot;
        peer = pty->OpenPeer();
        ASSERT_GE(peer, 0);
        frame = std::make_unique<LinkTestFrame>();
        frame->m_nComPort = 0;
        frame->m_nBaudIndex = 4; // 4800: no adapter speed code in front of the frames
        frame->m_bLinkPaused = FALSE;
    }
    void TearDown() override
    {
        frame.reset();
        if (peer >= 0)
            close(peer);
        pty.reset();
        LinkTest::TearDown();
    }

    // Sends command nCommand and returns the bytes the peer received.
    std::string SendCommand(int nCommand)
    {
        g_nNextCommand = nCommand;
        Tick(2); // prepare, send
        EXPECT_EQ(g_nLinkState, LINK_RECEIVE);
        return ReadPeer(peer, static_cast<size_t>(g_nSendLength));
    }

    // Ticks until the link has read count bytes in all.
    bool TickUntilReceived(int count)
    {
        return TickUntil([count] { return g_nReceiveLength >= count || g_nLinkState != LINK_RECEIVE; }, 2000);
    }

    static CString DispatchedRelease() { return GetProfileString("COM", "Release Number", "none"); }

    std::unique_ptr<PtyPair> pty;
    int peer = -1;
    std::unique_ptr<LinkTestFrame> frame;
};

TEST_F(SerialLinkTest, FirstRequestOpensThePortAndGoesOutAsItsFrameBytes)
{
    EXPECT_EQ(SendCommand(CMD_R63_55), std::string("\x02" "00R63\x03\x56", 8));
    EXPECT_NE(g_hComPort, 0);
    EXPECT_EQ(g_nOpenComPort, 0);
}

TEST_F(SerialLinkTest, AnswerInThreePiecesIsDispatchedWhenItsCheckByteArrives)
{
    SendCommand(CMD_R78);
    const std::string answer = Framed("2.15");
    const std::string pieces[] = {answer.substr(0, 5), answer.substr(5, 1), answer.substr(6)};
    int received = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_nLinkState, LINK_RECEIVE);
        EXPECT_EQ(DispatchedRelease(), "none");
        WritePeer(peer, pieces[i]);
        received += static_cast<int>(pieces[i].size());
        ASSERT_TRUE(TickUntilReceived(received));
    }
    EXPECT_EQ(g_nLinkState, LINK_PREPARE);
    EXPECT_EQ(DispatchedRelease(), "2.15");
}

TEST_F(SerialLinkTest, AnswerWithANulInsideIsAccepted)
{
    SendCommand(CMD_R78);
    WritePeer(peer, Framed(std::string("1.15\0" "A", 6)));
    ASSERT_TRUE(TickUntil([] { return g_nLinkState == LINK_PREPARE; }, 2000));
    EXPECT_EQ(DispatchedRelease(), "1.15 A");
}

TEST_F(SerialLinkTest, EchoOfTheRequestIsNotDispatched)
{
    const std::string request = SendCommand(CMD_R78);
    WritePeer(peer, request);
    ASSERT_TRUE(TickUntilReceived(static_cast<int>(request.size())));
    Tick(3);
    EXPECT_EQ(g_nLinkState, LINK_RECEIVE);
    EXPECT_EQ(DispatchedRelease(), "none");
    WritePeer(peer, Framed("3.01"));
    ASSERT_TRUE(TickUntil([] { return g_nLinkState == LINK_PREPARE; }, 2000));
    EXPECT_EQ(DispatchedRelease(), "3.01");
}

TEST_F(SerialLinkTest, ReadsAreBoundedByTheRoomLeftInTheBuffer)
{
    SendCommand(CMD_R78);
    // The buffer is nearly full of an unfinished frame; the peer sends more.
    g_nReceiveLength = RECEIVE_BUFFER_SIZE - 11;
    std::memset(g_pReceiveBuffer, 'x', static_cast<size_t>(g_nReceiveLength));
    g_pReceiveBuffer[0] = STX;
    g_nFrameScanState = SCAN_IN_FRAME;
    WritePeer(peer, std::string(300, 'y'));
    ASSERT_TRUE(TickUntilReceived(RECEIVE_BUFFER_SIZE - 1));
    Tick(5);
    EXPECT_EQ(g_nReceiveLength, RECEIVE_BUFFER_SIZE - 1);
    EXPECT_EQ(g_pReceiveBuffer[RECEIVE_BUFFER_SIZE - 1], '\0');
    // What did not fit waits in the port.
    EXPECT_GT(ComInputQueueCount(g_hComPort), 0);
}

TEST_F(SerialLinkTest, LineFormatFollowsFramingAndParity)
{
    struct Case {
        BOOL modbus, ascii;
        int parity;
        tcflag_t size, parityFlags;
    } cases[] = {
        {FALSE, TRUE, 0, CS8, 0},
        {TRUE, TRUE, 1, CS7, PARENB},
        {TRUE, FALSE, 2, CS8, PARENB | PARODD},
    };
    for (const Case& c : cases) {
        if ((c.size != CS8 || c.parityFlags) && !PtyTakesLineFormat(pty->PeerPath(), c.size | c.parityFlags)) {
            std::cout << "[   INFO   ] pseudo-terminals here refuse 7-bit or parity settings; case skipped\n";
            continue;
        }
        frame->m_bModbus = c.modbus;
        frame->m_bAsciiModbus = c.ascii;
        ASSERT_TRUE(frame->OpenSerialPort(4, c.parity, 0));
        termios tio {};
        ASSERT_EQ(tcgetattr(g_hComPort, &tio), 0);
        EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
        EXPECT_EQ(tio.c_cflag & (PARENB | PARODD), c.parityFlags);
        EXPECT_FALSE(tio.c_cflag & CSTOPB);
        EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B4800));
    }
}

TEST_F(SerialLinkTest, AdapterSpeedCodeGoesOutAt9600AndTheRateComesBack)
{
    struct Case {
        int baudIndex;
        int code; // -1: none
        speed_t speed;
        int gapMs; // the last wait before the first frame: 3.5 characters at the link's rate
    } cases[] = {{3, -1, B2400, 0}, {4, -1, B4800, 0}, {5, 0x14, B9600, 5}, {6, 0x13, B19200, 3},
        {9, 0x10, B115200, 2}};
    for (const Case& c : cases) {
        s_sleeps.clear();
        ASSERT_TRUE(frame->OpenSerialPort(c.baudIndex, 0, 0));
        if (c.code < 0) {
            EXPECT_TRUE(s_sleeps.empty()) << c.baudIndex;
        } else {
            ASSERT_FALSE(s_sleeps.empty()) << c.baudIndex;
            EXPECT_EQ(s_sleeps.back(), c.gapMs) << c.baudIndex;
        }
        const std::string got = ReadPeer(peer, 1, c.code < 0 ? 100 : 2000);
        if (c.code < 0)
            EXPECT_EQ(got, "") << c.baudIndex;
        else
            EXPECT_EQ(got, std::string(1, static_cast<char>(c.code))) << c.baudIndex;
        termios tio {};
        ASSERT_EQ(tcgetattr(g_hComPort, &tio), 0);
        EXPECT_EQ(cfgetospeed(&tio), c.speed);
    }
}

// A speed code that cannot go out (nobody drains the line) must not leave the
// port at 9600 while the settings ask for another rate.
TEST_F(SerialLinkTest, FailedSpeedCodeRestoresTheRateAndSaysSoInTheCaptureLog)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios tio {};
    ASSERT_EQ(tcgetattr(slave, &tio), 0);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B19200);
    cfsetospeed(&tio, B19200);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &tio), 0);
    ASSERT_EQ(fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK), 0);
    // Fill the line until it takes no more: the kernel moves written bytes on
    // to the other end a little later, so fill again until a pause frees nothing.
    const std::string block(4096, 'x');
    for (bool more = true; more;) {
        more = false;
        while (write(slave, block.data(), block.size()) > 0 || write(slave, block.data(), 1) > 0)
            more = true;
        usleep(50000);
        if (write(slave, block.data(), 1) > 0)
            more = true;
    }
    g_bCaptureOn = TRUE;

    EXPECT_FALSE(SendAdapterSpeedCode(slave));
    ASSERT_EQ(tcgetattr(slave, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B19200);
    EXPECT_NE(CaptureFile().find("Adapter speed code not sent; line rate restored"), std::string::npos) << CaptureFile();
    close(slave);
    close(master);
}

TEST_F(SerialLinkTest, PortThatFailedIsRetriedOnlyAfterASettingChanges)
{
    SetLangString(62625, "cannot be opened");
    WriteProfileString("COM PORTS", "COM7", "/nonexistent/tty");
    frame->m_nComPort = 6;
    frame->m_bConnectRequested = TRUE;
    frame->m_bLinkPaused = FALSE;
    EnsureLinkOpen();
    ASSERT_EQ(frame->portFailures.size(), 1u);
    // The box names the device and the system's reason.
    EXPECT_EQ(frame->portFailures[0].rfind("\nCOM7 (/nonexistent/tty) cannot be opened\n/nonexistent/tty: ", 0), 0u)
        << frame->portFailures[0];
    EXPECT_FALSE(frame->m_bConnectRequested);
    EXPECT_TRUE(frame->m_bLinkPaused);

    frame->m_bConnectRequested = TRUE;
    EnsureLinkOpen();
    EXPECT_EQ(frame->portFailures.size(), 1u);
    frame->m_nBaudIndex = 6;
    EnsureLinkOpen();
    EXPECT_EQ(frame->portFailures.size(), 2u);
}

// Another port is another line, with another instrument on it: what the
// copy rule learnt of the first (the answers taken, the frames it gave)
// says nothing of the second, whose instrument may answer with the same
// text. A new speed on the same port is the same line.
TEST_F(SerialLinkTest, AnotherPortIsAnotherLineToTheCopyRule)
{
    ASSERT_FALSE(SendCommand(CMD_R78).empty());
    WritePeer(peer, Framed("2.15"));
    ASSERT_TRUE(TickUntil([] { return g_nLinkState == LINK_PREPARE; }, 2000));
    ASSERT_EQ(DispatchedRelease(), "2.15");
    // The same text answering another request: a copy on this line.
    const CString request = SentRequest() + "other";
    const CString answer(Framed("2.15").c_str());
    ASSERT_TRUE(IsCopyOfTakenAnswer(request, answer));
    frame->m_nBaudIndex = 6;
    g_nNextCommand = CMD_R78;
    ASSERT_TRUE(TickUntil([] { return g_nLinkState == LINK_RECEIVE; }, 2000));
    EXPECT_EQ(g_nOpenBaudIndex, 6);
    EXPECT_TRUE(IsCopyOfTakenAnswer(request, answer)) << "forgotten at a new speed on the same port";
    WritePeer(peer, Framed("2.15"));
    ASSERT_TRUE(TickUntil([] { return g_nLinkState == LINK_PREPARE; }, 2000));
    WriteProfileString("COM PORTS", "COM7", "/nonexistent/tty");
    frame->m_nComPort = 6;
    g_nNextCommand = CMD_R78;
    ASSERT_TRUE(TickUntil([] { return g_nLinkState == LINK_RECEIVE; }, 2000));
    EXPECT_FALSE(IsCopyOfTakenAnswer(request, answer)) << "kept on another port";
}

// Bytes an earlier run left in the port (an answer it never read) are not
// taken for the answer to the first request of this one.
TEST_F(SerialLinkTest, BytesWaitingWhenThePortOpensAreDropped)
{
    WritePeer(peer, Framed("9.99"));
    {
        // Until they wait at the program's end.
        const int fd = open(pty->LinkPath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        int waiting = 0;
        for (int i = 0; i < 2000 && waiting < 7; ++i) {
            usleep(1000);
            ioctl(fd, FIONREAD, &waiting);
        }
        close(fd);
        ASSERT_EQ(waiting, 7);
    }
    const std::string request = SendCommand(CMD_R78);
    ASSERT_FALSE(request.empty());
    Tick(3);
    EXPECT_EQ(DispatchedRelease(), "none");
    WritePeer(peer, Framed("2.15"));
    ASSERT_TRUE(TickUntil([] { return g_nLinkState == LINK_PREPARE; }, 2000));
    EXPECT_EQ(DispatchedRelease(), "2.15");
}

// Without a connect request no box opens; when the link is given up, what
// is said is that the port cannot be opened, with its device, not that the
// instrument stopped answering. A port that opens later leaves nothing to say.
TEST_F(SerialLinkTest, PortThatCannotBeOpenedIsNamedWhenTheLinkIsLost)
{
    SetLangString(62625, "cannot be opened");
    WriteProfileString("COM PORTS", "COM7", "/nonexistent/tty");
    frame->m_nComPort = 6;
    frame->m_nBaudIndex = 9;
    frame->m_nUserRetry = 1;
    g_nNextCommand = CMD_R78;
    ASSERT_TRUE(TickUntil([this] { return frame->linkLostNotices > 0; }, 2000));
    const std::string text = PortOpenFailureText().str();
    EXPECT_EQ(text.rfind("COM7 (/nonexistent/tty) cannot be opened\n/nonexistent/tty: ", 0), 0u) << text;
    EXPECT_TRUE(frame->portFailures.empty());

    frame->m_nComPort = 0;
    ASSERT_TRUE(TickUntil([] { return g_hComPort != 0; }, 2000));
    EXPECT_EQ(PortOpenFailureText(), "");
}

TEST_F(SerialLinkTest, FailedOpenWithoutAConnectRequestIsSilent)
{
    WriteProfileString("COM PORTS", "COM7", "/nonexistent/tty");
    frame->m_nComPort = 6;
    EnsureLinkOpen();
    EXPECT_EQ(g_hComPort, 0);
    EXPECT_TRUE(frame->portFailures.empty());
    EXPECT_FALSE(frame->m_bLinkPaused);
}

TEST_F(SerialLinkTest, PortHeldByAnotherCopyCountsAsInUse)
{
    ASSERT_TRUE(frame->OpenSerialPort(4, 0, 0));
    EXPECT_EQ(OpenComPort(1, 4800, "n", 8, 1), 0);
}

TEST_F(SerialLinkTest, ClosingClosesOnceAndLeavesTheHandleAtZero)
{
    ASSERT_TRUE(frame->OpenSerialPort(4, 0, 0));
    frame->CloseLinkOnClose();
    EXPECT_EQ(g_hComPort, 0);
    EXPECT_FALSE(CloseComPort(&g_hComPort));
    EXPECT_EQ(g_hComPort, 0);
}

TEST(SerialLineText, OnlyLineTextsThePortCanTakeAreAccepted)
{
    SerialLineSettings s;
    EXPECT_TRUE(ParseSerialLineText("9600,e,7,1", &s));
    EXPECT_EQ(s.nBaudRate, 9600);
    EXPECT_EQ(s.chParity, 'e');
    EXPECT_EQ(s.nDataBits, 7);
    EXPECT_EQ(s.nStopBits, 1);
    for (const char* bad : {"9600,,8,1", "12,n,8,1", "9600,x,8,1", "9600,n,9,1", "9600,n,8", "x,n,8,1"})
        EXPECT_FALSE(ParseSerialLineText(bad, &s)) << bad;
}

TEST(SerialLineText, BaudIndexAndParityTexts)
{
    EXPECT_EQ(BaudIndexToRate(0), 300);
    EXPECT_EQ(BaudIndexToRate(5), 9600);
    EXPECT_EQ(BaudIndexToRate(9), 115200);
    EXPECT_EQ(BaudIndexToRate(12), 12);
    EXPECT_EQ(ParityIndexToLetter(1), "e");
    EXPECT_EQ(ParityIndexToLetter(3), "");
}

} // namespace
} // namespace korvane::test
