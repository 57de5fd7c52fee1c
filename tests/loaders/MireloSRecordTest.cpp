// The S-record reader against files made by srec_cat and objcopy.
#include <gtest/gtest.h>

#include <string>

#include "MireloFake.h"
#include "loaders/mirelo/BootLoader.h"
#include "support/TestEnv.h"

using korvane::test::WriteFileBytes;

// srec_cat writes its end record only when given a start address.
constexpr const char* kEndRecord = "-execution-start-address=0";

namespace {

class MireloSRecord : public ::testing::Test {
protected:
    void SetUp() override { dir = korvane::test::MakeTempDir("srec"); }
    std::string File(const std::string& name, const std::string& text)
    {
        WriteFileBytes(dir + "/" + name, text);
        return dir + "/" + name;
    }
    // Reads with base 0 into the image capacity; the size, or -error.
    int Read(const std::string& path, DWORD base = 0)
    {
        int size = 0;
        if (!loader.ReadSRecordFile(path.c_str(), base, kImageCapacity, size))
            return -loader.error;
        return size;
    }
    std::string Buffer(int size) const { return std::string(loader.buffer.begin(), loader.buffer.begin() + size); }

    std::string dir;
    CBootLoader loader;
};

} // namespace

TEST_F(MireloSRecord, ToolFilesReadLikeTheirBinary)
{
    std::string data = TestBytes(3000, 7, true) + std::string(40, '\xFF');
    std::string bin = File("data.bin", data);
    struct Case {
        const char* name;
        std::string out;
        std::vector<std::string> make;
        DWORD base;
    };
    const Case cases[] = {
        {"srec_cat S1", dir + "/s1.srec", {"srec_cat", bin, "-binary", "-address-length=2", kEndRecord, "-o"}, 0},
        {"srec_cat S2", dir + "/s2.srec", {"srec_cat", bin, "-binary", "-address-length=3", kEndRecord, "-o"}, 0},
        {"srec_cat S3", dir + "/s3.srec", {"srec_cat", bin, "-binary", "-address-length=4", kEndRecord, "-o"}, 0},
        {"objcopy", dir + "/oc.srec", {"objcopy", "-I", "binary", "-O", "srec", bin}, 0},
        {"objcopy S3", dir + "/oc3.srec", {"objcopy", "-I", "binary", "-O", "srec", "--srec-forceS3", bin}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> make = c.make;
        make.push_back(c.out);
        Tool(make);
        std::string srecText = korvane::test::ReadFileBytes(c.out);
        EXPECT_EQ(srecText.find("S5") != std::string::npos, std::string(c.name).find("srec_cat") == 0) << c.name;
        std::string expected = SrecBinary(c.out, dir);
        int size = Read(c.out, c.base);
        ASSERT_EQ(size, static_cast<int>(expected.size())) << c.name;
        EXPECT_EQ(Buffer(size), expected) << c.name;
    }
}

TEST_F(MireloSRecord, LineEndsBaseAndEndRecords)
{
    // No line end after the final S9; CR LF like LF; lower case 's'.
    EXPECT_EQ(Read(File("a.srec", "S0030000FC\r\ns1050000AABB95\r\nS9030000FC")), 2);
    EXPECT_EQ(Buffer(2), "\xAA\xBB");
    // Last data record without line end, then the end record.
    EXPECT_EQ(Read(File("b.srec", "S1050002AABB93\nS9030000FC")), 4);
    // S2 at the load base lands at 0.
    EXPECT_EQ(Read(File("c.srec", "S206FFE080123454\nS804000000FB\n"), 0xFFE080), 2);
    EXPECT_EQ(Buffer(2), "\x12\x34");
    // Trailing 0xFF does not count; a record after S9 refuses the file.
    EXPECT_EQ(Read(File("d.srec", "S1060000AAFFFF51\nS9030000FC\n")), 1);
    EXPECT_EQ(Read(File("d.srec", "S1060000AAFFFF51\nS9030000FC\nS1040010AA41\n")), -kErrAfterEndRecord);
}

TEST_F(MireloSRecord, BadFilesAreRefusedWithTheirNumber)
{
    struct Case {
        const char* name;
        const char* text;
        int error;
    };
    const Case cases[] = {
        {"blank line", "S1050000AABB95\n\nS9030000FC\n", 302},
        {"leading blank", " S1050000AABB95\n", 302},
        {"checksum", "S1050000AABB94\n", 303},
        {"type S4", "S4030000FC\n", 304},
        {"address past the buffer", "S2060800001234AB\n", 305},
        {"count disagrees with the line", "S1060000AABB93\n", 306},
        {"line cut short", "S1050000AABB\n", 306},
        {"S5 count disagrees", "S1050000AABB95\nS5030002FA\nS9030000FC\n", 307},
        {"only 0xFF data", "S1050000FFFFFC\nS9030000FC\n", 308},
        // Two files joined: the second file's records come after the first end record.
        {"records after the end record", "S1050000AABB95\nS9030000FC\nS1050010CCDD41\nS9030000FC\n", 312},
        {"only an end record after the end record", "S1050000AABB95\nS9030000FC\nS9030000FC\n", 312},
        {"overlap with other data", "S1050000AABB95\nS1040001CC2E\nS9030000FC\n", 313},
        // Cut at a line end: every line reads, the end is missing.
        {"no end record", "S1050000AABB95\n", 311},
        {"no end record after a matching S5", "S1050000AABB95\nS5030001FB\n", 311},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(File("bad.srec", c.text)), -c.error) << c.name;
        EXPECT_NE(loader.reason.Find("bad.srec"), -1) << c.name;
    }
    EXPECT_NE(loader.reason.Find("the file ends without its end record: is it complete?"), -1) << loader.reason.str();
    EXPECT_EQ(Read(dir + "/missing.srec"), -301);
    // The refusals name the line and the line they disagree with.
    EXPECT_EQ(Read(File("joined.srec", "S1050000AABB95\nS9030000FC\nS1050010CCDD41\nS9030000FC\n")), -312);
    EXPECT_NE(loader.reason.Find("joined.srec, line 3: a record after the end record of line 2"), -1)
        << loader.reason.str();
    EXPECT_EQ(Read(File("overlap.srec", "S1050000AABB95\nS1040001CC2E\nS9030000FC\n")), -313);
    EXPECT_NE(loader.reason.Find("overlap.srec, line 2: address 0x1 was already given other data on line 1"), -1)
        << loader.reason.str();
    // The same data twice, and blank lines after the end, are fine.
    EXPECT_EQ(Read(File("same.srec", "S1050000AABB95\nS1040001BB3F\nS9030000FC\n\n\x1A")), 2);
    // A matching S5 is fine.
    EXPECT_EQ(Read(File("ok.srec", "S1050000AABB95\nS5030001FB\nS9030000FC\n")), 2);
    // Each end record ends the file.
    EXPECT_EQ(Read(File("s7.srec", "S1050000AABB95\nS70500000000FA\n")), 2);
    EXPECT_EQ(Read(File("s8.srec", "S1050000AABB95\nS804000000FB\n")), 2);
}

TEST_F(MireloSRecord, KernelLargerThanTwoSizeBytesIsRefused)
{
    std::string bin = File("big.bin", TestBytes(0x10000, 3));
    Tool({"srec_cat", bin, "-binary", "-offset", "0xFFE080", kEndRecord, "-o", dir + "/big.ker", "-address-length=3"});
    loader.cpuType = 2;
    EXPECT_EQ(loader.LoadKernel((dir + "/big.ker").c_str()), 0);
    EXPECT_EQ(loader.error, kErrKernelTooBig);
    loader.cpuType = 7;
    EXPECT_EQ(loader.LoadKernel((dir + "/big.ker").c_str()), 0);
    EXPECT_EQ(loader.error, kErrCpuType);
}
