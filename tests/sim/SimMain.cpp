// korvane_sim: an instrument on a pseudo-terminal or a loopback TCP port,
// answering the native protocol as the instrument with the given serial
// number and release would. Test and demo tooling.
//
//   korvane_sim (--pty <path> | --tcp 127.0.0.1:<port>) --serial <9 chars>
//               [--release <text>] [--answer <command>=<text>]... [--values <file>] [--drift <seed>]
//               [--setup <setup text>] [--log <file>] [--ready <file>] [--echo] [--repeat-answers]
//               [--answer-echo <ms>]
//               [--memory-blocks <n>] [--memory-block-data <n>] [--memory-script <file>]
//               [--archive fixed|streamed|hvl [--archive-records <n>] [--archive-block <n>]]
//               [--memory-directory <entries>]
//               [--memory-data <file>] [--ram-records <n>]
//
// --pty opens an existing terminal device (one end of a socat pair); --tcp
// listens on a loopback address (port 0 picks a free one) and serves one
// connection at a time. --log gets one line per request received, in order:
// the address field, a blank and the command text ("ignored" lines for
// frames meant for another instrument). --ready gets "pty" or the TCP port
// once the simulator listens. --echo sends every request back before the
// answer, as a two-wire line does. --modbus ascii|rtu speaks Modbus instead
// of the native frame, as unit --unit (hexadecimal, default 01); log lines
// are then "modbus <unit> <request in hex>" (see ModbusSim.h). --values names
// a file of "code=value" lines that the readings answers report. --drift
// <seed> moves every reading by up to half a percent at each answer, the
// same way for the same seed (a demo whose values live).
//
// --memory-* describe the recorded memory (SimMemory.h): blocks per file or
// area, data characters per block, and a script of answers that replace the
// ones the memory would give, and a file of the data the files and areas
// hold. Without blocks, block data or a data file, the files of the
// directory whose kind is 00 or 01 hold min/max records of their own, dated
// from their start, and the directory lists their real size. --ram-records
// gives the RAM memory (SimRamMemory.h) that many energy, harmonics and
// sample records.
//
// --own-pty makes the simulator open a pseudo-terminal of its own instead; the
// ready file then gets "pty <device path>" of the end the program opens.
// --only-baud <rate> answers only while that end is set to the rate (a
// pseudo-terminal carries the rate set on it); other requests are logged as
// "wrong-rate <command bytes>" and dropped.
// --answer <command>=<text> answers the command with the text in place of
// its own answer; --answer '*=<text>' answers every read it has no answer of
// its own for. Over Modbus only W89=E0nn counts: the clock write is refused
// with exception nn.
// --rate-log <file> (with --own-pty) gets "<rate> <command>" for each request:
// the rate the program's end was set to when the request came.
// --repeat-answers sends the answer to each request once more, late: just
// before the answer to the next request, as a line that repeats packets does.
// --answer-echo <ms> sends each answer once more that many milliseconds
// after it, whatever was asked meanwhile (a line with a fixed echo delay).
//
// --help prints the options and the models with a serial number for each;
// --models prints that table as "<model>\t<serial>\t<release>" lines, and
// --model-of <serial>,<release> ... the model each pair plays, one a line.
//
// Protocols other than the native frame plug in beside NativeCodec.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "ModbusSim.h"
#include "NativeCodec.h"
#include "SimFamilies.h"
#include "SimInstrument.h"

using namespace korvane::sim;

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

struct Options {
    std::string ptyPath;
    bool ownPty = false;
    int onlyBaud = 0;
    std::string rateLogPath;
    std::string tcpAddress;
    int tcpPort = -1;
    std::string logPath;
    std::string readyPath;
    bool echo = false;
    bool repeatAnswers = false;
    int answerEchoMs = -1; // each answer again this long after it; -1: no echo
    std::string modbus; // "", "ascii" or "rtu"
    int unit = 1;
    std::set<std::string> silent; // commands left without an answer
    InstrumentConfig instrument;
};

const char* const kOptions =
    "usage: korvane_sim (--pty <path> | --own-pty | --tcp 127.0.0.1:<port>) --serial <9 chars> [options]\n"
    "\n"
    "Where it listens:\n"
    "  --pty <path>               an existing terminal device (one end of a socat pair)\n"
    "  --own-pty                  a pseudo-terminal of its own; --ready then gets \"pty <device>\"\n"
    "  --tcp 127.x.x.x:<port>     a loopback TCP port (0 picks a free one), one connection at a time\n"
    "  --only-baud <rate>         (--own-pty) answer only while the program's end is set to the rate\n"
    "  --rate-log <file>          (--own-pty) one \"<rate> <command>\" line per request\n"
    "\n"
    "The instrument:\n"
    "  --serial <9 chars>         its serial number, which gives the model (table below)\n"
    "  --release <text>           its firmware release (empty: the release read answers E001)\n"
    "  --setup <setup text>       the setup registers it starts with (\"W80=...;W84=...;\")\n"
    "  --answer <command>=<text>  answer the command with the text; '*=<text>' answers every other read\n"
    "                             (--modbus: only W89=E0nn, which refuses the clock write with exception nn)\n"
    "  --values <file>            \"code=value\" lines the readings report as given\n"
    "  --drift <seed>             voltages, currents and power factors move a little at every answer\n"
    "  --modbus ascii|rtu         speak Modbus instead of the native frame\n"
    "  --unit <hex>               its Modbus address (default 01)\n"
    "\n"
    "Its memory (each model has its own by default, see the table):\n"
    "  --ram-records <n>          records of each RAM memory area (0: no RAM)\n"
    "  --memory-blocks <n>        blocks per recording file or memory area\n"
    "  --memory-block-data <n>    data characters per block\n"
    "  --memory-data <file>       the data the files and areas hold\n"
    "  --memory-script <file>     \"<request> <answer>\" lines that replace its answers in turn\n"
    "  --memory-directory <list>  the recording files' directory (\"id,YYMMDDhhmmss,type,size,state,mode;\";\n"
    "                             kinds 00 and 01 hold min/max records from their start)\n"
    "  --archive fixed|streamed|hvl  the min/max archive it serves\n"
    "  --archive-records <n>      records in the archive\n"
    "  --archive-block <n>        values (or characters) per archive block\n"
    "\n"
    "Test tooling:\n"
    "  --log <file>               one line per request received\n"
    "  --ready <file>             gets \"pty\" or the TCP port once it listens\n"
    "  --echo                     send every request back before the answer (a two-wire line)\n"
    "  --repeat-answers           send each answer once more, late, just before the next answer\n"
    "                             (a TCP converter or radio modem that repeats packets)\n"
    "  --answer-echo <ms>         send each answer once more, <ms> milliseconds after it, whatever\n"
    "                             was asked meanwhile (a line with a fixed echo delay)\n"
    "  --silent <command>         never answer the command (native frame; may be repeated)\n"
    "  --help                     this text\n"
    "  --models                   the model table, one \"<model>\\t<serial>\\t<release>\" line each\n"
    "  --model-of <serial>,<release> ...  the model each pair plays, one line each (empty: none)\n";

void PrintModels(FILE* out)
{
    std::fprintf(out, "\nModels:\n  %-10s %-10s %-9s %s\n", "model", "--serial", "--release", "memory");
    for (const SimModel& model : SimModels()) {
        const FamilyInstrument family = FamilyDefaults(model.serial, model.release);
        const char* memory = model.serial[0] == 'I'  ? "none; speaks Modbus only (--modbus rtu|ascii)"
                             : family.ramRecords > 0 ? "RAM, energy records"
                             : family.archive      ? "min/max archive"
                             : family.areaRecords  ? "memory areas, daily energy"
                                                   : "none";
        std::fprintf(out, "  %-10s %-10s %-9s %s\n", model.model, model.serial, model.release, memory);
    }
}

int Usage(const char* why)
{
    std::fprintf(stderr, "korvane_sim: %s\n%s(korvane_sim --help lists the models)\n", why, kOptions);
    return 2;
}

// The model table for tools: one "<model>\t<serial>\t<release>" line each.
int ListModels()
{
    for (const SimModel& model : SimModels())
        std::printf("%s\t%s\t%s\n", model.model, model.serial, model.release);
    return 0;
}

// The model each "<serial>,<release>" argument plays, one line each.
int ModelsOf(int count, char** pairs)
{
    if (count == 0)
        return Usage("--model-of needs <serial>,<release> arguments");
    for (int i = 0; i < count; ++i) {
        const std::string pair = pairs[i];
        const size_t comma = pair.find(',');
        if (comma == std::string::npos)
            return Usage("--model-of needs <serial>,<release> arguments");
        std::printf("%s\n", SimModelName(pair.substr(0, comma), pair.substr(comma + 1)).c_str());
    }
    return 0;
}

int Help()
{
    std::fputs(kOptions, stdout);
    PrintModels(stdout);
    return 0;
}

bool IsLoopback(const std::string& address)
{
    in_addr a {};
    return inet_pton(AF_INET, address.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p {fd, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

class Session {
public:
    Session(const Options& options, FILE* log) : m_options(options), m_log(log),
        m_instrument(options.instrument), m_codec(options.instrument.serial)
    {
        if (!options.modbus.empty())
            m_modbus = std::make_unique<ModbusServer>(options.modbus == "rtu" ? ModbusMode::Rtu : ModbusMode::Ascii,
                options.unit, options.instrument);
    }

    // Handles what arrived; false when the peer is gone.
    bool OnReadable(int fd)
    {
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0)
            return false;
        if (n < 0)
            return errno == EAGAIN || errno == EINTR || errno == EIO;
        if (m_modbus) {
            for (const ModbusExchange& exchange : m_modbus->Feed(buffer, static_cast<size_t>(n))) {
                Log(exchange.logLine);
                if (!exchange.answer.empty())
                    SendAnswer(fd, exchange.answer);
            }
            return true;
        }
        for (const NativeRequest& request : m_codec.Feed(buffer, static_cast<size_t>(n))) {
            if (!request.forMe) {
                Log("ignored " + request.command);
                continue;
            }
            Log(request.address + " " + request.command);
            if (m_rateLog) {
                std::fprintf(m_rateLog, "%d %s\n", m_nRate, request.command.c_str());
                std::fflush(m_rateLog);
            }
            if (m_options.silent.count(request.command))
                continue;
            if (m_options.echo)
                WriteAll(fd, NativeCodec::Frame(request.address + request.command));
            if (auto answer = m_instrument.Answer(request.command))
                SendAnswer(fd, NativeCodec::Frame(*answer));
        }
        return true;
    }

    // Sends the echoes that are due; the milliseconds to the next one, or
    // `idle` when none waits.
    int SendDueEchoes(int fd, int idle)
    {
        const auto now = std::chrono::steady_clock::now();
        while (!m_echoes.empty() && m_echoes.front().first <= now) {
            WriteAll(fd, m_echoes.front().second);
            m_echoes.pop_front();
        }
        if (m_echoes.empty())
            return idle;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(m_echoes.front().first - now).count();
        return static_cast<int>(std::max<long long>(1, std::min<long long>(wait, idle)));
    }

    void LogLine(const std::string& line) { Log(line); }
    void SetRateLog(FILE* rateLog) { m_rateLog = rateLog; }
    void SetRate(int rate) { m_nRate = rate; }

private:
    void SendAnswer(int fd, const std::string& answer)
    {
        if (m_options.repeatAnswers && !m_lastAnswer.empty()) {
            WriteAll(fd, m_lastAnswer);
            // Apart, so the program reads the repeat on its own.
            usleep(30 * 1000);
        }
        WriteAll(fd, answer);
        m_lastAnswer = answer;
        if (m_options.answerEchoMs >= 0)
            m_echoes.emplace_back(std::chrono::steady_clock::now() + std::chrono::milliseconds(m_options.answerEchoMs),
                answer);
    }

    void Log(const std::string& line)
    {
        if (!m_log)
            return;
        std::fprintf(m_log, "%s\n", line.c_str());
        std::fflush(m_log);
    }

    const Options& m_options;
    FILE* m_log;
    FILE* m_rateLog = nullptr;
    int m_nRate = 0;
    SimInstrument m_instrument;
    NativeCodec m_codec;
    std::unique_ptr<ModbusServer> m_modbus;
    std::string m_lastAnswer;
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> m_echoes;
};

void SignalReady(const Options& options, const std::string& text)
{
    if (options.readyPath.empty())
        return;
    // Written under another name and renamed: a reader never sees half of it.
    std::string temp = options.readyPath + ".tmp";
    if (FILE* f = std::fopen(temp.c_str(), "w")) {
        std::fprintf(f, "%s\n", text.c_str());
        std::fclose(f);
        std::rename(temp.c_str(), options.readyPath.c_str());
    }
}

speed_t SpeedOfRate(int rate)
{
    switch (rate) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
    }
}

int RateOfSpeed(speed_t speed)
{
    for (int rate : {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        if (SpeedOfRate(rate) == speed)
            return rate;
    return 0;
}

int RunPty(const Options& options, FILE* log)
{
    int fd = -1;
    int keepOpen = -1;
    std::string linkPath;
    if (options.ownPty) {
        fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0 || !ptsname(fd)) {
            std::fprintf(stderr, "korvane_sim: no pseudo-terminal: %s\n", std::strerror(errno));
            return 1;
        }
        linkPath = ptsname(fd);
        // Held open so the line stays up between the program's openings; raw
        // until the program sets its own mode.
        keepOpen = open(linkPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios tio {};
        if (keepOpen >= 0 && tcgetattr(keepOpen, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(keepOpen, TCSANOW, &tio);
        }
    } else {
        fd = open(options.ptyPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "korvane_sim: cannot open %s: %s\n", options.ptyPath.c_str(), std::strerror(errno));
            return 1;
        }
        termios tio {};
        if (tcgetattr(fd, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(fd, TCSANOW, &tio);
        }
    }
    Session session(options, log);
    FILE* rateLog = options.rateLogPath.empty() ? nullptr : std::fopen(options.rateLogPath.c_str(), "a");
    session.SetRateLog(rateLog);
    SignalReady(options, options.ownPty ? "pty " + linkPath : "pty");
    const speed_t wanted = SpeedOfRate(options.onlyBaud);
    while (!g_stop) {
        pollfd p {fd, POLLIN, 0};
        const int wait = session.SendDueEchoes(fd, 200);
        if (poll(&p, 1, wait) > 0 && (p.revents & POLLIN)) {
            termios line {};
            // On the owning side the terminal settings are those of the
            // program's end.
            if (options.onlyBaud > 0 && tcgetattr(fd, &line) == 0 && cfgetospeed(&line) != wanted) {
                char buffer[4096];
                ssize_t n = read(fd, buffer, sizeof buffer);
                if (n > 0)
                    session.LogLine("wrong-rate " + std::to_string(n));
                continue;
            }
            if (rateLog && tcgetattr(fd, &line) == 0)
                session.SetRate(RateOfSpeed(cfgetospeed(&line)));
            session.OnReadable(fd);
        } else if (p.revents & (POLLHUP | POLLERR)) {
            usleep(20000); // the other end is closed for now; it may open again
        }
    }
    if (keepOpen >= 0)
        close(keepOpen);
    if (rateLog)
        std::fclose(rateLog);
    close(fd);
    return 0;
}

int RunTcp(const Options& options, FILE* log)
{
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(options.tcpPort));
    inet_pton(AF_INET, options.tcpAddress.c_str(), &address.sin_addr);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 4) != 0) {
        std::fprintf(stderr, "korvane_sim: cannot listen on %s:%d: %s\n", options.tcpAddress.c_str(), options.tcpPort,
            std::strerror(errno));
        return 1;
    }
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    SignalReady(options, std::to_string(ntohs(address.sin_port)));
    while (!g_stop) {
        pollfd p {listener, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            continue;
        Session session(options, log);
        while (!g_stop) {
            pollfd c {client, POLLIN, 0};
            if (poll(&c, 1, session.SendDueEchoes(client, 200)) <= 0)
                continue;
            if (!session.OnReadable(client))
                break;
        }
        close(client);
    }
    close(listener);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc)
                return false;
            *out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            return Help();
        } else if (arg == "--models") {
            return ListModels();
        } else if (arg == "--model-of") {
            return ModelsOf(argc - i - 1, argv + i + 1);
        } else if (arg == "--pty") {
            if (!value(&options.ptyPath))
                return Usage("--pty needs a path");
        } else if (arg == "--own-pty") {
            options.ownPty = true;
        } else if (arg == "--only-baud") {
            if (!value(&text) || SpeedOfRate(std::atoi(text.c_str())) == B0)
                return Usage("--only-baud needs a standard rate");
            options.onlyBaud = std::atoi(text.c_str());
        } else if (arg == "--rate-log") {
            if (!value(&options.rateLogPath))
                return Usage("--rate-log needs a file");
        } else if (arg == "--tcp") {
            if (!value(&text))
                return Usage("--tcp needs address:port");
            size_t colon = text.rfind(':');
            if (colon == std::string::npos)
                return Usage("--tcp needs address:port");
            options.tcpAddress = text.substr(0, colon);
            options.tcpPort = std::atoi(text.c_str() + colon + 1);
            if (!IsLoopback(options.tcpAddress) || options.tcpPort < 0 || options.tcpPort > 65535)
                return Usage("--tcp listens on a 127.x.x.x address only");
        } else if (arg == "--serial") {
            if (!value(&options.instrument.serial))
                return Usage("--serial needs a value");
        } else if (arg == "--release") {
            if (!value(&options.instrument.release))
                return Usage("--release needs a value");
        } else if (arg == "--values") {
            if (!value(&options.instrument.valuesPath))
                return Usage("--values needs a file");
        } else if (arg == "--drift") {
            if (!value(&text) || std::strtoul(text.c_str(), nullptr, 10) == 0)
                return Usage("--drift needs a seed above 0");
            options.instrument.driftSeed = static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10));
        } else if (arg == "--setup") {
            if (!value(&options.instrument.setup))
                return Usage("--setup needs a setup text");
        } else if (arg == "--answer") {
            std::string pair;
            const size_t equals = value(&pair) ? pair.find('=') : std::string::npos;
            if (equals == std::string::npos)
                return Usage("--answer needs <command>=<answer> or *=<answer>");
            options.instrument.answers[pair.substr(0, equals)] = pair.substr(equals + 1);
        } else if (arg == "--log") {
            if (!value(&options.logPath))
                return Usage("--log needs a file");
        } else if (arg == "--ready") {
            if (!value(&options.readyPath))
                return Usage("--ready needs a file");
        } else if (arg == "--memory-blocks" || arg == "--memory-block-data") {
            if (!value(&text))
                return Usage("--memory-blocks and --memory-block-data need a number");
            (arg == "--memory-blocks" ? options.instrument.memory.blocks : options.instrument.memory.blockData) =
                std::atoi(text.c_str());
            options.instrument.memory.given = true;
        } else if (arg == "--memory-directory") {
            if (!value(&options.instrument.memory.directory))
                return Usage("--memory-directory needs a directory text");
        } else if (arg == "--memory-data") {
            if (!value(&options.instrument.memory.dataPath))
                return Usage("--memory-data needs a file");
            options.instrument.memory.given = true;
        } else if (arg == "--ram-records") {
            if (!value(&text))
                return Usage("--ram-records needs a number");
            options.instrument.ramRecords = std::atoi(text.c_str());
        } else if (arg == "--memory-script") {
            if (!value(&options.instrument.memory.scriptPath))
                return Usage("--memory-script needs a file");
            options.instrument.memory.given = true;
        } else if (arg == "--archive") {
            if (!value(&text) || (text != "fixed" && text != "streamed" && text != "hvl"))
                return Usage("--archive needs fixed, streamed or hvl");
            options.instrument.archive.format = text == "fixed" ? korvane::sim::ArchiveFormat::Fixed
                : text == "streamed" ? korvane::sim::ArchiveFormat::Streamed : korvane::sim::ArchiveFormat::Hvl;
        } else if (arg == "--archive-records" || arg == "--archive-block") {
            if (!value(&text))
                return Usage("--archive-records and --archive-block need a number");
            (arg == "--archive-records" ? options.instrument.archive.records : options.instrument.archive.block) =
                std::atoi(text.c_str());
        } else if (arg == "--silent") {
            if (!value(&text))
                return Usage("--silent needs a command");
            options.silent.insert(text);
        } else if (arg == "--echo") {
            options.echo = true;
        } else if (arg == "--repeat-answers") {
            options.repeatAnswers = true;
        } else if (arg == "--answer-echo") {
            if (!value(&text) || text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
                text.size() > 6)
                return Usage("--answer-echo needs a delay in milliseconds");
            options.answerEchoMs = std::atoi(text.c_str());
        } else if (arg == "--modbus") {
            if (!value(&options.modbus) || (options.modbus != "ascii" && options.modbus != "rtu"))
                return Usage("--modbus needs ascii or rtu");
        } else if (arg == "--unit") {
            if (!value(&text))
                return Usage("--unit needs a hexadecimal address");
            options.unit = static_cast<int>(std::strtol(text.c_str(), nullptr, 16)) & 0xFF;
        } else {
            return Usage(("unknown argument " + arg).c_str());
        }
    }
    if (options.ownPty + !options.ptyPath.empty() + (options.tcpPort >= 0) != 1)
        return Usage("give exactly one of --pty and --tcp");
    if (options.instrument.serial.size() != 9)
        return Usage("--serial needs nine characters");

    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    FILE* log = options.logPath.empty() ? nullptr : std::fopen(options.logPath.c_str(), "a");
    int rc = options.tcpPort >= 0 ? RunTcp(options, log) : RunPty(options, log);
    if (log)
        std::fclose(log);
    return rc;
}
