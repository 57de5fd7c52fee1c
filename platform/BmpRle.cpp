/*
 * Expands run-length codes by walking a write position (x, y) over the image. Codes that store
 * pixels test their source bytes and target row first, so a refused stream leaves the pixels
 * decoded before it in the output. A run never wraps: only a row end or a delta moves to another
 * row.
 */
#include "platform/BmpRle.h"

#include <cstdio>

namespace {

std::string Where(const char* what, long x, long y)
{
    char text[120];
    std::snprintf(text, sizeof text, "%s at pixel %ld of row %ld", what, x, y);
    return text;
}

} // namespace

bool DecodeBmpRle(const unsigned char* data, size_t size, int width, int height, int bits,
                  std::vector<unsigned char>* indices, std::string* why)
{
    if ((bits != 4 && bits != 8) || width < 1 || height < 1) {
        *why = "not a run-length bitmap this reader knows";
        return false;
    }
    const long w = width, h = height;
    indices->assign(static_cast<size_t>(w * h), 0);
    long x = 0, y = 0;
    size_t at = 0;
    auto fail = [&](const char* what) {
        *why = Where(what, x, y);
        return false;
    };
    // Pixel i of a run whose pixel bytes are b (RLE4: high nibble first).
    auto pixelOf = [bits](unsigned char b, long i) {
        // In a 4-bit run the byte 0x5A yields 5, 10, 5, 10 and so on. Absolute runs pass byte i /
        // 2 with the same i, so the parity still picks the right half.
        return bits == 8 ? b : static_cast<unsigned char>(i % 2 == 0 ? b >> 4 : b & 0x0F);
    };
    while (at < size) {
        if (at + 2 > size)
            return fail("the data ends inside a code");
        const unsigned char count = data[at], value = data[at + 1];
        at += 2;
        if (count > 0) {
            // After the last row end y equals h, a position that may exist but cannot take pixels.
            if (y >= h || x + count > w)
                return fail("a run passes the end of its row");
            for (long i = 0; i < count; ++i)
                (*indices)[static_cast<size_t>(y * w + x + i)] = pixelOf(value, i);
            x += count;
            continue;
        }
        switch (value) {
        case 0: // end of the row
            x = 0;
            ++y;
            // y == h is accepted because the last row may have its own row end before the end
            // code.
            if (y > h)
                return fail("a row end passes the top of the image");
            break;
        case 1: // end of the bitmap
            return true;
        case 2: { // delta
            if (at + 2 > size)
                return fail("the data ends inside a delta");
            const long dx = data[at], dy = data[at + 1];
            at += 2;
            if (x + dx > w || y + dy > h)
                return fail("a delta leaves the image");
            x += dx;
            y += dy;
            break;
        }
        default: { // an absolute run of `value` pixels, padded to a whole word
            const long n = value;
            const size_t bytes = static_cast<size_t>(bits == 8 ? n : (n + 1) / 2);
            if (y >= h || x + n > w)
                return fail("an absolute run passes the end of its row");
            if (at + bytes > size)
                return fail("the data ends inside an absolute run");
            for (long i = 0; i < n; ++i)
                (*indices)[static_cast<size_t>(y * w + x + i)] =
                    pixelOf(data[at + static_cast<size_t>(bits == 8 ? i : i / 2)], i);
            x += n;
            // Five 4-bit pixels fill 3 bytes and skip 1 pad byte. If the data stops before the
            // pad, at lands past size and the loop ends.
            at += bytes + (bytes % 2);
            break;
        }
        }
    }
    // Data that ends without its end code: the rows it never reached stay 0.
    return true;
}
