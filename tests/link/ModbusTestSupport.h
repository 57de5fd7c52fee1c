/*
 * Gives the Modbus tests presets of instruments with their command texts, a fixture that builds
 * requests, and helpers that talk to a peer over a serial line. In the fixture, data passes
 * through program globals: Use writes a preset into g_pInstrument, Build puts a text into the
 * frame's command table and has the request built, and Sent copies the result out of
 * g_pSendBuffer. SetUp must have run first, and Use comes before Build. For a peer, PtyPair
 * supplies two linked ends, OpenRaw opens one, and WriteAll and ReadAnswer carry the bytes, with a
 * completeness test deciding when an answer has ended.
 */
#pragma once
// Shared pieces of the Modbus tests: a main-frame state with one instrument
// of a chosen family, sample command texts for every row of every table,
// and pseudo-terminal pairs for the real-peer tests.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "state/MainFrameState.h"
#include "support/AssembledFrameState.h"
#include "state/Instrument.h"
#include "link/CaptureLog.h"
#include "link/LinkGlobals.h"
#include "link/modbus/ModbusFrame.h"
#include "link/modbus/ModbusTables.h"
#include "platform/LangStrings.h"
#include "support/TestEnv.h"

namespace modbus_test {

// Serial, model and release are the strings Use copies into the instrument; label and family stay
// behind in the preset for the test to read.
struct InstrumentPreset {
    const char* label;
    const char* serial;
    const char* model;
    const char* release;
    ModbusMapFamily family;
};

// One instrument of every family, and some the tables tell apart.
inline const InstrumentPreset kLetterIX = {"IX", "I00X0001", "", "2.00", MODBUS_MAP_LETTERFAM};
inline const InstrumentPreset kKdx507 = {"KDX507", "I00Y0001", "", "1.05", MODBUS_MAP_LETTERFAM};
inline const InstrumentPreset kKdx505 = {"KDX505", "I00W0001", "", "1.00", MODBUS_MAP_LETTERFAM};
inline const InstrumentPreset kRzv430 = {"RZV430", "F0010001", "", "1.00", MODBUS_MAP_LETTERFAM};
inline const InstrumentPreset kRzv6030 = {"RZV6030", "G00X0001", "", "1.00", MODBUS_MAP_LETTERFAM};
// Here the serial is empty and the model text identifies the instrument, the reverse of the
// presets above.
inline const InstrumentPreset kKdx472 = {"KDX472", "", "KDX 472", "1.99", MODBUS_MAP_LETTERFAM};
inline const InstrumentPreset kIZ = {"IZ", "I00Z0001", "", "1.00", MODBUS_MAP_IZ};
// Same serial and release as kKdx526, so the model text alone tells the two apart.
inline const InstrumentPreset kKdx520 = {"KDX520", "A0000001", "KDX 520", "1.00", MODBUS_MAP_KDX52X};
inline const InstrumentPreset kKdx526 = {"KDX526", "A0000001", "KDX 526", "1.00", MODBUS_MAP_KDX52X};
inline const InstrumentPreset kKdx7140 = {"KDX7140", "", "KDX 7140", "1.05", MODBUS_MAP_KDX52X};
inline const InstrumentPreset kKdx7300 = {"KDX7300", "Z00H0001", "", "2.00", MODBUS_MAP_KDX7300};
// Shares its serial with kKdx520; the unknown model text is what leaves it without a table.
inline const InstrumentPreset kNoFamily = {"none", "A0000001", "KDX 9999", "1.00", MODBUS_MAP_NONE};

// A text for every row of each table (the instrument preset decides the
// variant of conditional rows).
struct FamilySamples {
    // Points to one of the inline presets above, which live as long as the program, so a returned
    // list stays valid.
    const InstrumentPreset* instrument;
    std::vector<const char*> texts;
};

// Ten two-digit fields, then four of four digits.
inline const char kW95[] = "W95=01,02,03,04,05,06,07,08,09,10,1112,1314,1516,1718";
// The same fields behind a prefix, so this text holds two equals signs: the command's name does
// not end at the last one.
inline const char kSpecialW95[] = "MODBUS_SPECIAL_SETUP_COMMAND=W95=01,02,03,04,05,06,07,08,09,10,1112,1314,1516,1718";
// A period of a KDX 7300 from release 2.00: the day-8 flag stands before the months.
inline const char kBandWrite[] = "WD1=1" "06001" "08302" "12003" "13304" "17001" "19002" "21003" "23594"
                                 "1000001" "1" "111111111111";

// kKdx520 has the family of kKdx526 and comes with R5F alone, to run that text under a second
// model.
inline std::vector<FamilySamples> AllSamples()
{
    return {
        {&kLetterIX,
         {"R78", "R3D_1", "R3D_2", "R3D_3", "R3D_4", "R3D", "R7F.001_1", "R7F.001", "R7F.002", "R5F_1", "R5F_2",
          "R5F_3", "R5F_4", "R5F_5", "R5F_8", "R5F_6", "R5F", "W84=01", "WDA=05", "W80=9600,N,8,1", "W80=19200,E,8,1",
          "W90=1234", "WDB=03", "W92=0100", "W98=10", "W9B=100", "WDE=02", "WCE=00", "W9F=00001", "W9F=00005",
          "WA0=1A,12.34,100", "WA1=1A,H,012.50,010,100", "WB0=1A,12.34,100", "WB1=1A,L,012.50,010,100"}},
        {&kIZ,
         {"R78", "R3D_1", "R3D_2", "R3D", "R7F.001_1", "R7F.001", "R5F_1", "R5F_2", "R5F_3", "R5F_4", "R5F_6", "R5F",
          "W84=01", "WDA=05", "W80=9600,N,8,1", "W80=9600,E,8,1", "W90=1234", "W92=0100", "WCE=00", "W9F=00005",
          "WA1=1A,L,012.50,010,100", "WB1=1A,L,012.50,010,100"}},
        {&kKdx526,
         {"R78", "R3D_1", "R3D_2", "R3D_3", "R3D", "R61", "R7F.001", "R7F.002", "R5F_1", "R5F_2", "R5F_3", "R5F_4",
          "R5F", "R5F_5", "R70", "R71", "MODBUS_SPECIAL_SETUP_REQUEST=DO1", "MODBUS_SPECIAL_SETUP_REQUEST=AO2",
          "MODBUS_SPECIAL_SETUP_REQUEST=DI3", "R80.0", "R80.7", "W89=2403051407092", "W84=01", "WDA=05",
          "W80=9600,N,7,1", "W80=4800,E,8,1", "W80=38400,O,8,1", "W90=1234", "WDB=05", "W92=0100,050", "W98=10",
          "W9B=100", "WDE=02", "W9F=00001", "W9F=00003", "W9F=00004", "WCE=00", "WCE=01", "WCE=02",
          "WA0=1A,12.34,100", "WB4=1A,12.34,100", "WB8=1A,12.34,100", "WA1=FE,H,012.50,010,100",
          "WB5=1A,L,012.50,010,100", "WA3=1A,4,010.00,020.00", "WB7=FE,A,0.150k,020.00", "WA2=1,05,10",
          "WB6=1,05,10", kW95, kSpecialW95}},
        {&kKdx520, {"R5F"}},
        {&kKdx7300,
         {"R78", "R3D_1", "R3D_2", "R3D_3", "R3D", "R61", "R7F.001", "R7F.002", "R5F_1", "R5F_2", "R5F", "R70", "R71",
          "MODBUS_SPECIAL_SETUP_REQUEST=DO6", "MODBUS_TB_SETUP_REQUEST=TB1", "MODBUS_TB_SETUP_REQUEST=TBA",
          "W89=2403051407092", "W84=01", "WDA=05", "W80=9600,E,8,1", "W90=00,1234,05", "W92=05,100,10k,100",
          "W98=10", "W9B=100", "WDE=02", "WDC=00", "W9C=1,08:30", "W9F=00001", "W9F=00002", "W9F=00013",
          "W9F=00004", "WA0=1A,12.34,100", "WA1=1A,H,012.50,010,100", "WA3=1A,0,010.00,020.00", "WA2=1,005,010",
          kBandWrite}},
    };
}

// A main-frame state without windows, with its capture log in a folder of
// its own and one instrument at address 01.
class ModbusFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        programDir = korvane::test::MakeTempDir("prog");
        // The 1 replaces the folder a former test left in the environment, as TearDown does not
        // unset it. It is set before the frame is constructed, so that whatever reads it from then
        // on gets this test's folder.
        setenv("KORVANE_PROGRAM_DIR", programDir.c_str(), 1);
        frame = std::make_unique<AssembledFrameState>();
        SetLangStringTable({});
        g_pInstrument->m_strLogicAddress = "01";
        // A global that outlives the frame, so an address left by a former test has to be cleared
        // here.
        g_strModbusRequestAddress.Empty();
    }

    void TearDown() override
    {
        // Both flags are globals too; left on, they would carry capturing into the next test.
        g_bCaptureOn = FALSE;
        g_bCaptureAll = FALSE;
        frame.reset();
    }

    void Use(const InstrumentPreset& p)
    {
        g_pInstrument->m_strSerialNumber = p.serial;
        g_pInstrument->m_strModel = p.model;
        g_pInstrument->m_strRelease = p.release;
    }

    // Builds the request of one command text in the send buffer.
    BOOL Build(const CString& text, BOOL ascii)
    {
        // The builder takes a slot number, not a text, so the text is first stored in the table.
        // Each call overwrites the slot and both mode flags, so one test can build RTU and ASCII
        // requests in turn.
        frame->m_bModbus = TRUE;
        frame->m_bAsciiModbus = ascii;
        frame->m_astrCommandText[kSlot] = text;
        return BuildModbusRequestFrame(kSlot);
    }

    // Built from pointer and length because an RTU frame may hold zero bytes: 01 03 00 10 gives
    // four characters here, where a plain C string would stop after two.
    std::string Sent() const { return std::string(g_pSendBuffer, static_cast<size_t>(g_nSendLength)); }

    std::string CaptureFile() const { return korvane::test::ReadFileBytes(programDir + "/Capture.dat"); }

    static constexpr int kSlot = 300; // a slot the command table leaves empty

    std::string programDir;
    std::unique_ptr<CMainFrameState> frame;
};

// Two digits a byte without separators; a length of zero gives an empty string.
inline std::string Hex(const BYTE* data, int length)
{
    std::string s;
    for (int i = 0; i < length; ++i)
        s += ByteToHex2(data[i]).c_str();
    return s;
}

inline std::string Hex(const std::string& bytes)
{
    return Hex(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()));
}

// Takes the digits in pairs: "0184" gives the bytes 01 and 84, and an odd last digit is dropped.
// Testing i + 1 against the size also holds for an empty string, where size() - 1 would wrap
// round. std::stoi throws on a pair that is not a number.
inline std::string Unhex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// A socat pseudo-terminal pair: what is written to one end comes out of the
// other. Killed (by its own pid) when the object goes.
class PtyPair {
public:
    PtyPair()
    {
        std::string dir = korvane::test::MakeTempDir("pty");
        a = dir + "/a";
        b = dir + "/b";
        pid = fork();
        if (pid == 0) {
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            // The link options give both ends names known beforehand, whatever device numbers the
            // system hands out. The argument list must end in a null of pointer type, hence the
            // cast.
            execlp("socat", "socat", ("pty,raw,echo=0,link=" + a).c_str(), ("pty,raw,echo=0,link=" + b).c_str(),
                static_cast<char*>(nullptr));
            // Reached only if socat could not be started. _exit keeps the child from running the
            // exit handlers and flushing the buffers it inherited from the test process.
            _exit(127);
        }
        // The child creates the links in its own time, so wait until both exist. The constructor
        // returns normally even when they never appear, after the full ten seconds, so a test has
        // to ask Ready before it opens an end.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (access(a.c_str(), F_OK) == 0 && access(b.c_str(), F_OK) == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~PtyPair()
    {
        // After a failed fork pid is -1, which in a kill call stands for every process that may be
        // signalled.
        if (pid > 0) {
            korvane::test::StopChildProcess(pid);
        }
    }
    // A copy would hold the same pid and stop the child a second time.
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ready() const { return access(a.c_str(), F_OK) == 0 && access(b.c_str(), F_OK) == 0; }

    std::string a, b;
    pid_t pid = -1;
};

// Opens a pseudo-terminal end raw, as the serial transport would.
inline int OpenRaw(const std::string& path)
{
    // O_NOCTTY keeps the line from becoming the controlling terminal of the test process. The
    // caller owns the descriptor and closes it.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    termios tio{};
    tcgetattr(fd, &tio);
    // Without raw mode the terminal layer can act on data bytes: 03, the function code of a read,
    // is the usual interrupt character, and 0D may arrive as 0A.
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

inline bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // write may accept part of the bytes, so go on from where it stopped. On false, some of
        // them may already have gone out.
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads until `complete` says the bytes form an answer, or the time is up.
template <class Complete>
std::string ReadAnswer(int fd, Complete complete, int timeoutMs = 3000)
{
    // Also returned as it stands after a time-out or a read error, so the caller must check
    // whether the answer is complete.
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The first call passes an empty string, which the test has to cope with.
    while (!complete(got)) {
        // Worked out anew each round, so that bytes trickling in cannot stretch the limit: with
        // 3000 ms allowed and 1200 gone, poll waits at most 1800.
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0)
            break;
        char buf[512];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

// An RTU answer is complete by the length its function implies.
inline bool RtuAnswerComplete(const std::string& b)
{
    // Five bytes are the shortest answer, an exception: address, function, code and two of
    // checksum.
    if (b.size() < 5)
        return false;
    BYTE function = static_cast<BYTE>(b[1]);
    if (function & 0x80)
        return true;
    // Byte 2 counts the data bytes: 4 means 3 + 4 + 2 = 9 in all. The inner cast matters where
    // char is signed, since a count of 200 would turn negative and then into a huge size.
    if (function == 0x03)
        return b.size() >= static_cast<size_t>(static_cast<BYTE>(b[2])) + 5;
    // A write is answered with address, function, two 16-bit fields and the checksum, eight bytes.
    return b.size() >= 8;
}

inline bool AsciiAnswerComplete(const std::string& b) { return b.find("\r\n") != std::string::npos; }

} // namespace modbus_test
