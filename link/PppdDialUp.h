#pragma once
// Dial-up over pppd: the phone book is the peer files in pppd's peers folder,
// a dial runs pppd for one of them, and a connection is a pppd whose link pid
// file names it and whose interface is up.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/DialUp.h"

// Error numbers of this service. pppd's exit code c is reported as
// kPppdExitError + c.
constexpr DWORD kPppdExitError = 800;
constexpr DWORD kPppdNoSuchPeer = 1100;      // not a peer of the peers folder
constexpr DWORD kPppdStartFailed = 1101;     // pppd could not be started
constexpr DWORD kPppdBusy = 1102;            // that peer is already dialling or connected
constexpr DWORD kPppdNoConnection = 1103;    // nothing of that peer to hang up
constexpr DWORD kPppdKilled = 1104;          // pppd ended on a signal nobody asked for
constexpr DWORD kPppdNotOurs = 1105;         // the running pppd may not be stopped from here
constexpr DWORD kPppdPeersUnreadable = 1106; // the peers folder cannot be read
constexpr DWORD kPppdPasswordTooLong = 1107;

class CPppdDialUp : public IDialUpService {
public:
    explicit CPppdDialUp(std::string peersDir = "/etc/ppp/peers", std::string pidDir = "/var/run",
                         std::string pppdProgram = "/usr/sbin/pppd");
    // Stops the pppd programs this object started and reaps them.
    ~CPppdDialUp() override;

    CPppdDialUp(const CPppdDialUp&) = delete;
    CPppdDialUp& operator=(const CPppdDialUp&) = delete;

    DWORD EnumEntries(std::vector<CString>& names) override;
    DWORD EnumConnections(std::vector<DialUpConnection>& connections) override;
    DWORD GetEntryProperties(const CString& entry, DialUpEntry& properties) override;
    DWORD GetEntryDialParams(const CString& entry, DialUpParams& params) override;
    DWORD Dial(const DialUpParams& params, DialUpNotify notify) override;
    DWORD HangUp(const CString& entry) override;
    CString ErrorText(DWORD error) override;

    // A name that may stand for a peer file: not empty, no '/', not starting
    // with '.' or '-'.
    static bool IsPeerName(const std::string& name);

    // The descriptor pppd reads the password from.
    static constexpr int kPasswordFd = 3;

private:
    struct Session;

    bool IsListedPeer(const std::string& name);
    // The live pppd named by the peer's pid file (0 none) and whether its
    // interface is up.
    int PidFilePppd(const std::string& peer, bool& up, bool requireOurProgram);
    bool IsOurProgram(int pid) const;
    bool IsPppdLike(int pid) const;
    void Watch(std::shared_ptr<Session> session);
    void JoinFinished();

    std::string m_peersDir;
    std::string m_pidDir;
    std::string m_program;

    std::mutex m_mutex;
    std::vector<std::shared_ptr<Session>> m_sessions;
    bool m_bStopping = false;
};
