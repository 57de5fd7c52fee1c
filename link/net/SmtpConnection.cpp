/*
 * Holds an SMTP conversation over one socket, in the order Connect, SendMailFrom, SendRecipient
 * for each recipient, SendData and Quit. Each step sends its line with SendText and then calls
 * ReadReply with a step number, which selects the reply code that counts as success. ReadReply
 * leaves the reply in m_strReply, where AuthLogin picks up the server's challenge, and puts a text
 * in m_strError when the code differs. The order is up to the caller, as no method checks which
 * steps came before. Values placed in command or header lines are first checked for line breaks.
 */
#include "link/net/SmtpConnection.h"

#include <cstdlib>
#include <cstring>

#include <poll.h>

#include "link/net/Base64.h"

namespace {

// Reply code each ReadReply step expects, by step number.
constexpr int kExpectedCode[] = {220, 250, 250, 250, 354, 250, 221, 354, 250, 334, 235};
// The calls below pass step numbers as plain literals, so new codes must be added at the end;
// inserting one would shift the meaning of the later steps.
constexpr int kExpectedCount = static_cast<int>(sizeof kExpectedCode / sizeof kExpectedCode[0]);

// A reply larger than this is cut; no server sends one.
constexpr size_t kMaxReply = 64 * 1024;

struct ReplyName {
    const char* code;
    const char* text;
};

constexpr ReplyName kReplyNames[] = {
    {"211", "System status or system help reply"},
    {"214", "Help Message"},
    {"220", "Service is ready"},
    {"221", "Service closing transmission channel"},
    {"250", "Requested mail action okay, completed"},
    {"251", "user not local: will forward to forward path"},
    {"354", "Start mail input; end with <CRLF>.<CRLF>"},
};

// A reply is whole once a line ending in CR LF is its last line: code and a
// blank (or the bare code) rather than code and '-'.
bool ReplyComplete(const std::string& data)
{
    // "250-SIZE\r\n" alone is unfinished because of the '-' in fourth place, and adding "250
    // OK\r\n" completes it. A line with fewer than four characters before the LF also counts as
    // the last one.
    size_t start = 0;
    for (;;) {
        const size_t end = data.find('\n', start);
        if (end == std::string::npos)
            return false;
        const size_t length = end - start;
        if (length < 4 || data[start + 3] != '-')
            return true;
        start = end + 1;
    }
}

// The body with every line ending made CR LF and a second '.' in front of a
// line starting with '.', so no line of it can end the data early.
CString BodyForData(const CString& body)
{
    const std::string& in = body.str();
    std::string out;
    out.reserve(in.size() + in.size() / 16 + 8);
    // The body follows the blank line after the headers, so its first character already stands at
    // a line start. "a\n.b" becomes "a\r\n..b", and the receiver removes the added dot.
    bool lineStart = true;
    for (size_t i = 0; i < in.size(); ++i) {
        const char ch = in[i];
        if (ch == '\r' || ch == '\n') {
            if (ch == '\r' && i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
            out += "\r\n";
            lineStart = true;
            continue;
        }
        if (lineStart && ch == '.')
            out += '.';
        out += ch;
        lineStart = false;
    }
    return CString(std::move(out));
}

} // namespace

CSmtpConnection::~CSmtpConnection()
{
    if (m_socket.HasHandle())
        m_socket.Close();
}

// Despite the name, TRUE means the value may be used, which is why callers leave when the result
// is false.
BOOL CSmtpConnection::RefuseLineBreak(const CString& value)
{
    if (value.FindOneOf("\r\n") < 0)
        return TRUE;
    m_strError = "Line break in recipient, sender or subject refused";
    return FALSE;
}

BOOL CSmtpConnection::AddRecipient(const CString& address)
{
    if (!RefuseLineBreak(address))
        return FALSE;
    m_aTo.push_back(address);
    return TRUE;
}

BOOL CSmtpConnection::SendText(const CString& text)
{
    if (!m_socket.HasHandle() || m_socket.SendAll(text.c_str(), text.GetLength()) <= 0) {
        m_strError = "Connection to the server lost";
        return FALSE;
    }
    return TRUE;
}

// The sender set with SetFrom also serves as the name in the HELO line.
BOOL CSmtpConnection::Connect() { return Connect(m_strHost, m_strFrom, m_nPort, FALSE); }

BOOL CSmtpConnection::Connect(const CString& host, const CString& name, int port, BOOL authenticate,
                              const CString& user, const CString& password)
{
    m_strError.Empty();
    // The name becomes part of the HELO or EHLO line, so it is checked before a connection is
    // opened.
    if (!RefuseLineBreak(name))
        return FALSE;
    if (port <= 0 || port > 65535 || !m_socket.ConnectTo(host, static_cast<UINT>(port))) {
        m_strError = "Server cannot be connected";
        return FALSE;
    }
    // The server speaks first, so its 220 greeting must be read before anything is sent; otherwise
    // it would be taken for the answer to the first command.
    if (!ReadReply(0))
        return FALSE;
    CString line;
    if (authenticate) {
        line.Format("EHLO %s\r\n", name.c_str());
        if (!SendText(line) || !ReadReply(8))
            return FALSE;
        if (!AuthLogin(user, password)) {
            // Replaces whatever text AuthLogin left, so a lost connection during login is reported
            // this way too.
            m_strError = "Server rejected user and/or password";
            return FALSE;
        }
        return TRUE;
    }
    line.Format("HELO %s\r\n", name.c_str());
    return SendText(line) && ReadReply(1);
}

// The server has to ask for the user name first and the password second, with exactly these texts.
// The answers need no line break check, because Encode puts out only alphabet characters and
// padding.
BOOL CSmtpConnection::AuthLogin(const CString& user, const CString& password)
{
    static const char* const kChallenges[] = {"Username:", "Password:"};
    const CString* answers[] = {&user, &password};
    if (!SendText("AUTH LOGIN\r\n"))
        return FALSE;
    for (int step = 0; step < 2; ++step) {
        if (!ReadReply(9))
            return FALSE;
        CBase64 codec;
        // Skips "334 " so that only the Base64 part is left. "VXNlcm5hbWU6" decodes to
        // "Username:", and the CR LF behind it is dropped by the codec as whitespace.
        const CString challenge = m_strReply.Mid(4);
        codec.Decode(challenge.c_str(), challenge.GetLength());
        const CString decoded(reinterpret_cast<const char*>(codec.GetRaw()), codec.GetRawLength());
        if (decoded != kChallenges[step])
            return FALSE;
        codec.Encode(answers[step]->c_str());
        CString line;
        line.Format("%s\r\n", codec.GetEncoded());
        if (!SendText(line))
            return FALSE;
    }
    return ReadReply(10);
}

BOOL CSmtpConnection::SendMailFrom(const CString& address)
{
    if (!RefuseLineBreak(address))
        return FALSE;
    CString line;
    line.Format("MAIL From:<%s>\r\n", address.c_str());
    return SendText(line) && ReadReply(2);
}

BOOL CSmtpConnection::SendFrom() { return SendMailFrom(m_strFrom); }

BOOL CSmtpConnection::SendRecipient(int index)
{
    if (index < 0 || index >= static_cast<int>(m_aTo.size())) {
        m_strError = "No more To available";
        return FALSE;
    }
    // Checked again although AddRecipient did so, because m_aTo is public and can be filled
    // directly.
    if (!RefuseLineBreak(m_aTo[static_cast<size_t>(index)]))
        return FALSE;
    CString line;
    line.Format("RCPT TO:<%s>\r\n", m_aTo[static_cast<size_t>(index)].c_str());
    return SendText(line) && ReadReply(3);
}

// At the end of the list this returns a message, not an empty string, so callers must not take
// every result for an address. SendRecipient works by index and does not move m_nNextTo.
CString CSmtpConnection::NextRecipient()
{
    if (m_nNextTo < 0 || m_nNextTo >= static_cast<int>(m_aTo.size()))
        return "No more To available";
    return m_aTo[static_cast<size_t>(m_nNextTo++)];
}

BOOL CSmtpConnection::SendData(const CString& subject, const CString& body, const CString& senderText)
{
    // Checked before anything is sent, so a refused message leaves no open DATA.
    if (!RefuseLineBreak(subject) || !RefuseLineBreak(senderText))
        return FALSE;
    CString to;
    for (size_t i = 0; i < m_aTo.size(); ++i) {
        if (!RefuseLineBreak(m_aTo[i]))
            return FALSE;
        if (i > 0)
            to += ", ";
        to += m_aTo[i];
    }
    // The message may follow only after the server has answered 354.
    if (!SendText("DATA\r\n") || !ReadReply(7))
        return FALSE;
    CString message;
    message.Format("TO:%s\r\n", to.c_str());
    message.AppendFormat("FROM:%s\r\n", senderText.c_str());
    message.AppendFormat("SUBJECT:%s\r\n", subject.c_str());
    message += "Content-Transfer-Encoding: 7bit\r\nContent-Type: text/plain; charset=\"US-ASCII\"\r\n";
    // The empty line ends the headers; without it the body would be read as more of them.
    message += "\r\n";
    message += BodyForData(body);
    // The leading CR LF closes the last body line, so that the dot stands alone on its line even
    // when the body has no final line break.
    message += "\r\n.\r\n";
    if (!SendText(message))
        return FALSE;
    // The server only now says whether it took the message.
    return ReadReply(5);
}

BOOL CSmtpConnection::Quit() { return SendText("QUIT \r\n") && ReadReply(6); }

// Collects data until the reply is complete, the connection ends, the size limit is reached or
// kReplyWaitMs has passed, and then judges what arrived. A step number outside the table accepts
// any reply, which is still stored in m_strReply.
BOOL CSmtpConnection::ReadReply(int expected)
{
    std::string data;
    const DWORD start = GetTickCountMs();
    // The limit is tested before each read of up to 1000 bytes, so the stored reply can exceed it
    // by at most 999.
    while (m_socket.HasHandle() && !ReplyComplete(data) && data.size() < kMaxReply) {
        char buffer[1000];
        const int n = m_socket.ReceiveData(buffer, static_cast<int>(sizeof buffer));
        if (n > 0) {
            data.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n == 0 || CAsyncSocket::GetLastError() != WSAEWOULDBLOCK)
            break; // closed or failed: judge what arrived
        // Tested only when no data is waiting. The time runs from the start of the call, and the
        // unsigned difference stays right when the tick count wraps.
        if (GetTickCountMs() - start >= kReplyWaitMs)
            break;
        // Keeps the windows painting while the server thinks.
        CSocketEx::PumpMessage(nullptr);
        pollfd p {m_socket.GetSocketHandle(), POLLIN, 0};
        // Waits up to 20 ms for data, so the loop neither spins nor keeps the windows waiting
        // long.
        poll(&p, 1, 20);
    }
    m_strReply = CString(std::move(data));
    if (expected == 9 || expected == 10) {
        const int at = m_strReply.Find(expected == 9 ? "334" : "235");
        if (at > 0)
            m_strReply = m_strReply.Mid(at);
    }
    if (expected < 0 || expected >= kExpectedCount)
        return TRUE;
    // Builds the number digit by digit: "250" gives 2, 25, 250. A character that is no digit makes
    // it -1, which matches no table entry and so ends in the error branch.
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        const char ch = m_strReply.GetAt(i);
        if (ch < '0' || ch > '9') {
            code = -1;
            break;
        }
        code = code * 10 + (ch - '0');
    }
    if (code != kExpectedCode[expected]) {
        m_strError = ReplyText(m_strReply);
        return FALSE;
    }
    return TRUE;
}

CString CSmtpConnection::ReplyText(const CString& reply)
{
    // Named by the reply's own code: a refusal that merely mentions one of
    // these numbers in its text must not read as a success.
    const CString code = reply.Left(3);
    for (const auto& name : kReplyNames) {
        if (code == name.code)
            return name.text;
    }
    // A code without an entry is shown with the server's own words: "550 No such user" is appended
    // whole, without its line end.
    CString shown = reply;
    shown.TrimRight("\r\n");
    return CString("No Error Number is matched with ") + shown;
}
