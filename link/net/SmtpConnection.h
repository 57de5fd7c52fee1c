#pragma once
// A small SMTP client: connects, greets (optionally logging in with AUTH
// LOGIN), names sender and recipients and sends one plain-text message.
// Every step returns FALSE on failure with a text in GetError().
#include "link/net/SocketEx.h"
#include "platform/CString.h"

class CSmtpConnection {
public:
    CSmtpConnection() = default;
    virtual ~CSmtpConnection();
    CSmtpConnection(const CSmtpConnection&) = delete;
    CSmtpConnection& operator=(const CSmtpConnection&) = delete;

    void SetHost(const CString& host) { m_strHost = host; }
    CString GetHost() const { return m_strHost; }
    void SetPort(int port) { m_nPort = port; }
    int GetPort() const { return m_nPort; }
    void SetFrom(const CString& from) { m_strFrom = from; }
    CString GetFrom() const { return m_strFrom; }
    CString GetError() const { return m_strError; }
    CString GetReply() const { return m_strReply; }

    // Adds a recipient; FALSE (and nothing added) when it holds a line break.
    BOOL AddRecipient(const CString& address);

    BOOL Connect();
    BOOL Connect(const CString& host, const CString& name, int port, BOOL authenticate = FALSE,
                 const CString& user = CString(), const CString& password = CString());
    BOOL AuthLogin(const CString& user, const CString& password);
    BOOL SendMailFrom(const CString& address);
    BOOL SendFrom();
    BOOL SendRecipient(int index);
    CString NextRecipient();
    // Sends the message and the end mark and reads the server's verdict on it.
    BOOL SendData(const CString& subject, const CString& body, const CString& senderText);
    BOOL Quit();
    BOOL ReadReply(int expected);

    // Text for a reply the step did not expect.
    static CString ReplyText(const CString& reply);

    // How long a reply may take to arrive in full.
    static constexpr DWORD kReplyWaitMs = 30000;

    CString m_strError;
    int m_nNextTo = 0;
    CStringArray m_aTo;
    CString m_strFrom;

protected:
    // Sends one formatted line; FALSE when the connection is gone.
    BOOL SendText(const CString& text);
    // FALSE (with the error text set) when the value holds CR or LF, which
    // would let it start a command or header of its own.
    BOOL RefuseLineBreak(const CString& value);

    CSocketEx m_socket;
    CString m_strHost;
    int m_nPort = 25;
    CString m_strReply;
};
