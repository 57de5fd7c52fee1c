// .rnc images: descrambling, word extraction, image length and the images
// the upgrader refuses; the firmware constants of the settings file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TessalyTestSupport.h"
#include "loaders/tessaly/Settings.h"
#include "loaders/tessaly/UpgradeJob.h"
#include "platform/Profile.h"
#include "support/TestEnv.h"

using namespace tessaly;
using namespace tessaly::test;

namespace {

FirmwareConstants TestConstants()
{
    FirmwareConstants c;
    c.imageKey = kTestKey;
    return c;
}

// Loads an image with variant 1 or 2; the load result and the job.
int Load(CUpgradeJob& job, const std::string& path, int variant = 2)
{
    job.SetConstants(TestConstants());
    job.SetMode(1);
    job.SetImageVariant(variant);
    job.SetBlockWords(variant == 1 ? 128 : 512);
    job.SetImageName(path.c_str());
    return job.LoadImage(kCodecNative);
}

} // namespace

TEST(TessalyImage, WordsComeOutHighByteFirstThenFill)
{
    const std::string path = MakeRnc({0x34, 0x12, 0x00, 0x00, 0x78, 0x56, 0x00, 0x00}, "two.rnc");
    ASSERT_FALSE(path.empty());
    CUpgradeJob job;
    ASSERT_EQ(Load(job, path), 1) << job.GetLoadError();
    const uint8_t* image = job.GetImage();
    EXPECT_EQ(Hex({image, image + 6}), "12345678FFFF");
    EXPECT_EQ(job.GetImageLength(), 4u);
}

TEST(TessalyImage, KeyRestartsWithEveryHundredByteChunk)
{
    // 60 words of distinct values: bytes 100.. of the file use key
    // characters 0.. again, and sums past 0xFF wrap.
    std::vector<uint16_t> words;
    for (int i = 0; i < 60; ++i)
        words.push_back(static_cast<uint16_t>(0xF0F0 + i * 0x0101));
    const std::string path = MakeRnc(PlainRecords(words), "chunks.rnc");
    CUpgradeJob job;
    ASSERT_EQ(Load(job, path), 1) << job.GetLoadError();
    for (size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(job.GetImage()[2 * i], words[i] >> 8) << i;
        EXPECT_EQ(job.GetImage()[2 * i + 1], words[i] & 0xFF) << i;
    }

    // A file of 101 zero bytes reads back as the key characters by chunk
    // position: byte 99 uses key character 14, byte 100 character 0 again.
    const std::string raw = korvane::test::MakeTempDir("raw") + "/zeros.rnc";
    korvane::test::WriteFileBytes(raw, std::string(101, '\0'));
    uint8_t out[101];
    ASSERT_EQ(DescrambleImage(raw.c_str(), out, sizeof out, kTestKey), 101u);
    EXPECT_EQ(out[16], kTestKey[16]);
    EXPECT_EQ(out[17], kTestKey[0]);
    EXPECT_EQ(out[99], kTestKey[14]);
    EXPECT_EQ(out[100], kTestKey[0]);
}

TEST(TessalyImage, OnlyRncNamesLoad)
{
    const std::vector<uint8_t> plain = PlainRecords({0x1234, 0x5678});
    struct Case {
        const char* name;
        int result;
    } cases[] = {{"image.Rnc", 1}, {"image.RNC", 1}, {"imagernc", 1}, {"image.rnd", 0}, {"image.rncx", 0}};
    for (const Case& c : cases) {
        const std::string path = MakeRnc(plain, c.name);
        CUpgradeJob job;
        EXPECT_EQ(Load(job, path), c.result) << c.name;
    }
    CUpgradeJob missing;
    EXPECT_EQ(Load(missing, korvane::test::MakeTempDir("none") + "/absent.rnc"), 0);
}

TEST(TessalyImage, DataPastTheSendableRangeIsRefused)
{
    // 1 MiB: the last record is the last word that can be sent.
    std::vector<uint16_t> words(0x40000, 0xFFFF);
    words[0x2100] = 0xBEEF;
    words.back() = 0x1234;
    const std::string fine = MakeRnc(PlainRecords(words), "fine.rnc");
    CUpgradeJob ok;
    ASSERT_EQ(Load(ok, fine), 1) << ok.GetLoadError();
    EXPECT_EQ(ok.GetImageLength(), 0x80000u);

    // 1 MiB + 4 bytes: a record for image byte 0x80000, past what can be
    // sent, fill or not: refused by the file's size alone.
    for (uint16_t last : {uint16_t(0xFFFF), uint16_t(0x1234)}) {
        words.push_back(last);
        const std::string bad = MakeRnc(PlainRecords(words), "bad.rnc");
        words.pop_back();
        CUpgradeJob refused;
        EXPECT_EQ(Load(refused, bad), 0);
        EXPECT_NE(refused.GetLoadError().find("1048580 bytes long; an image file holds at most 1048576 bytes (0x80000"),
            std::string::npos)
            << refused.GetLoadError();
    }
}

TEST(TessalyImage, ImagesThatCannotBeRightAreRefusedWithAReason)
{
    struct Case {
        std::vector<uint8_t> plain;
        int variant;
        const char* reason;
    } cases[] = {
        {{}, 2, "empty"},
        {{0x34, 0x12, 0x00, 0x00, 0x78}, 2, "multiple of 4"},
        {PlainRecords({0xFFFF, 0xFFFF}), 2, "no data"},
        // Variant 1 sends nothing below 0x4004.
        {PlainRecords(std::vector<uint16_t>(0x2002, 0x1111)), 1, "no data"},
    };
    for (const Case& c : cases) {
        const std::string path = MakeRnc(c.plain, "refused.rnc");
        CUpgradeJob job;
        EXPECT_EQ(Load(job, path, c.variant), 0) << c.reason;
        EXPECT_NE(job.GetLoadError().find(c.reason), std::string::npos) << job.GetLoadError();
    }
    // No variant chosen: the image does not load.
    CUpgradeJob none;
    none.SetConstants(TestConstants());
    none.SetImageName(MakeRnc(PlainRecords({1, 2}), "v0.rnc").c_str());
    EXPECT_EQ(none.LoadImage(kCodecNative), 0);
}

TEST(TessalySettings, MalformedConstantsAreRefusedNamingTheSetting)
{
    struct Case {
        const char* key;
        const char* value;
    } cases[] = {
        {"IMAGE_KEY", "ABCDEFG1234567890"},
        {"IMAGE_KEY", "ABCDEFGH12345678"},
        {"IMAGE_KEY", "ABCDEFGH1234567890"},
        {"RESET_CODE", "1234"},
        {"RESET_CODE", "12a45"},
        {"MODBUS_RESET_VALUE", "12345"},
        {"MODBUS_RESET_VALUE", "12G4"},
        {"STEP3_BYTES", "123"},
        {"STEP6_BYTES", "0102030"},
        {"STEP6_BYTES", "01020304ZZ"},
    };
    for (const Case& c : cases) {
        WriteTestConstants();
        WritePrivateProfileString("GENERAL", c.key, c.value, "Tessaly.INI");
        FirmwareConstants k;
        std::string error;
        EXPECT_FALSE(LoadFirmwareConstants("Tessaly.INI", &k, &error)) << c.key << "=" << c.value;
        EXPECT_NE(error.find(c.key), std::string::npos) << error;
        EXPECT_EQ(error.find(c.value), std::string::npos) << "a value is never echoed: " << error;
    }
    WriteTestConstants();
    FirmwareConstants k;
    std::string error;
    ASSERT_TRUE(LoadFirmwareConstants("Tessaly.INI", &k, &error)) << error;
    EXPECT_EQ(k.imageKey, kTestKey);
    EXPECT_EQ(k.resetCode, "27182");
    EXPECT_EQ(k.modbusResetValue, 0x1F2E);
    EXPECT_EQ(k.step6Bytes[3], 0x10);
}

// A file that is not there and a name that is not an image name are told
// apart, both before anything is sent.
TEST(TessalyImage, AMissingFileAndAWrongNameAreToldApart)
{
    const std::string dir = korvane::test::MakeTempDir("names");
    korvane::test::WriteFileBytes(dir + "/fw.bin", std::string("\x34\x12\x00\x00", 4));
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir + "/none.rnc", "The file does not exist."},
        {dir + "/fw.bin", "Its name does not end in .rnc: it is not a firmware image file."},
    };
    for (const Case& c : cases) {
        CUpgradeJob job;
        EXPECT_EQ(Load(job, c.path), 0) << c.path;
        EXPECT_EQ(job.GetLoadError(), c.reason) << c.path;
    }
}
