/*
 * Checks the SMTP client against a real mail server run as a child process, and the Base64 codec
 * on its own. A fixture starts the server, learns its port through a pipe and logs in; the tests
 * then drive the client through sender, recipients, data and quit, and compare its error text and
 * what the server wrote to a file. Later steps rely on the session state left by earlier ones, so
 * the order of calls within a test matters. The remaining tests need no server.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "link/net/Base64.h"
#include "link/net/SmtpConnection.h"
#include "support/TestEnv.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Python exits with 0 only if the import succeeds, so this also fails when the interpreter itself
// is missing.
bool HaveAiosmtpd()
{
    return korvane::test::RunProgram({kPython, "-c", "import aiosmtpd"}) == 0;
}

// Debian's aiosmtpd on 127.0.0.1 (tests/link/smtp_peer.py), user "meter",
// password "secret"; what it receives is written to a file.
class MailPeer {
public:
    // Starts the script and waits until it announces its port on standard output. On failure the
    // port stays 0, which Start() reports as false.
    explicit MailPeer(const std::string& mode)
    {
        m_outFile = korvane::test::MakeTempDir("smtp") + "/received.txt";
        int out[2];
        if (pipe(out) != 0)
            return;
        const std::string script = std::string(KORVANE_TEST_SOURCE_DIR) + "/tests/link/smtp_peer.py";
        m_pid = fork();
        if (m_pid == 0) {
            // The script's standard output becomes the pipe. Both original descriptors are then
            // closed so that the pipe reaches its end once the script exits.
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            // The strings must outlive args, which only points into them; execv wants writable
            // pointers ended by a null.
            std::vector<std::string> argv = {kPython, script, mode, m_outFile};
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            execv(args[0], args.data());
            // Reached only if execv failed. _exit skips the exit handlers and stream buffers
            // copied from the test process.
            _exit(127);
        }
        // While the parent kept its write end open, read() could not report the end of the pipe if
        // the child died early.
        close(out[1]);
        std::string line;
        pollfd p {out[0], POLLIN, 0};
        // The line may come in pieces, so reading goes on until a newline. The 20 seconds apply to
        // each wait, not to the whole loop.
        while (line.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
            char buf[64];
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0)
                break;
            line.append(buf, static_cast<size_t>(n));
        }
        close(out[0]);
        // For "port 8025\n" the text from index 5 is "8025\n", and stoi stops at the newline,
        // giving 8025.
        if (line.rfind("port ", 0) == 0)
            m_port = std::stoi(line.substr(5));
    }
    ~MailPeer() { korvane::test::StopChildProcess(m_pid); }

    int Port() const { return m_port; }
    std::string Received() const { return korvane::test::ReadFileBytes(m_outFile); }

private:
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_outFile;
};

class SmtpTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so a missing package shows as a
    // failure and not as a skipped test.
    void SetUp() override
    {
        if (!HaveAiosmtpd())
            FAIL() << "python3-aiosmtpd is not installed (apt-get install python3-aiosmtpd)";
    }

    // Starts the peer and logs in; false when either fails.
    bool Start(const std::string& mode, const char* password = "secret")
    {
        peer = std::make_unique<MailPeer>(mode);
        if (peer->Port() <= 0)
            return false;
        smtp.SetFrom("meter@site.test");
        return smtp.Connect("127.0.0.1", "meter@site.test", peer->Port(), TRUE, "meter", password);
    }

    // Members are destroyed in reverse order, so smtp goes first, while the server process is
    // still there.
    std::unique_ptr<MailPeer> peer;
    CSmtpConnection smtp;
};

TEST_F(SmtpTest, MessageArrivesWithItsHeadersAfterALogin)
{
    ASSERT_TRUE(Start("ok")) << smtp.GetError().c_str();
    ASSERT_TRUE(smtp.AddRecipient("ops@site.test"));
    ASSERT_TRUE(smtp.AddRecipient("chief@site.test"));
    ASSERT_TRUE(smtp.SendFrom()) << smtp.GetError().c_str();
    ASSERT_TRUE(smtp.SendRecipient(0)) << smtp.GetError().c_str();
    ASSERT_TRUE(smtp.SendRecipient(1)) << smtp.GetError().c_str();
    // A lone "." would end the data early; ".x" would lose its dot.
    ASSERT_TRUE(smtp.SendData("Alarm 7", "Line one\r\n.\r\n.x\nlast", "Meter <meter@site.test>"))
        << smtp.GetError().c_str();
    EXPECT_TRUE(smtp.Quit()) << smtp.GetError().c_str();

    const std::string got = peer->Received();
    EXPECT_NE(got.find("MAIL FROM: meter@site.test\n"), std::string::npos) << got;
    EXPECT_NE(got.find("RCPT TO: ops@site.test\nRCPT TO: chief@site.test\n"), std::string::npos) << got;
    EXPECT_NE(got.find("TO:ops@site.test, chief@site.test\r\n"), std::string::npos) << got;
    EXPECT_NE(got.find("FROM:Meter <meter@site.test>\r\n"), std::string::npos) << got;
    EXPECT_NE(got.find("SUBJECT:Alarm 7\r\n"), std::string::npos) << got;
    // The blank line ends the headers. Both dots arrive as given, the bare "\n" after ".x" has
    // become "\r\n", and the unfinished last line has gained a line end.
    EXPECT_NE(got.find("\r\n\r\nLine one\r\n.\r\n.x\r\nlast\r\n"), std::string::npos) << got;
}

TEST_F(SmtpTest, WrongPasswordIsReportedAsARejectedLogin)
{
    EXPECT_FALSE(Start("ok", "guess"));
    // Start() is also false when the server does not come up; the text tells a refused login from
    // that.
    EXPECT_STREQ(smtp.GetError().c_str(), "Server rejected user and/or password");
}

TEST_F(SmtpTest, RefusingGreetingIsReportedWithItsText)
{
    EXPECT_FALSE(Start("greeting554"));
    EXPECT_STREQ(smtp.GetError().c_str(), "No Error Number is matched with 554 5.3.2 No service here today");
}

TEST_F(SmtpTest, RefusalAtTheEndOfTheDataIsNotASuccess)
{
    ASSERT_TRUE(Start("data554")) << smtp.GetError().c_str();
    ASSERT_TRUE(smtp.AddRecipient("ops@site.test"));
    ASSERT_TRUE(smtp.SendFrom());
    ASSERT_TRUE(smtp.SendRecipient(0));
    // Sender and recipient were accepted; the 554 comes only after the message, so success has to
    // depend on that last reply.
    EXPECT_FALSE(smtp.SendData("Alarm", "body", "meter@site.test"));
    EXPECT_STREQ(smtp.GetError().c_str(), "No Error Number is matched with 554 5.6.0 Message refused by policy");
}

TEST_F(SmtpTest, LineBreaksCannotSmuggleCommandsOrHeaders)
{
    ASSERT_TRUE(Start("ok")) << smtp.GetError().c_str();
    EXPECT_FALSE(smtp.AddRecipient("ops@site.test>\r\nRCPT TO:<thief@evil.test"));
    EXPECT_TRUE(smtp.m_aTo.empty());
    EXPECT_FALSE(smtp.SendMailFrom("a@site.test>\nRCPT TO:<thief@evil.test"));
    ASSERT_TRUE(smtp.AddRecipient("ops@site.test"));
    ASSERT_TRUE(smtp.SendFrom());
    ASSERT_TRUE(smtp.SendRecipient(0));

    // A CR LF pair, a lone LF and a lone CR are each tried, since any of them might be taken for a
    // line end.
    struct Case {
        const char* subject;
        const char* sender;
    } const cases[] = {
        {"Alarm\r\nRCPT TO:<thief@evil.test>", "meter@site.test"},
        {"Alarm\nBcc: thief@evil.test", "meter@site.test"},
        {"Alarm", "meter@site.test\rBcc: thief@evil.test"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(smtp.SendData(c.subject, "body", c.sender)) << c.subject;
        EXPECT_STREQ(smtp.GetError().c_str(), "Line break in recipient, sender or subject refused");
    }
    // Nothing reached the server, and the session still works.
    EXPECT_EQ(peer->Received(), "");
    // The sender and recipient given before the loop still stand, so the message goes out without
    // repeating them.
    ASSERT_TRUE(smtp.SendData("Alarm", "body", "meter@site.test")) << smtp.GetError().c_str();
    const std::string got = peer->Received();
    EXPECT_EQ(got.find("thief"), std::string::npos) << got;
    EXPECT_NE(got.find("RCPT TO: ops@site.test\n\n"), std::string::npos) << got;
}

TEST(Smtp, UnreachableServerAndRecipientList)
{
    CSmtpConnection smtp;
    // Port 1 on loopback: nobody listens there.
    EXPECT_FALSE(smtp.Connect("127.0.0.1", "me@site.test", 1));
    EXPECT_STREQ(smtp.GetError().c_str(), "Server cannot be connected");

    smtp.AddRecipient("a@site.test");
    smtp.AddRecipient("b@site.test");
    EXPECT_STREQ(smtp.NextRecipient().c_str(), "a@site.test");
    EXPECT_STREQ(smtp.NextRecipient().c_str(), "b@site.test");
    // Past the last recipient the call returns this text, not an empty string.
    EXPECT_STREQ(smtp.NextRecipient().c_str(), "No more To available");
}

// A recognised code yields a fixed text and drops the server's words; otherwise the reply is
// quoted without its line end.
TEST(Smtp, ReplyTextFollowsTheReplysOwnCode)
{
    EXPECT_STREQ(CSmtpConnection::ReplyText("354 go ahead\r\n").c_str(), "Start mail input; end with <CRLF>.<CRLF>");
    EXPECT_STREQ(CSmtpConnection::ReplyText("221 bye\r\n").c_str(), "Service closing transmission channel");
    // A refusal that mentions 250 in its text stays a refusal.
    EXPECT_STREQ(CSmtpConnection::ReplyText("552 size 2500 too big\r\n").c_str(),
                 "No Error Number is matched with 552 size 2500 too big");
}

TEST(Base64, EncodeAndDecode)
{
    struct Case {
        const char* raw;
        const char* encoded;
    } const cases[] = {
        {"abc", "YWJj"},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"Username:", "VXNlcm5hbWU6"},
        {"Password:", "UGFzc3dvcmQ6"},
        {"", ""},
    };
    // One codec serves all the cases, so a result must not keep anything from the one before.
    CBase64 codec;
    for (const auto& c : cases) {
        codec.Encode(c.raw);
        EXPECT_STREQ(codec.GetEncoded(), c.encoded) << c.raw;
        EXPECT_EQ(codec.GetEncodedLength(), static_cast<int>(std::strlen(c.encoded)));
        codec.Decode(c.encoded);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(codec.GetRaw()), static_cast<size_t>(codec.GetRawLength())),
                  c.raw)
            << c.encoded;
    }
    // Whitespace inside the text is dropped; a short last group keeps its bytes.
    codec.Decode(" VXNl\r\ncm5h\tbWU6 ");
    EXPECT_STREQ(reinterpret_cast<const char*>(codec.GetRaw()), "Username:");
    codec.Decode("YWJjZA");
    // Six characters make one full group of three bytes, and the two left over carry 12 bits: one
    // more byte, with four bits dropped.
    EXPECT_EQ(codec.GetRawLength(), 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(codec.GetRaw()), "abcd");
    // Decoding stops at a character outside the alphabet.
    codec.Decode("YWJj*ZGVm");
    EXPECT_STREQ(reinterpret_cast<const char*>(codec.GetRaw()), "abc");
}

TEST(Base64, LargeInputGrowsTheBuffers)
{
    std::string big(10000, '\0');
    // As 7 is odd, the low byte runs through all 256 values, zero included.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    CBase64 codec;
    codec.Encode(reinterpret_cast<const BYTE*>(big.data()), static_cast<int>(big.size()));
    // 10000 bytes are 3333 groups of three and one byte over: 3334 groups of four characters,
    // 13336, with no line breaks added.
    ASSERT_EQ(codec.GetEncodedLength(), 13336);
    const std::string encoded = codec.GetEncoded();
    CBase64 back;
    back.Decode(encoded.c_str());
    ASSERT_EQ(back.GetRawLength(), 10000);
    // The length is passed because the data begins with a zero byte, which would end a C string at
    // once.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.GetRaw()), 10000), big);
}

} // namespace
