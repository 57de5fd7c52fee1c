// The debug-cable link against the simulated target: bit-level transfers,
// memory commands and their tries, the flash identification, chip-select
// file, and the ppdev register accesses.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <string>
#include <vector>

#include "VardokSimPort.h"
#include "loaders/vardok/BdmLink.h"
#include "loaders/vardok/PpdevPortIo.h"
#include "support/TestEnv.h"

using sim::BdmTarget;

namespace {

// Wires a simulated target, its port and the link under test. The members are declared in the
// order they depend on each other: port takes the address of target and link the address of port,
// and C++ initializes members in declaration order, so reordering them would hand out pointers to
// objects not built yet.
struct LinkOn {
    explicit LinkOn(BdmTarget::Chip chip = BdmTarget::Chip::Amd) : target(chip), port(&target), link(&port)
    {
        // The waits become no-ops, so tests that run through many tries take no real time.
        link.Sleep = [](int) {};
        link.SetPortBase(kPortBaseLpt1);
    }
    BdmTarget target;
    VardokSimPort port;
    CBdmLink link;
};

// Counts the logged bus cycles of one kind. Tests use it to see how many times a command went out,
// which the returned value alone can't show.
int CountKind(const BdmTarget& t, BdmTarget::Cycle::Kind kind)
{
    int n = 0;
    for (const auto& c : t.Log())
        n += c.kind == kind ? 1 : 0;
    return n;
}

} // namespace

// Pins down how the 17 received bits are read. Status bit 5 is inverted: held set it gives all
// zeros, held clear it gives 0x1FFFF. Bit 16 marks a special answer: 0x10000 alone means not ready
// and comes back as 0, while bit 16 with other bits set, such as 0x10001, is passed on as a failed
// transfer.
TEST(VardokLink, TransferWordReceiveRule)
{
    struct Case {
        const char* name;
        int hold;           // -1: answer `answer`, 0: bit 5 always clear, 1: always set
        uint32_t answer;
        DWORD expected;
    };
    const Case cases[] = {
        {"status bit 5 always set", 1, 0, 0},
        {"status bit 5 always clear", 0, 0, 0x1FFFF},
        {"not-ready: 1 then sixteen 0", -1, 0x10000, 0},
        {"1, fifteen 0, 1 is a failed transfer", -1, 0x10001, 0x10001},
        {"plain data", -1, 0x0A5C3, 0x0A5C3},
    };
    for (const Case& c : cases) {
        // A new target for each case, so a held line or a forced answer can't leak into the next
        // one.
        LinkOn l;
        if (c.hold >= 0)
            l.target.HoldDataLine(c.hold == 1);
        else
            l.target.ForceAnswers({c.answer});
        EXPECT_EQ(l.link.TransferWord(0x1789), c.expected) << c.name;
    }
}

// The result is the chip's row, the same number the download takes in its params. Both ST chips
// answer 0x20, so the command addresses that work tell row 3 from row 2. No known chip gives 0,
// which must stay distinct from -1, a link that doesn't answer.
TEST(VardokLink, IdentificationByAddressStyle)
{
    struct Case {
        BdmTarget::Chip chip;
        int row;
    };
    const Case cases[] = {
        {BdmTarget::Chip::StNew, 3},   // 0x20 with 0xAAA/0x555
        {BdmTarget::Chip::StOld, 2},   // 0x20 only with 0xAAAA/0x5555
        {BdmTarget::Chip::Amd, 1},
        {BdmTarget::Chip::Hyundai, 4},
        {BdmTarget::Chip::None, 0},
    };
    for (const Case& c : cases) {
        LinkOn l(c.chip);
        EXPECT_EQ(l.link.IdentifyFlash(), c.row) << static_cast<int>(c.chip);
    }
    LinkOn dead;
    dead.target.HoldDataLine(false);
    EXPECT_EQ(dead.link.IdentifyFlash(), -1);
}

TEST(VardokLink, FetchRepeatsWhileTheMonitorIsNotReady)
{
    LinkOn l;
    // The stored word is 0, the same value a not-ready answer comes back as, so the value can't
    // prove that the fetch was repeated. The count can: two not-ready answers and then the real
    // one make 3 fetches.
    l.target.SetWord(0x100, 0x0000);
    l.target.NotReadyFetches(2);
    EXPECT_EQ(l.link.ReadMemoryWord(0x100, TRUE), 0x0000u);
    EXPECT_EQ(CountKind(l.target, BdmTarget::Cycle::Fetch), 3);

    LinkOn never;
    never.target.SetWord(0x100, 0x0000);
    // With -1 the target is never ready. The read gives up after 3 tries, each sending the read
    // command once and fetching 4 times, hence 3 sized reads and 12 fetches.
    never.target.NotReadyFetches(-1);
    EXPECT_EQ(never.link.ReadMemoryWord(0x100, TRUE), kBdmReadFailed);
    EXPECT_EQ(CountKind(never.target, BdmTarget::Cycle::Fetch), 3 * 4);
    EXPECT_EQ(CountKind(never.target, BdmTarget::Cycle::ReadSized), 3);
}

TEST(VardokLink, ReadsAndWritesReachTargetMemory)
{
    LinkOn l;
    l.target.SetWord(0x1234, 0xBEEF);
    EXPECT_EQ(l.link.ReadMemoryWord(0x1234, TRUE), 0xBEEFu);
    // The target is big-endian: of 0xBEEF at 0x1234 the high byte 0xBE lies at the even address
    // and the low byte 0xEF at 0x1235.
    EXPECT_EQ(l.link.ReadMemoryWord(0x1235, FALSE), 0xEFu);  // a byte access
    EXPECT_EQ(l.link.ReadMemory(0x1234), 0xBEu);             // byte read: even address, high byte
    // The address needs more than 16 bits, so it arrives whole only if both address words, 0x0005
    // and 0xA2B4, are sent in the right order.
    ASSERT_TRUE(l.link.WriteMemory(0x5A2B4, 0x00FF, TRUE));
    const BdmTarget::Cycle w = l.target.Log().back();
    EXPECT_EQ(w.kind, BdmTarget::Cycle::Write);
    EXPECT_EQ(w.address, 0x5A2B4u);
    EXPECT_EQ(w.value, 0x00FF);
    EXPECT_TRUE(w.word);
}

TEST(VardokLink, FailedTransfersRepeatTheCommand)
{
    LinkOn l;
    // Third operand answered with the status bit: the write starts again.
    l.target.ForceAnswers({0, 0, 0, 0x1FFFF});
    EXPECT_TRUE(l.link.WriteMemory(0x10, 0x12, FALSE));
    // A write is four transfers: the command, two address words and the data. The first try fails
    // at its fourth transfer and the second runs through, so 4 + 4 = 8.
    EXPECT_EQ(l.target.Transfers(), 8);

    LinkOn dead;
    dead.target.HoldDataLine(false);
    EXPECT_FALSE(dead.link.WriteMemory(0x10, 0x12, FALSE));
    EXPECT_EQ(dead.target.Transfers(), 10);  // each try ends at its first transfer
    EXPECT_EQ(dead.link.ReadMemoryWord(0, TRUE), kBdmReadFailed);
    // The counter runs on from the failed write: 10 transfers there plus 3 read tries, each ending
    // at its first transfer. Writes get more tries than reads.
    EXPECT_EQ(dead.target.Transfers(), 13);
}

TEST(VardokLink, PortDetectionAndStatus)
{
    BdmTarget lpt2;
    // The first slot is LPT1, left empty here, so detection has to pass over it and settle on
    // LPT2. The result 2 stands for LPT2 alone; both ports together give 3.
    VardokSimPort port(nullptr, &lpt2);
    CBdmLink link(&port);
    link.Sleep = [](int) {};
    EXPECT_EQ(link.DetectLptPorts(), 2);
    EXPECT_EQ(link.portBase, kPortBaseLpt2);

    struct Case {
        bool linkOn, powerOn;
        BYTE status;
    };
    // Bit 0 of the status is the link and bit 1 the power, each reported independently: power
    // without a link gives 2.
    for (Case c : {Case{true, true, 3}, Case{true, false, 1}, Case{false, true, 2}, Case{false, false, 0}}) {
        lpt2.linkOn = c.linkOn;
        lpt2.powerOn = c.powerOn;
        EXPECT_EQ(link.GetBdmStatus(), c.status);
    }
}

// Blanks inside a number are dropped, so "0x1A2 B4" is read as 0x1A2B4, and CRLF and LF line ends
// both work. A line without the leading # or without a comma is skipped and doesn't make the file
// fail.
TEST(VardokLink, ChipSelectFileWritesOnlyHashLinesWithAComma)
{
    LinkOn l;
    std::string dir = korvane::test::MakeTempDir("cipsel");
    korvane::test::WriteFileBytes(dir + "/cipsel.ini",
                                  "; chip selects\r\n"
                                  "# 0x1A2 B4 ,  0x00 FF \r\n"
                                  "0x12345,0x1111\n"
                                  "#0x12345 no comma\n"
                                  "#0x7,0xAB\n");
    ASSERT_TRUE(l.link.ReadChipSelectFile((dir + "/cipsel.ini").c_str()));
    std::vector<std::pair<uint32_t, uint16_t>> writes;
    for (const auto& c : l.target.Log())
        if (c.kind == BdmTarget::Cycle::Write && c.word)
            writes.emplace_back(c.address, c.value);
    EXPECT_EQ(writes, (std::vector<std::pair<uint32_t, uint16_t>>{{0x1A2B4, 0x00FF}, {0x7, 0xAB}}));

    EXPECT_FALSE(l.link.ReadChipSelectFile((dir + "/missing.ini").c_str()));
    // The two failures leave different texts in link.text: this one for a file that can't be
    // opened, the other for a target that doesn't take the writes.
    EXPECT_EQ(l.link.text, " ERROR ");
    LinkOn dead;
    dead.target.HoldDataLine(false);
    EXPECT_FALSE(dead.link.ReadChipSelectFile((dir + "/cipsel.ini").c_str()));
    EXPECT_EQ(dead.link.text, "Error in initialization process!");
}

TEST(VardokPpdev, ClaimsThePortAndClocksEachBitWithThreeControlWrites)
{
    BdmTarget target;
    target.WriteControl(0xC8);  // whatever the other control lines hold is kept
    RecordingPpdev sys(&target);
    // The callback maps the LPT number, counted from 1, to a device path: LPT2 gives 2 + 4, hence
    // parport6 below.
    CPpdevPortIo io([](int lpt) { return FormatC("/dev/test-parport%d", lpt + 4); }, &sys);
    CBdmLink link(&io);
    link.SetPortBase(kPortBaseLpt2);
    ASSERT_EQ(sys.Opened(), std::vector<std::string>{"/dev/test-parport6"});
    std::vector<RecordingPpdev::Call> calls = sys.Calls();
    ASSERT_GE(calls.size(), 2u);
    // ppdev accepts the request for exclusive access only before the port is claimed, so the order
    // of these two calls matters.
    EXPECT_EQ(calls[0].request, static_cast<unsigned long>(PPEXCL));
    EXPECT_EQ(calls[1].request, static_cast<unsigned long>(PPCLAIM));

    // Drops the calls made while opening, so the counts below cover exactly one transfer.
    sys.ClearCalls();
    link.TransferWord(0x1785);
    calls = sys.Calls();
    int rcontrol = 0, rstatus = 0;
    std::vector<int> writes;
    for (const auto& c : calls) {
        if (c.request == static_cast<unsigned long>(PPRCONTROL))
            ++rcontrol;
        else if (c.request == static_cast<unsigned long>(PPRSTATUS))
            ++rstatus;
        else if (c.request == static_cast<unsigned long>(PPWCONTROL))
            writes.push_back(c.value);
        else
            ADD_FAILURE() << "unexpected ioctl " << c.request;
    }
    EXPECT_EQ(rcontrol, 1);
    EXPECT_EQ(rstatus, 17);
    // Three control writes for each of the 17 bits.
    ASSERT_EQ(writes.size(), 51u);
    EXPECT_EQ(calls[0].request, static_cast<unsigned long>(PPRCONTROL));
    // Bits go out highest first, data on 0x04 and clock on 0x01, over the kept 0xC8. Bit 16 of
    // 0x1785 is 0 and gives 0xC8, 0xC9, 0xC8; bit 12 is 1 and gives 0xCC, 0xCD, 0xCC. Data stays
    // steady while the clock rises and falls.
    for (int i = 0; i < 17; ++i) {
        int bit = (0x1785 >> (16 - i)) & 1;
        int data = 0xC8 | (bit ? 0x04 : 0);
        EXPECT_EQ(writes[3 * i], data) << "bit " << 16 - i;
        EXPECT_EQ(writes[3 * i + 1], data | 0x01) << "bit " << 16 - i;
        EXPECT_EQ(writes[3 * i + 2], data) << "bit " << 16 - i;
    }
    // The status read of each bit comes before its clock pulse.
    EXPECT_EQ(calls[1].request, static_cast<unsigned long>(PPRSTATUS));
    EXPECT_EQ(calls[2].request, static_cast<unsigned long>(PPWCONTROL));
}

TEST(VardokPpdev, DetectionFindsOnlyPortsThatOpenAndEchoData)
{
    BdmTarget target;
    RecordingPpdev sys(&target);
    sys.failOpen = true;
    CPpdevPortIo io(nullptr, &sys);
    CBdmLink link(&io);
    link.Sleep = [](int) {};
    EXPECT_EQ(link.DetectLptPorts(), 0);
    EXPECT_EQ(sys.Opened(), (std::vector<std::string>{"/dev/parport0", "/dev/parport1"}));
    // Each port's device is named in the report.
    EXPECT_NE(link.detectReport.Find("LPT1 (/dev/parport0): "), -1) << link.detectReport.str();
    EXPECT_NE(link.detectReport.Find("LPT2 (/dev/parport1): "), -1) << link.detectReport.str();
    // A device that didn't open gets no ioctl at all.
    EXPECT_TRUE(sys.Calls().empty());
    sys.failOpen = false;
    // The same link and port objects are used again: a failed open isn't remembered, so detection
    // can be repeated once the devices open.
    EXPECT_EQ(link.DetectLptPorts(), 3);
}

// Refused means that the device exists but can't be opened. A missing one isn't refused and has no
// problem text. A folder serves as the refused device because opening it for writing fails with
// EISDIR whatever the user's rights, even for root.
TEST(VardokPpdev, PresentButUnopenableDeviceIsRefused)
{
    std::string dir = korvane::test::MakeTempDir("dev");
    korvane::test::WriteFileBytes(dir + "/rw", "");
    EXPECT_TRUE(DeviceRefusesAccess(dir.c_str()));  // a folder cannot be opened read-write
    EXPECT_FALSE(DeviceRefusesAccess((dir + "/rw").c_str()));
    EXPECT_FALSE(DeviceRefusesAccess((dir + "/missing").c_str()));
    // Why, naming the device.
    EXPECT_EQ(DeviceAccessProblem(dir.c_str()).str(), dir + ": " + std::strerror(EISDIR));
    EXPECT_TRUE(DeviceAccessProblem((dir + "/rw").c_str()).IsEmpty());
    EXPECT_TRUE(DeviceAccessProblem((dir + "/missing").c_str()).IsEmpty());
}

// Every register access that fails is a failed transfer, never a level read
// off the line: the word fails, the port is named with the access and the
// cause, and nothing more goes to it until it is opened again.
TEST(VardokPpdev, EveryFailedAccessFailsTheTransferAndNamesThePort)
{
    struct Case {
        unsigned long request;
        const char* access;
    };
    const Case cases[] = {
        {PPRSTATUS, "reading the status register"},
        {PPRCONTROL, "reading the control register"},
        {PPWCONTROL, "writing the control register"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.access);
        BdmTarget target;
        RecordingPpdev sys(&target);
        CPpdevPortIo io(nullptr, &sys);
        CBdmLink link(&io);
        link.Sleep = [](int) {};
        link.SetPortBase(kPortBaseLpt1);
        // A good write first shows that the link works, so the failures below come from the
        // injected fault.
        ASSERT_TRUE(link.WriteMemory(0x10, 0x1234, TRUE));
        sys.failOnly = c.request;
        EXPECT_FALSE(link.WriteMemory(0x12, 0x5678, TRUE));
        EXPECT_EQ(link.ReadMemoryWord(0x10, TRUE), kBdmReadFailed);
        EXPECT_EQ(link.GetBdmStatus(), 0);
        EXPECT_FALSE(link.IsPortOpen());
        const std::string fault = link.PortFault().str();
        EXPECT_EQ(fault, std::string("LPT1 (/dev/parport0): ") + c.access + " failed (" + std::strerror(EIO) + ")");
        // The problem text has to begin with the fault; more may follow it.
        EXPECT_EQ(link.PortProblem().Find(fault.c_str()), 0);
        // Nothing more reached the port after the failed access.
        const size_t calls = sys.Calls().size();
        link.TransferWord(0x1785);
        EXPECT_EQ(sys.Calls().size(), calls);
        // Opened again once the port answers: the fault is gone (the target
        // may still hold half a word: what it answers then is its own).
        sys.failOnly = 0;
        // Setting the port base again is what reopens the port and clears the fault; the access
        // working again isn't enough.
        link.SetPortBase(kPortBaseLpt1);
        EXPECT_TRUE(link.IsPortOpen());
        EXPECT_TRUE(link.PortFault().IsEmpty());
    }
    // The data register, used by the detection only.
    for (unsigned long request : {static_cast<unsigned long>(PPWDATA), static_cast<unsigned long>(PPRDATA)}) {
        BdmTarget target;
        RecordingPpdev sys(&target);
        // Set before detection, because that is when the data register is used. Both ports run
        // over the same simulated device, so neither is found.
        sys.failOnly = request;
        CPpdevPortIo io(nullptr, &sys);
        CBdmLink link(&io);
        link.Sleep = [](int) {};
        EXPECT_EQ(link.DetectLptPorts(), 0);
        EXPECT_NE(link.detectReport.Find("LPT1 (/dev/parport0): "), -1) << link.detectReport.str();
        EXPECT_NE(link.detectReport.Find(" data register failed"), -1) << link.detectReport.str();
    }
}

// A failing access names the device as gone when it went away: the call says
// so (ENODEV, ENXIO) or its device node is no longer there.
TEST(VardokPpdev, AGoneDeviceIsNamedAsGone)
{
    struct Case {
        const char* name;
        int error;
        // ENODEV and ENXIO mean gone even while the node exists; EIO counts as gone only when the
        // node has disappeared.
        bool nodeGone;
        bool gone;
    };
    const Case cases[] = {
        {"no such device", ENODEV, false, true},
        {"no such device or address", ENXIO, false, true},
        {"input/output error, node gone", EIO, true, true},
        {"input/output error, node there", EIO, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BdmTarget target;
        RecordingPpdev sys(&target);
        sys.record = false;
        CPpdevPortIo io(nullptr, &sys);
        CBdmLink link(&io);
        link.Sleep = [](int) {};
        link.SetPortBase(kPortBaseLpt1);
        ASSERT_TRUE(link.WriteMemory(0x10, 0x1234, TRUE));
        sys.failErrno = c.error;
        sys.deviceGone = c.nodeGone;
        // Fails from the very next access on. A transfer starts with its control read, which is
        // why the expected text names the control register.
        sys.failAfter = sys.accesses.load();
        EXPECT_FALSE(link.WriteMemory(0x12, 0x5678, TRUE));
        const std::string gone = "LPT1 (/dev/parport0): the device is gone (was the adapter unplugged?): ";
        const std::string tail = std::string("reading the control register failed (") + std::strerror(c.error) + ")";
        EXPECT_EQ(link.PortFault().str(), (c.gone ? gone : std::string("LPT1 (/dev/parport0): ")) + tail);
    }
}
