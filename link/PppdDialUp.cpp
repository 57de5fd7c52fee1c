/*
 * Runs dial-up links by starting one pppd process per peer file and watching it from a thread of
 * its own. A dial checks the peer, hands any password over through a pipe, forks, and records a
 * session; the watching thread then polls for the process's end and for the link coming up, and
 * passes states to the caller's callback. Sessions are shared between the callers and these
 * threads under one mutex, which is released before callbacks and joins. Links started elsewhere
 * have no session and are found through pppd's pid files and /proc.
 */
#include "link/PppdDialUp.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; Dial passes it to execve so that pppd inherits the
// environment.
extern char** environ;

namespace {

// Watch sleeps this long between looks, so a link coming up or a process ending is noticed with
// about this delay.
constexpr auto kPollPause = std::chrono::milliseconds(50);
// How long pppd gets to close the link before it is killed at exit.
constexpr auto kStopGrace = std::chrono::seconds(3);
// pppd takes no longer secrets; anything longer is a mistake, not a password.
constexpr size_t kMaxPassword = 1024;

// Indexed by pppd's exit code: code 19 arrives as error 819 and picks entry 19. Entry 0 only keeps
// the numbering aligned, since ErrorText looks up errors above kPppdExitError. New texts go at the
// end, in code order.
const char* const kExitTexts[] = {
    nullptr,
    "pppd stopped on a fatal error.",
    "pppd refused its options; check the peer file.",
    "pppd may not be started by this user.",
    "The kernel has no PPP support.",
    "pppd was asked to stop.",
    "The serial port could not be locked; another program may be using it.",
    "The serial port could not be opened.",
    "The connect script failed; the modem may not have reached the remote system.",
    "The pty command could not be run.",
    "The PPP negotiation failed.",
    "The remote system did not authenticate itself.",
    "The link was closed because it was idle.",
    "The link was closed because its connect time was used up.",
    "Callback was agreed; the remote system will call back.",
    "The remote system stopped answering.",
    "The modem hung up.",
    "The line loops back to this computer.",
    "The modem init script failed.",
    "Authentication failed: the remote system refused the user name or password.",
    "The link was closed because its traffic limit was reached.",
    "The calling number is not allowed by the remote system.",
};

// Returns at most limit bytes, or an empty string when the file cannot be opened. It reads up to
// the limit instead of asking for the size, because files in /proc report a size of 0; gcount then
// trims the buffer to what really came.
std::string ReadFileHead(const std::string& path, size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

// The words of a pppd options file: blanks separate, '#' starts a comment,
// quotes group, a backslash takes the next character as it is.
std::vector<std::string> OptionWords(const std::string& text)
{
    // For example, the line: user "a b" # note, gives the two words user and a b. A '#' inside a
    // word is an ordinary character, because comments are looked for only between words.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '#') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        std::string word;
        char quote = 0;
        // Quotes may open and close inside a word, so a"b c"d is the single word ab cd. An
        // unclosed quote runs to the end of the text, and an empty pair of quotes still yields an
        // empty word.
        while (i < text.size()) {
            const char ch = text[i];
            if (quote) {
                if (ch == quote)
                    quote = 0;
                else if (ch == '\\' && i + 1 < text.size())
                    word += text[++i];
                else
                    word += ch;
            } else if (ch == '"' || ch == '\'') {
                quote = ch;
            } else if (ch == '\\' && i + 1 < text.size()) {
                word += text[++i];
            } else if (isspace(static_cast<unsigned char>(ch))) {
                break;
            } else {
                word += ch;
            }
            ++i;
        }
        words.push_back(std::move(word));
    }
    return words;
}

// stat follows symbolic links, so a link to a regular file counts as one.
bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A process that runs (a zombie has ended).
bool IsRunning(int pid)
{
    if (pid <= 0)
        return false;
    const std::string stat = ReadFileHead("/proc/" + std::to_string(pid) + "/stat", 512);
    // The line looks like "42 (pppd) S 1 ...". The name in parentheses may itself hold spaces or
    // ')', so the last ')' is searched for; the state letter stands two characters after it.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size())
        return false;
    const char state = stat[close + 2];
    return state != 'Z' && state != 'X';
}

bool IsInterfaceUp(const std::string& name)
{
    // The name comes from a pid file and goes into both a fixed-size field and a sysfs path. Being
    // shorter than IFNAMSIZ, it leaves a terminating zero in the zeroed request; refusing '/' and
    // a leading '.' keeps the path below /sys/class/net.
    if (name.empty() || name.size() >= IFNAMSIZ || name.find('/') != std::string::npos || name[0] == '.')
        return false;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        ifreq req {};
        memcpy(req.ifr_name, name.c_str(), name.size());
        const int r = ioctl(fd, SIOCGIFFLAGS, &req);
        close(fd);
        if (r == 0)
            return (req.ifr_flags & IFF_UP) != 0;
    }
    // Without a socket the kernel's view of the flags is also in sysfs.
    const std::string flags = ReadFileHead("/sys/class/net/" + name + "/flags", 32);
    // The file holds a hexadecimal number, and IFF_UP is its lowest bit: 0x1091 means up, 0x1090
    // means down.
    return !flags.empty() && (strtoul(flags.c_str(), nullptr, 16) & IFF_UP) != 0;
}

std::string RealPath(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

} // namespace

// One pppd started by Dial. The peer and pid are set before the thread starts and stay fixed; the
// flags are read and written under m_mutex. Both Watch and m_sessions hold the session by shared
// pointer, so it outlives its removal from the list while its thread still runs.
struct CPppdDialUp::Session {
    std::string peer;
    int pid = 0;
    DialUpNotify notify;
    bool hangUp = false; // asked to go: nothing more is reported
    bool connected = false;
    bool exited = false; // reaped
    bool killed = false; // SIGKILL sent at exit
    bool finished = false;
    // Set by the destructor together with m_bStopping; Watch measures the grace time from here and
    // looks at it only once that flag is set.
    std::chrono::steady_clock::time_point stopAt {};
    std::thread thread;
};

CPppdDialUp::CPppdDialUp(std::string peersDir, std::string pidDir, std::string pppdProgram)
    : m_peersDir(std::move(peersDir)), m_pidDir(std::move(pidDir)), m_program(std::move(pppdProgram))
{
}

CPppdDialUp::~CPppdDialUp()
{
    // A link the program opened goes with it; each pppd closes its link on
    // SIGTERM and is killed when it takes too long.
    std::vector<std::shared_ptr<Session>> sessions;
    {
        // The flags and the signals are set in one locked step, so no Watch thread can reap a
        // child between the test of exited and the kill. The lock must be gone before the joins
        // below, since each Watch needs it to finish.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopping = true;
        const auto now = std::chrono::steady_clock::now();
        for (auto& s : m_sessions) {
            s->hangUp = true;
            s->stopAt = now;
            if (!s->exited)
                kill(s->pid, SIGTERM);
        }
        sessions = m_sessions;
    }
    for (auto& s : sessions) {
        if (s->thread.joinable())
            s->thread.join();
    }
}

bool CPppdDialUp::IsPeerName(const std::string& name)
{
    // The name becomes part of a path and an argument of pppd. A '/' would leave the peers folder,
    // a leading '-' could be read as an option, and an embedded zero would cut the path short, so
    // that a different file is tested.
    return !name.empty() && name.find('/') == std::string::npos && name[0] != '.' && name[0] != '-'
           && name.find('\0') == std::string::npos;
}

bool CPppdDialUp::IsListedPeer(const std::string& name)
{
    return IsPeerName(name) && IsRegularFile(m_peersDir + "/" + name);
}

DWORD CPppdDialUp::EnumEntries(std::vector<CString>& names)
{
    names.clear();
    DIR* dir = opendir(m_peersDir.c_str());
    // A folder that does not exist means an empty phone book, not an error.
    if (!dir)
        return errno == ENOENT ? 0 : kPppdPeersUnreadable;
    std::vector<std::string> found;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (IsPeerName(name) && IsRegularFile(m_peersDir + "/" + name))
            found.push_back(name);
    }
    closedir(dir);
    // readdir gives no particular order; sorting keeps the list stable between calls.
    std::sort(found.begin(), found.end());
    for (auto& n : found)
        names.emplace_back(n);
    return 0;
}

// The strict test: the process's executable must be the configured program. Symbolic links in the
// configured path are resolved first, because /proc shows the resolved path. When either path
// cannot be read, the answer is no.
bool CPppdDialUp::IsOurProgram(int pid) const
{
    const std::string program = RealPath(m_program);
    if (program.empty())
        return false;
    char exe[PATH_MAX];
    const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
    return n > 0 && std::string(exe, static_cast<size_t>(n)) == program;
}

bool CPppdDialUp::IsPppdLike(int pid) const
{
    if (IsOurProgram(pid))
        return true;
    // pppd usually runs as root, whose executable link others cannot read;
    // its name can be.
    std::string comm = ReadFileHead("/proc/" + std::to_string(pid) + "/comm", 64);
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\r'))
        comm.pop_back();
    // The kernel keeps at most 15 characters of a process name, so the configured name is cut to
    // the same length before comparing. Without a '/' in the path, npos + 1 is 0 and the whole
    // string is the name.
    std::string base = m_program.substr(m_program.rfind('/') + 1);
    if (base.size() > 15)
        base.resize(15);
    return !comm.empty() && comm == base;
}

// Reads the pid from the first line and the interface from the second, such as "1234" and "ppp0".
// A file left behind by a dead pppd, or a pid since taken by another program, gives 0. With
// requireOurProgram the executable must match; otherwise the process name is enough, which suits
// showing a state but not sending a signal.
int CPppdDialUp::PidFilePppd(const std::string& peer, bool& up, bool requireOurProgram)
{
    up = false;
    if (!IsPeerName(peer))
        return 0;
    std::istringstream in(ReadFileHead(m_pidDir + "/ppp-" + peer + ".pid", 256));
    std::string pidLine, ifName;
    std::getline(in, pidLine);
    std::getline(in, ifName);
    char* end = nullptr;
    const long pid = strtol(pidLine.c_str(), &end, 10);
    if (end == pidLine.c_str() || pid <= 0 || pid > INT_MAX || !IsRunning(static_cast<int>(pid)))
        return 0;
    if (!(requireOurProgram ? IsOurProgram(static_cast<int>(pid)) : IsPppdLike(static_cast<int>(pid))))
        return 0;
    while (!ifName.empty() && isspace(static_cast<unsigned char>(ifName.back())))
        ifName.pop_back();
    up = IsInterfaceUp(ifName);
    return static_cast<int>(pid);
}

DWORD CPppdDialUp::EnumConnections(std::vector<DialUpConnection>& connections)
{
    connections.clear();
    std::vector<CString> peers;
    if (const DWORD error = EnumEntries(peers))
        return error;
    for (const auto& peer : peers) {
        bool up = false;
        // Reads files and asks the kernel, so it is done before the mutex is taken.
        const int filePid = PidFilePppd(peer.str(), up, false);
        DialUpConnection c;
        c.entry = peer;
        bool found = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto& s : m_sessions) {
                if (s->peer == peer.str() && !s->exited) {
                    found = true;
                    // The pid file can show the link up before Watch has polled and set connected.
                    // Its pid must be the session's own, or the state of another pppd would be
                    // shown.
                    c.state = (s->connected || (filePid == s->pid && up)) ? RASCS_Connected : RASCS_OpenPort;
                }
            }
        }
        if (!found && filePid > 0) {
            found = true;
            c.state = up ? RASCS_Connected : RASCS_OpenPort;
        }
        if (found)
            connections.push_back(c);
    }
    return 0;
}

DWORD CPppdDialUp::GetEntryProperties(const CString& entry, DialUpEntry& properties)
{
    properties = {};
    if (!IsListedPeer(entry.str()))
        return kPppdNoSuchPeer;
    // The phone number sits in the chat script, which is not read here.
    properties.deviceType = "modem";
    // The first word starting with /dev/ is taken as the device; a peer file without one leaves
    // deviceName empty.
    for (const auto& word : OptionWords(ReadFileHead(m_peersDir + "/" + entry.str(), 65536))) {
        if (word.rfind("/dev/", 0) == 0) {
            properties.deviceName = word;
            break;
        }
    }
    return 0;
}

DWORD CPppdDialUp::GetEntryDialParams(const CString& entry, DialUpParams& params)
{
    params = {};
    if (!IsListedPeer(entry.str()))
        return kPppdNoSuchPeer;
    params.entry = entry;
    const auto words = OptionWords(ReadFileHead(m_peersDir + "/" + entry.str(), 65536));
    // Stopping one word early means a final "user" without a value is ignored. The first "user"
    // wins.
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] == "user") {
            params.userName = words[i + 1];
            break;
        }
    }
    return 0;
}

// Drops sessions whose Watch has made its last change, so the joins are short. Dial calls this,
// and between dials finished sessions stay in the list; the other methods skip them by exited. A
// callback that dials again does not join its own thread, because finished is not yet set then.
void CPppdDialUp::JoinFinished()
{
    std::vector<std::shared_ptr<Session>> done;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_sessions.begin(); it != m_sessions.end();) {
            if ((*it)->finished) {
                done.push_back(*it);
                it = m_sessions.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& s : done) {
        if (s->thread.joinable())
            s->thread.join();
    }
}

DWORD CPppdDialUp::Dial(const DialUpParams& params, DialUpNotify notify)
{
    const std::string peer = params.entry.str();
    if (!IsListedPeer(peer))
        return kPppdNoSuchPeer;
    // The limit also lets the whole password fit into the pipe before a reader exists; a longer
    // write could block here.
    if (params.password.str().size() > kMaxPassword)
        return kPppdPasswordTooLong;
    JoinFinished();
    {
        bool up = false;
        // Catches a pppd for this peer that another program started; the loop below catches our
        // own, which may not have written its pid file yet.
        if (PidFilePppd(peer, up, false) > 0)
            return kPppdBusy;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bStopping)
            return kPppdStartFailed;
        for (const auto& s : m_sessions) {
            if (s->peer == peer && !s->exited)
                return kPppdBusy;
        }
    }
    if (access(m_program.c_str(), X_OK) != 0)
        return kPppdStartFailed;

    // linkname makes pppd name its pid file after the peer, which is where PidFilePppd looks.
    // nodetach keeps pppd our direct child, so the forked pid stays valid for waitpid and kill.
    std::vector<std::string> args = {m_program, "call", peer, "linkname", peer, "nodetach"};
    if (!params.userName.IsEmpty()) {
        args.push_back("user");
        args.push_back(params.userName.str());
    }
    const bool withPassword = !params.password.IsEmpty();
    if (withPassword) {
        args.push_back("plugin");
        args.push_back("passwordfd.so");
        args.push_back("passwordfd");
        args.push_back(std::to_string(kPasswordFd));
    }
    // The pointers lead into the strings of args, which must not change from here on. All of it is
    // built before the fork, because allocating memory is not allowed in the child.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The password travels through a pipe only: a command line can be read
    // by every user of the machine.
    int pipeFds[2] = {-1, -1};
    if (withPassword) {
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            return kPppdStartFailed;
        const std::string& password = params.password.str();
        const ssize_t n = write(pipeFds[1], password.data(), password.size());
        // With the write end closed before the fork, the reader meets the end of the data right
        // after the password.
        close(pipeFds[1]);
        if (n != static_cast<ssize_t>(password.size())) {
            close(pipeFds[0]);
            return kPppdStartFailed;
        }
    }
    const int nullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nullFd < 0) {
        if (withPassword)
            close(pipeFds[0]);
        return kPppdStartFailed;
    }

    const pid_t pid = fork();
    if (pid == 0) {
        // Child: only async-signal-safe calls until exec.
        setpgid(0, 0); // a terminal's Ctrl-C is for the program, which stops pppd itself
        // Blocked and ignored signals survive exec. Without this reset pppd could start with
        // SIGTERM blocked, and HangUp would have no effect until the forced kill.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP})
            sigaction(sig, &dfl, nullptr);
        // Copies from 10 upwards cannot be overwritten by the dup2 calls onto 0 to 3. They also
        // matter when the pipe already sits on descriptor 3: dup2(3, 3) changes nothing, so
        // close-on-exec would stay set and exec would close the password pipe. A dup2 onto another
        // number clears that flag.
        const int nullHigh = fcntl(nullFd, F_DUPFD_CLOEXEC, 10);
        const int passHigh = withPassword ? fcntl(pipeFds[0], F_DUPFD_CLOEXEC, 10) : -1;
        if (nullHigh < 0 || (withPassword && passHigh < 0))
            _exit(127);
        dup2(nullHigh, 0);
        dup2(nullHigh, 1);
        dup2(nullHigh, 2);
        int firstToClose = 3;
        if (withPassword) {
            dup2(passHigh, kPasswordFd);
            firstToClose = kPasswordFd + 1;
        }
        // Keeps the program's other descriptors out of pppd: from 3 upwards without a password,
        // from 4 with one. The loop serves kernels that lack close_range.
        if (close_range(static_cast<unsigned>(firstToClose), ~0U, 0) != 0) {
            for (int fd = firstToClose; fd < 65536; ++fd)
                close(fd);
        }
        execve(m_program.c_str(), argv.data(), environ);
        // Watch sees this as an ordinary exit code and reports 800 + 127 = 927.
        _exit(127);
    }
    // Closed before the fork result is tested, so that a failed fork leaves no descriptor open
    // either.
    close(nullFd);
    if (withPassword)
        close(pipeFds[0]);
    if (pid < 0)
        return kPppdStartFailed;

    auto session = std::make_shared<Session>();
    session->peer = peer;
    session->pid = pid;
    session->notify = std::move(notify);
    // Held until the thread is stored, so nobody finds a session in the list without its thread.
    // The thread may call notify before Dial has returned.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessions.push_back(session);
    session->thread = std::thread(&CPppdDialUp::Watch, this, session);
    return 0;
}

// Follows one pppd from start to end on its own thread. Callbacks run here without m_mutex, so
// they may call HangUp or EnumConnections, which take it.
void CPppdDialUp::Watch(std::shared_ptr<Session> s)
{
    auto report = [&](DWORD state, DWORD error) {
        if (s->notify)
            s->notify(state, error);
    };
    report(RASCS_OpenPort, 0);
    int status = 0;
    for (;;) {
        bool watchLink = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Reaping and setting exited happen under one lock. Until then the pid cannot be given
            // to another process, which is what makes the kill calls in HangUp and the destructor
            // hit the right one. On ECHILD status keeps its 0 and is read as a normal end.
            const pid_t r = waitpid(s->pid, &status, WNOHANG);
            if (r == s->pid || (r < 0 && errno == ECHILD)) {
                s->exited = true;
                break;
            }
            if (m_bStopping && !s->killed && std::chrono::steady_clock::now() - s->stopAt > kStopGrace) {
                kill(s->pid, SIGKILL);
                s->killed = true;
            }
            watchLink = !s->connected && !s->hangUp;
        }
        if (watchLink) {
            bool up = false;
            // The pid file must name this very child, as it may still be that of an earlier pppd.
            if (PidFilePppd(s->peer, up, false) == s->pid && up) {
                bool tell = false;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    s->connected = true;
                    // HangUp may have come while the files were read; then the link is no longer
                    // announced.
                    tell = !s->hangUp;
                }
                // The dial is over once the link stands; its end is no
                // longer reported.
                if (tell)
                    report(RASCS_Connected, 0);
            }
        }
        std::this_thread::sleep_for(kPollPause);
    }

    bool quiet = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        quiet = s->hangUp || s->connected;
    }
    if (!quiet) {
        // Exit code 0 ends the dial without error; code 8 is reported as 808, the failed connect
        // script; an end by a signal becomes kPppdKilled.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            report(RASCS_Disconnected, 0);
        else if (WIFEXITED(status))
            report(RASCS_OpenPort, kPppdExitError + static_cast<DWORD>(WEXITSTATUS(status)));
        else
            report(RASCS_OpenPort, kPppdKilled);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Lets go of whatever the callback holds. finished comes last because JoinFinished takes it as
    // leave to remove the session.
    s->notify = nullptr;
    s->finished = true;
}

// Only sends SIGTERM and returns; the process ends later, and Watch reaps it if it is ours.
// Setting hangUp first keeps that end from being reported as a failed dial.
DWORD CPppdDialUp::HangUp(const CString& entry)
{
    const std::string peer = entry.str();
    if (!IsPeerName(peer))
        return kPppdNoConnection;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& s : m_sessions) {
            // Our own child: not reaped yet, so the pid is still its own.
            if (s->peer == peer && !s->exited) {
                s->hangUp = true;
                return kill(s->pid, SIGTERM) == 0 ? 0 : kPppdNotOurs;
            }
        }
    }
    // A pppd started elsewhere is stopped only when its pid file is in our
    // pid folder and it runs the configured pppd program.
    bool up = false;
    const int pid = PidFilePppd(peer, up, true);
    if (pid > 0)
        return kill(pid, SIGTERM) == 0 ? 0 : kPppdNotOurs;
    // The looser test tells a running pppd that may not be stopped from no connection at all.
    return PidFilePppd(peer, up, false) > 0 ? kPppdNotOurs : kPppdNoConnection;
}

CString CPppdDialUp::ErrorText(DWORD error)
{
    // Covers 801 to 821. A higher exit code, 0 or an unknown number falls through to the empty
    // text.
    if (error > kPppdExitError && error - kPppdExitError < std::size(kExitTexts))
        return kExitTexts[error - kPppdExitError];
    switch (error) {
    case kPppdNoSuchPeer:
        return "There is no such peer in the pppd peers folder.";
    case kPppdStartFailed:
        return "pppd could not be started.";
    case kPppdBusy:
        return "This peer is already dialling or connected.";
    case kPppdNoConnection:
        return "This peer has no connection.";
    case kPppdKilled:
        return "pppd ended unexpectedly.";
    case kPppdNotOurs:
        return "The connection belongs to a pppd this program may not stop.";
    case kPppdPeersUnreadable:
        return "The pppd peers folder cannot be read.";
    case kPppdPasswordTooLong:
        return "The password is too long.";
    default:
        return {};
    }
}
