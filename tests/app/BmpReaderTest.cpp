// The start-up picture's bitmap reader: pictures made by Python and by
// ImageMagick read with the pixels they hold; malformed and unsupported files
// are refused without reading past the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/log.h>

#include "app/BmpReader.h"
#include "support/TestEnv.h"

using korvane::test::MakeTempDir;
using korvane::test::ReadFileBytes;
using korvane::test::RunProgram;
using korvane::test::WriteFileBytes;

namespace {

// Bitmap files are loaded into a CBitmapBlock, and the block is then checked, measured and
// decoded. BlockOf is the way in for nearly every test: it puts bytes into a temporary stream and
// lets the loader fill the block from it. Expected pixels come from outside the decoder, either
// from the raw RGB file the Python script writes beside the bitmap or from wxImage. Two parameter
// tables drive the pictures that must decode and those that must be refused; the remaining tests
// build bytes by hand, damage a good file or read the shipped cover.
struct Picture {
    std::string bmp;
    std::string rgb;
};

Picture MakeWithPython(const std::vector<std::string>& options)
{
    std::string dir = MakeTempDir("bmp");
    Picture p {dir + "/p.bmp", dir + "/p.rgb"};
    // The script takes the two output paths first and the options after them, so the options are
    // appended last.
    std::vector<std::string> argv {"/usr/bin/python3", std::string(KORVANE_TEST_SOURCE_DIR) + "/tests/app/make_bmp.py",
                                   p.bmp, p.rgb};
    argv.insert(argv.end(), options.begin(), options.end());
    std::string out;
    // ASSERT macros need a function returning void, so a failed script is only recorded here and
    // the caller still gets both paths.
    EXPECT_EQ(RunProgram(argv, &out), 0) << out;
    return p;
}

// The stream is left positioned after the written bytes, so the loader has to go back to the start
// itself. Its return value is dropped; callers recognise a refused file by IsEmpty(). The stream
// is closed before the block is used, so the block cannot depend on it.
CBitmapBlock BlockOf(const std::string& bytes)
{
    CBitmapBlock block;
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    LoadBmpFromFile(f, block);
    std::fclose(f);
    return block;
}

CBitmapBlock ReadBlock(const std::string& path) { return BlockOf(ReadFileBytes(path)); }

// A refused block gives an empty string, which can never equal the pixels of a real picture.
std::string Decoded(const CBitmapBlock& block)
{
    std::vector<BYTE> rgb;
    if (!DecodeBitmapPixels(block, rgb))
        return std::string();
    return std::string(rgb.begin(), rgb.end());
}

// The toolkit's own reading of the file, or empty when it cannot read it.
std::string ToolkitPixels(const std::string& path)
{
    // wxImage takes ownership of the handler, and the lookup keeps a second call from adding
    // another.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP))
        wxImage::AddHandler(new wxBMPHandler);
    wxLogNull quiet;
    wxImage image;
    if (!image.LoadFile(path, wxBITMAP_TYPE_BMP) || !image.IsOk())
        return std::string();
    // wxImage holds three bytes a pixel, top row first and without row padding, so the decoder
    // must deliver the same layout for the strings to match. The cast comes first so that the
    // product is computed as size_t.
    return std::string(reinterpret_cast<const char*>(image.GetData()),
                       static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 3);
}

struct GoodCase {
    const char* name;
    std::vector<std::string> options;
    WORD bits;
    DWORD headerSize;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GoodCase; without it a failure prints the raw bytes of the struct.
void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.name; }

class PythonPictures : public ::testing::TestWithParam<GoodCase> {};

} // namespace

TEST_P(PythonPictures, ReadWithTheirPixels)
{
    const GoodCase& c = GetParam();
    Picture p = MakeWithPython(c.options);
    CBitmapBlock block = ReadBlock(p.bmp);
    ASSERT_FALSE(block.IsEmpty());
    EXPECT_EQ(BitmapHeaderSize(block), c.headerSize);
    EXPECT_EQ(BitmapBitsPerPixel(block), c.bits);
    ASSERT_EQ(CheckBitmapBlock(block), BITMAP_OK);
    std::string pixels = Decoded(block);
    EXPECT_EQ(pixels, ReadFileBytes(p.rgb));
    // The toolkit reads Windows headers; where it does, it sees the same.
    std::string toolkit = ToolkitPixels(p.bmp);
    // Only CoreHeader has the 12-byte header. For 40, 108 and 124 an unreadable file gives an
    // empty toolkit string, and the comparison fails rather than being skipped.
    if (c.headerSize != 12) {
        EXPECT_EQ(pixels, toolkit);
    }
}

// The widths force padding, as BMP rows fill up to a multiple of 4 bytes: 13 pixels take 2 bytes
// at 1 bit (padded to 4), 7 at 4 bits (padded to 8) and 39 at 24 bits (padded to 40). Names become
// part of the test name, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Depths, PythonPictures,
    ::testing::Values(
        GoodCase {"OneBitOddWidth", {"--bpp", "1", "--width", "13", "--height", "5"}, 1, 40},
        GoodCase {"FourBit", {"--bpp", "4", "--width", "13"}, 4, 40},
        GoodCase {"EightBit", {"--bpp", "8", "--width", "10", "--height", "9"}, 8, 40},
        GoodCase {"TwentyFourBitPaddedRows", {"--bpp", "24", "--width", "13"}, 24, 40},
        GoodCase {"EightBitColoursUsedGiven", {"--bpp", "8", "--colors-used", "256"}, 8, 40},
        GoodCase {"CoreHeader", {"--bpp", "8", "--header", "12", "--width", "11"}, 8, 12},
        GoodCase {"V4Header", {"--bpp", "24", "--header", "108"}, 24, 108},
        GoodCase {"V5HeaderFourBit", {"--bpp", "4", "--header", "124", "--width", "9"}, 4, 124}),
    [](const ::testing::TestParamInfo<GoodCase>& info) { return std::string(info.param.name); });

TEST(BmpReader, ImageMagickPicturesReadAsTheToolkitReadsThem)
{
    // A missing convert program fails the test; it is not skipped.
    if (RunProgram({"/usr/bin/convert", "-version"}) != 0)
        FAIL() << "ImageMagick is not installed";
    struct Made {
        const char* name;
        std::vector<std::string> options;
        WORD bits;
    };
    const Made kinds[] = {
        {"bilevel", {"-type", "Bilevel", "-compress", "None", "BMP3:"}, 1},
        {"sixteen", {"+dither", "-colors", "16", "-type", "Palette", "-compress", "None", "BMP3:"}, 4},
        {"palette", {"+dither", "-colors", "200", "-type", "Palette", "-compress", "None", "BMP3:"}, 8},
        {"truecolor", {"-type", "TrueColor", "BMP3:"}, 24},
        {"truecolor-v5", {"-type", "TrueColor", "BMP:"}, 24},
    };
    std::string dir = MakeTempDir("magick");
    for (const Made& kind : kinds) {
        std::string path = dir + "/" + kind.name + ".bmp";
        // The fixed seed makes the plasma the same on each run. A width of 37 leaves padding at
        // each depth used, for example 111 bytes padded to 112 at 24 bits.
        std::vector<std::string> argv {"/usr/bin/convert", "-seed", "7", "-size", "37x23", "plasma:fractal"};
        // The last option is the output format prefix, so it is held back here and joined to the
        // path below, giving "BMP3:" followed by the file name as the final argument.
        argv.insert(argv.end(), kind.options.begin(), kind.options.end() - 1);
        argv.push_back(kind.options.back() + path);
        std::string out;
        ASSERT_EQ(RunProgram(argv, &out), 0) << kind.name << ": " << out;
        CBitmapBlock block = ReadBlock(path);
        ASSERT_EQ(CheckBitmapBlock(block), BITMAP_OK) << kind.name;
        EXPECT_EQ(BitmapBitsPerPixel(block), kind.bits) << kind.name;
        EXPECT_EQ(BitmapPixelWidth(block), 37u);
        EXPECT_EQ(BitmapPixelHeight(block), 23u);
        std::string toolkit = ToolkitPixels(path);
        // Without this, a picture that neither reader could decode would compare as two equal
        // empty strings.
        ASSERT_FALSE(toolkit.empty()) << kind.name;
        EXPECT_EQ(Decoded(block), toolkit) << kind.name;
    }
}

namespace {

struct BadCase {
    const char* name;
    std::vector<std::string> options;
    BitmapCheck expected;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class RefusedPictures : public ::testing::TestWithParam<BadCase> {};

} // namespace

TEST_P(RefusedPictures, AreRefusedWithoutReadingThem)
{
    const BadCase& c = GetParam();
    Picture p = MakeWithPython(c.options);
    CBitmapBlock block = ReadBlock(p.bmp);
    // These files do load; the refusal has to come from the check and the decoder, not from the
    // loader.
    ASSERT_FALSE(block.IsEmpty());
    EXPECT_EQ(CheckBitmapBlock(block), c.expected);
    // The three bytes are there to be removed: a refused decode must empty the output, not leave
    // old pixels in it.
    std::vector<BYTE> rgb {1, 2, 3};
    EXPECT_FALSE(DecodeBitmapPixels(block, rgb));
    EXPECT_TRUE(rgb.empty());
    EXPECT_TRUE(BitmapColorTable(block).empty());
}

// At 8 bits a table holds at most 256 colours, so 300 is malformed. A count of 4294967295 times 4
// bytes an entry would wrap in 32 bits, and 40000 entries would need 160000 bytes. The 40000-pixel
// row is only 5000 bytes at 1 bit, so its width alone must refuse it. Top-down rows are marked by
// a negative height, which is a huge number when taken as unsigned.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedPictures,
    ::testing::Values(
        BadCase {"TruncatedPixels", {"--bpp", "24", "--cut", "5"}, BITMAP_MALFORMED},
        BadCase {"TruncatedColourTable", {"--bpp", "8", "--width", "1", "--height", "1", "--cut", "600"},
                 BITMAP_MALFORMED},
        BadCase {"MoreColoursThanTheDepthHolds", {"--bpp", "8", "--colors-used", "300"}, BITMAP_MALFORMED},
        BadCase {"HugeColourCount", {"--bpp", "24", "--colors-used", "4294967295"}, BITMAP_MALFORMED},
        BadCase {"ColourTableBeyondTheFile", {"--bpp", "24", "--colors-used", "40000"}, BITMAP_MALFORMED},
        BadCase {"TopDownRows", {"--bpp", "24", "--top-down"}, BITMAP_TOO_LARGE},
        BadCase {"WiderThanAWindow", {"--bpp", "1", "--width", "40000", "--height", "1"}, BITMAP_TOO_LARGE},
        BadCase {"ZeroWidth", {"--bpp", "24", "--width", "0"}, BITMAP_MALFORMED},
        BadCase {"RunLengthCompressed", {"--bpp", "8", "--compression", "1"}, BITMAP_UNSUPPORTED},
        BadCase {"UnknownHeaderSize", {"--bpp", "24", "--header", "64"}, BITMAP_UNSUPPORTED},
        BadCase {"TwoBitPixels", {"--bpp", "2"}, BITMAP_UNSUPPORTED}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(BmpReader, FileHeaderChecks)
{
    CBitmapBlock block;
    std::FILE* f = std::tmpfile();
    EXPECT_FALSE(LoadBmpFromFile(f, block)) << "empty file";
    // A BMP file header is 14 bytes, so this is one byte short of the smallest complete one.
    std::fwrite("BM\0\0\0\0\0\0\0\0\0\0\0", 1, 13, f);
    EXPECT_FALSE(LoadBmpFromFile(f, block)) << "13 bytes";
    std::fclose(f);
    // At 62 bytes the file is long enough for its header, so the wrong signature is what refuses
    // it.
    EXPECT_TRUE(BlockOf(std::string("XM") + std::string(60, '\0')).IsEmpty()) << "no BM";

    // A header size larger than what follows it.
    std::string bytes = "BM" + std::string(12, '\0');
    // The header announces 0x28 = 40 bytes but only 4 + 10 = 14 follow the file header. The
    // explicit length 4 keeps the zero bytes, which would otherwise end the literal.
    bytes += std::string("\x28\0\0\0", 4) + std::string(10, '\0');
    block = BlockOf(bytes);
    ASSERT_FALSE(block.IsEmpty());
    EXPECT_EQ(CheckBitmapBlock(block), BITMAP_MALFORMED);
    // Fields the block cannot hold read as 0.
    EXPECT_EQ(BitmapColorCount(BlockOf("BM" + std::string(12, '\0') + "\x28")), 0u);
}

TEST(BmpReader, DamagedFilesNeverReadOutsideTheBlock)
{
    Picture p = MakeWithPython({"--bpp", "8", "--width", "9", "--height", "4"});
    const std::string good = ReadFileBytes(p.bmp);
    // A fixed seed and the plain generator output repeat the same damage on every run, so a
    // failure can be reproduced.
    std::mt19937 random(1234);
    std::vector<BYTE> rgb;
    // Every length of the file.
    for (size_t n = 0; n <= good.size(); ++n) {
        // No verdict is compared here; the calls only have to return. Decoder and colour table are
        // called even after a failed check, so each must cope with a bad block by itself. The
        // lengths run from 0 to the whole file.
        CBitmapBlock block = BlockOf(good.substr(0, n));
        CheckBitmapBlock(block);
        DecodeBitmapPixels(block, rgb);
        BitmapColorTable(block);
    }
    // Random damage, mostly to the header and its counts.
    for (int i = 0; i < 3000; ++i) {
        std::string bytes = good;
        int changes = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < changes; ++k) {
            // Two times in three the byte lies in 14 to 53, the 40-byte information header behind
            // the file header; otherwise it can be anywhere in the file.
            size_t at = random() % 3 == 0 ? random() % bytes.size() : 14 + random() % 40;
            bytes[at] = static_cast<char>(random());
        }
        CBitmapBlock block = BlockOf(bytes);
        // Damage to a colour or a pixel can leave a valid picture, so both verdicts are allowed.
        // What must hold is that check and decoder agree, and that an accepted picture yields
        // exactly three bytes a pixel.
        if (CheckBitmapBlock(block) == BITMAP_OK) {
            ASSERT_TRUE(DecodeBitmapPixels(block, rgb));
            EXPECT_EQ(rgb.size(), size_t(BitmapPixelWidth(block)) * BitmapPixelHeight(block) * 3);
        } else {
            EXPECT_FALSE(DecodeBitmapPixels(block, rgb));
        }
    }
}

TEST(BmpReader, ErrorTexts)
{
    EXPECT_EQ(BitmapErrorText(0), "Not a DIB file!");
    EXPECT_EQ(BitmapErrorText(5), "Error creating palette!");
    EXPECT_EQ(BitmapErrorText(8), "Error creating Device Dependent Bitmap");
    EXPECT_EQ(BitmapErrorText(26), "File Not Found!");
    EXPECT_EQ(BitmapErrorText(27), "Undefined Error!");
    // A negative number must get the same text as 27.
    EXPECT_EQ(BitmapErrorText(-1), "Undefined Error!");
}

TEST(BmpReader, TheShippedCoverIsAccepted)
{
    CBitmapBlock block = ReadBlock(std::string(KORVANE_TEST_SOURCE_DIR) + "/lang/cover.bmp");
    // Replacing the cover with a bitmap of an unsupported kind, such as a compressed one, fails
    // here.
    ASSERT_EQ(CheckBitmapBlock(block), BITMAP_OK);
    EXPECT_EQ(Decoded(block), ToolkitPixels(std::string(KORVANE_TEST_SOURCE_DIR) + "/lang/cover.bmp"));
}
