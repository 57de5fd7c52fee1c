// Run-length bitmap pixels: runs, absolute runs and deltas decoded, and every
// one that would leave its row or the image refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/BmpRle.h"

namespace {

using Bytes = std::vector<unsigned char>;

// One stream and the image it must give. The decoder writes one byte for each pixel at both
// depths, so a packed RLE4 byte 0x12 appears as 1, 2.
struct DecodeCase {
    const char* name;
    int bits, width, height;
    Bytes data;
    Bytes pixels;  // bottom row first
};

struct RefusedCase {
    const char* name;
    int bits, width, height;
    Bytes data;
    const char* why;
};

} // namespace

TEST(BmpRle, DecodesRunsAbsoluteRunsAndDeltas)
{
    // A pair with a nonzero first byte is a run: 03 05 is three pixels of 5, and in RLE4 04 12
    // alternates 1, 2, 1, 2. After a zero byte, 00 ends the row, 01 ends the image, 02 is a delta
    // and 03 or more counts absolute pixels, padded to an even number of bytes. The delta 02 01
    // moves two right and one row up, and the pixels it skips stay 0, as do those missing when the
    // data stops early.
    const DecodeCase cases[] = {
        {"RLE8 run, row end, absolute run", 8, 4, 2,
         {0x03, 0x05, 0x01, 0x07, 0x00, 0x00, 0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x01, 0x09, 0x00, 0x01},
         {5, 5, 5, 7, 1, 2, 3, 9}},
        {"RLE4 run, row end, absolute run", 4, 4, 2,
         {0x04, 0x12, 0x00, 0x00, 0x00, 0x03, 0x34, 0x50, 0x01, 0x60, 0x00, 0x01},
         {1, 2, 1, 2, 3, 4, 5, 6}},
        {"RLE4 odd absolute run padded to a word", 4, 4, 1,
         {0x00, 0x03, 0x12, 0x30, 0x01, 0x40, 0x00, 0x01}, {1, 2, 3, 4}},
        {"RLE8 delta", 8, 4, 2, {0x00, 0x02, 0x02, 0x01, 0x02, 0x08, 0x00, 0x01}, {0, 0, 0, 0, 0, 0, 8, 8}},
        {"RLE8 row end after the last row, then the end", 8, 2, 1, {0x02, 0x04, 0x00, 0x00, 0x00, 0x01}, {4, 4}},
        {"RLE8 data without its end code", 8, 2, 2, {0x02, 0x04}, {4, 4, 0, 0}},
    };
    for (const DecodeCase& c : cases) {
        std::vector<unsigned char> pixels;
        std::string why;
        ASSERT_TRUE(DecodeBmpRle(c.data.data(), c.data.size(), c.width, c.height, c.bits, &pixels, &why))
            << c.name << ": " << why;
        EXPECT_EQ(pixels, c.pixels) << c.name;
    }
}

TEST(BmpRle, RunsThatLeaveTheImageAreRefused)
{
    // Positions in the messages are where the code began. In the second row two pixels fit, then
    // three more from pixel 2 would need five of four. Two row ends in an image of two rows may
    // leave the position at row 2, just above the top, since an end code can follow. A run there
    // is refused, and so is a third row end, which is reported as row 3.
    const RefusedCase cases[] = {
        {"RLE8 run past the row", 8, 4, 2, {0x05, 0x01, 0x00, 0x01}, "a run passes the end of its row at pixel 0 of row 0"},
        {"RLE4 run past the row", 4, 4, 2, {0x02, 0x11, 0x03, 0x11}, "a run passes the end of its row at pixel 2 of row 0"},
        {"RLE8 run past the image", 8, 4, 2, {0x00, 0x00, 0x00, 0x00, 0x02, 0x01},
         "a run passes the end of its row at pixel 0 of row 2"},
        {"RLE4 run past the image", 4, 4, 2, {0x00, 0x02, 0x00, 0x02, 0x01, 0x11},
         "a run passes the end of its row at pixel 0 of row 2"},
        {"RLE8 row ends past the image", 8, 4, 2, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         "a row end passes the top of the image at pixel 0 of row 3"},
        {"RLE8 delta past the row", 8, 4, 2, {0x00, 0x02, 0x05, 0x00}, "a delta leaves the image at pixel 0 of row 0"},
        {"RLE4 delta past the image", 4, 4, 2, {0x00, 0x02, 0x00, 0x03}, "a delta leaves the image at pixel 0 of row 0"},
        {"RLE8 absolute run past the row", 8, 4, 2, {0x00, 0x05, 1, 2, 3, 4, 5, 0},
         "an absolute run passes the end of its row at pixel 0 of row 0"},
        {"RLE4 absolute run past the row", 4, 4, 2, {0x01, 0x11, 0x00, 0x04, 0x12, 0x34},
         "an absolute run passes the end of its row at pixel 1 of row 0"},
        {"RLE8 absolute run cut short", 8, 4, 2, {0x00, 0x04, 1, 2}, "the data ends inside an absolute run"},
        {"RLE8 code cut short", 8, 4, 2, {0x02}, "the data ends inside a code"},
        {"RLE8 delta cut short", 8, 4, 2, {0x00, 0x02, 0x01}, "the data ends inside a delta"},
    };
    for (const RefusedCase& c : cases) {
        std::vector<unsigned char> pixels;
        std::string why;
        EXPECT_FALSE(DecodeBmpRle(c.data.data(), c.data.size(), c.width, c.height, c.bits, &pixels, &why)) << c.name;
        // Searching from position 0 only matches the start of the message, so the decoder may add
        // details after the expected words.
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.name << ": " << why;
    }
    std::vector<unsigned char> pixels;
    std::string why;
    const unsigned char run[] = {0x01, 0x01};
    // The run itself would fit the row, so the refusal comes from the depth: 24 bits has no
    // run-length form here.
    EXPECT_FALSE(DecodeBmpRle(run, sizeof run, 4, 2, 24, &pixels, &why));
}
