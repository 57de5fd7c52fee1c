// The local port follows a write of the instrument's serial parameters: a
// real pseudo-terminal on COM2, its settings read back with termios.
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "LinkTestFrame.h"
#include "state/Instrument.h"
#include "support/SimHelper.h"

namespace korvane::test {
namespace {

// Each test puts a request into the send buffer, calls FollowSerialSettingsWrite as if that
// request had just gone out, and reads the state of the port from the system. A result of
// LINK_PREPARE means the write was followed, -1 that the request was left alone.
class SerialFollowUpTest : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        std::string whyNot;
        pty = PtyPair::Start(2, &whyNot);
        if (!pty)
            FAIL() << whyNot;
        frame = std::make_unique<LinkTestFrame>();
        g_pInstrument->m_strModel = "KDX 8400";
        g_pInstrument->m_strSerialNumber = "TXA000123";
        // Counted from 0, while PtyPair::Start above counts from 1; both mean COM2.
        g_nOpenComPort = 1; // COM2
        // The two pairs of keys differ on purpose, so the settings of the port show which pair was
        // used: 7 and 2 give 38400 with odd parity, 3 and 1 give 2400 with even parity.
        WriteProfileInt("PROGR INSTR", "Baud", 7);
        WriteProfileInt("PROGR INSTR", "Parity", 2);
        WriteProfileInt("PROGR INSTR", "Baud_COM2", 3);
        WriteProfileInt("PROGR INSTR", "Parity_COM2", 1);
    }
    void TearDown() override
    {
        frame.reset();
        pty.reset();
        LinkTest::TearDown();
    }

    // Clears the whole buffer first, so nothing of a longer earlier request is left behind this
    // one. The request must be shorter than SEND_BUFFER_SIZE to keep a zero after it.
    static void Sent(const std::string& request)
    {
        std::memset(g_pSendBuffer, 0, SEND_BUFFER_SIZE);
        std::memcpy(g_pSendBuffer, request.data(), request.size());
        g_nSendLength = static_cast<int>(request.size());
    }

    // Speed, data bits and parity letter of the open port. Some kernels'
    // pseudo-terminals keep no parity or 7-bit setting: then "rate/-".
    std::string PortSettings() const
    {
        termios t {};
        if (!g_hComPort || tcgetattr(g_hComPort, &t) != 0)
            return "closed";
        const speed_t speed = cfgetospeed(&t);
        // A rate other than these three shows as -1 and so fails the comparison.
        const int rate = speed == B2400 ? 2400 : speed == B38400 ? 38400 : speed == B9600 ? 9600 : -1;
        // t was read before this probe changes the line for a moment, so the probe cannot alter
        // the result.
        if (!PtyKeepsLineFormat())
            return std::to_string(rate) + "/-";
        const int bits = (t.c_cflag & CSIZE) == CS7 ? 7 : 8;
        // PARODD means something only while PARENB is set, hence the order of the tests.
        const char parity = !(t.c_cflag & PARENB) ? 'n' : (t.c_cflag & PARODD) ? 'o' : 'e';
        return std::to_string(rate) + "/" + std::to_string(bits) + parity;
    }
    // Builds the text PortSettings should give on this kernel: "38400" and "8o" become "38400/8o",
    // or "38400/-" where the format is not kept.
    std::string Expect(const std::string& rate, const std::string& format) const
    {
        return rate + "/" + (PtyKeepsLineFormat() ? format : "-");
    }
    // Finds out by trying: sets 7 bits with parity at the peer's end and reads them back. The
    // reading is needed because tcsetattr reports success even if only part of the change was
    // made. A peer that cannot be opened counts as not keeping the format.
    bool PtyKeepsLineFormat() const
    {
        const int fd = pty->OpenPeer();
        termios tio {};
        bool ok = fd >= 0 && tcgetattr(fd, &tio) == 0;
        const tcflag_t saved = tio.c_cflag;
        tio.c_cflag = (tio.c_cflag & ~(CSIZE | PARENB | PARODD)) | CS7 | PARENB;
        termios back {};
        ok = ok && tcsetattr(fd, TCSANOW, &tio) == 0 && tcgetattr(fd, &back) == 0 &&
             (back.c_cflag & (CSIZE | PARENB)) == (CS7 | PARENB);
        if (fd >= 0) {
            // Puts the old flags back, so the probe leaves the line as it found it.
            tio.c_cflag = saved;
            tcsetattr(fd, TCSANOW, &tio);
            close(fd);
        }
        return ok;
    }

    static std::string NetSetupKeys()
    {
        // The default of -1 makes a missing key differ from one stored as 0.
        return FormatC("Ascii=%d RTU=%d", GetProfileInt("NET SETUP", "AsciiModbus", -1),
            GetProfileInt("NET SETUP", "RTUModbus", -1)).str();
    }

    std::unique_ptr<PtyPair> pty;
    std::unique_ptr<LinkTestFrame> frame;
};

TEST_F(SerialFollowUpTest, FirstPortWriteReopensThePortWithTheNewSettings)
{
    // The 07 and 02 in the request match the stored Baud 7 and Parity 2.
    Sent("\x02TXA000123W80=0702\x03");
    EXPECT_EQ(FollowSerialSettingsWrite(), LINK_PREPARE);
    EXPECT_EQ(PortSettings(), Expect("38400", "8o"));
    // The remembered settings stay, so the port opens once more after the
    // acknowledgement.
    EXPECT_EQ(g_nOpenBaudIndex, -1);
}

TEST_F(SerialFollowUpTest, SecondPortWriteMovesThePortOnlyWhenTheInstrumentHasOne)
{
    Sent("\x02TXA000123W80=0702\x03");
    g_pInstrument->m_bHasCom2 = TRUE;
    EXPECT_EQ(FollowSerialSettingsWrite(), LINK_PREPARE);
    // The write is followed, but with a second port on the instrument W80 does not concern this
    // line, so nothing is opened. W81 below does, and takes the _COM2 keys.
    EXPECT_EQ(PortSettings(), "closed");

    Sent("\x02TXA000123W81=0301\x03");
    EXPECT_EQ(FollowSerialSettingsWrite(), LINK_PREPARE);
    EXPECT_EQ(PortSettings(), Expect("2400", "8e"));
}

TEST_F(SerialFollowUpTest, OtherRequestsAndOtherModelsAreLeftAlone)
{
    Sent("\x02TXA000123R3D\x03");
    EXPECT_EQ(FollowSerialSettingsWrite(), -1);
    // The buffer still holds the R3D request, so the flag alone makes the next call follow; the
    // call also uses the flag up.
    frame->m_bPortReopenPending = TRUE; // a Modbus map built a settings write
    EXPECT_EQ(FollowSerialSettingsWrite(), LINK_PREPARE);
    EXPECT_FALSE(frame->m_bPortReopenPending);

    g_pInstrument->m_strModel = "KDX 9200"; // follows after the acknowledgement only
    // Closed beforehand, so that "closed" at the end shows what this last call did.
    CloseComPort(&g_hComPort);
    Sent("\x02TXA000123W80=0702\x03");
    EXPECT_EQ(FollowSerialSettingsWrite(), -1);
    EXPECT_EQ(PortSettings(), "closed");
}

TEST_F(SerialFollowUpTest, ModbusVariantFollowsTheParityOrTheRequest)
{
    frame->m_bModbus = TRUE;
    // A KDX 507: parity index 1 means Modbus ASCII, 7 data bits, even parity.
    g_pInstrument->m_strModel.Empty();
    g_pInstrument->m_strSerialNumber = "IBBY00123";
    WriteProfileInt("PROGR INSTR", "Parity", 1);
    // Set to the opposite of what is expected, so the change is visible.
    frame->m_bAsciiModbus = FALSE;
    Sent(":01100000000204000700017F\r\n");
    frame->m_bPortReopenPending = TRUE;
    EXPECT_EQ(FollowSerialSettingsWrite(), LINK_PREPARE);
    EXPECT_TRUE(frame->m_bAsciiModbus);
    EXPECT_EQ(PortSettings(), Expect("38400", "7e"));
    EXPECT_EQ(NetSetupKeys(), "Ascii=1 RTU=0");
    WriteProfileInt("PROGR INSTR", "Parity", 0);
    // Needed again because the call before cleared it. The request in the buffer is the same; only
    // the stored parity has changed, from ASCII with 7e to RTU with 8n.
    frame->m_bPortReopenPending = TRUE;
    EXPECT_EQ(FollowSerialSettingsWrite(), LINK_PREPARE);
    EXPECT_FALSE(frame->m_bAsciiModbus);
    EXPECT_EQ(PortSettings(), Expect("38400", "8n"));
    EXPECT_EQ(NetSetupKeys(), "Ascii=0 RTU=1");

    // A KDX 520 in ASCII: character 26 of the request chooses.
    g_pInstrument->m_strModel = "KDX 520";
    g_pInstrument->m_strSerialNumber = "TXA000123";
    // Fills positions 0 to 25, so the next character added is number 26, counted from 0.
    const std::string head(26, 'x');
    frame->m_bAsciiModbus = TRUE;
    // No reopen flag is set here; the W80 in the text marks the settings write. The 1 in front of
    // it turns ASCII into RTU.
    Sent(head + "1" + "W80");
    EXPECT_EQ(FollowSerialSettingsWrite(), LINK_PREPARE);
    EXPECT_FALSE(frame->m_bAsciiModbus);
    EXPECT_EQ(NetSetupKeys(), "Ascii=0 RTU=1");
    // In RTU the stored key decides.
    WriteProfileInt("NET SETUP", "AsciiModbus", 1);
    Sent(head + "1" + "W80");
    EXPECT_EQ(FollowSerialSettingsWrite(), LINK_PREPARE);
    EXPECT_TRUE(frame->m_bAsciiModbus);
    EXPECT_EQ(NetSetupKeys(), "Ascii=1 RTU=0");
    frame->m_bAsciiModbus = TRUE;
    // The counterpart in ASCII: a 0 at that position keeps ASCII.
    Sent(head + "0" + "W80");
    EXPECT_EQ(FollowSerialSettingsWrite(), LINK_PREPARE);
    EXPECT_TRUE(frame->m_bAsciiModbus);
}

} // namespace
} // namespace korvane::test
