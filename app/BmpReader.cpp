/*
 * Turns a bitmap file into RGB triples in two stages: LoadBmpFromFile copies what follows the file
 * header into the caller's block, and DecodeBitmapPixels unpacks that block. The field readers
 * between them work from the bytes on every call, so nothing is cached. CheckBitmapBlock is the
 * gate: the colour table and pixel functions run it first and then index the bytes without further
 * bounds tests. A change to its size arithmetic must therefore be matched in the offset and stride
 * the decoder uses.
 */
#include "app/BmpReader.h"

#include <new>

namespace {

constexpr DWORD kCoreHeaderSize = 12;
constexpr DWORD kInfoHeaderSize = 40;
constexpr DWORD kFileHeaderSize = 14;
constexpr DWORD kCompressionRgb = 0;

// Little-endian fields; 0 when the block is too short to hold them.
DWORD Read32(const CBitmapBlock& b, size_t at)
{
    // The size test comes first because size() - 4 is unsigned and would wrap to a huge number for
    // a block under 4 bytes. With 12 bytes the last accepted offset is 8.
    if (b.bytes.size() < 4 || at > b.bytes.size() - 4)
        return 0;
    const BYTE* p = b.bytes.data() + at;
    // Each byte is widened to DWORD before its shift, since a byte of 0x80 or more shifted by 24
    // does not fit a signed int. The bytes 28 00 00 00 give 40.
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

WORD Read16(const CBitmapBlock& b, size_t at)
{
    if (b.bytes.size() < 2 || at > b.bytes.size() - 2)
        return 0;
    const BYTE* p = b.bytes.data() + at;
    return static_cast<WORD>(p[0] | p[1] << 8);
}

// Any header size other than the core header's is read by the info header's
// layout; CheckBitmapBlock decides which sizes are accepted.
bool IsCoreHeader(const CBitmapBlock& b) { return BitmapHeaderSize(b) == kCoreHeaderSize; }

bool IsInfoHeaderSize(DWORD size)
{
    return size == kInfoHeaderSize || size == 52 || size == 56 || size == 108 || size == 124;
}

// Serves both as the default colour count and as the palette limit in CheckBitmapBlock. The 0 for
// deeper pixels means no default table, not a limit of zero.
DWORD ColorsForDepth(WORD bits)
{
    switch (bits) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

unsigned long long RowStride(DWORD width, WORD bits)
{
    // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 gives
    // 3 units, so 12 bytes. The 64-bit result carries over into the multiplication by the height
    // in CheckBitmapBlock.
    return (static_cast<unsigned long long>(width) * bits + 31) / 32 * 4;
}

} // namespace

BOOL LoadBmpFromFile(std::FILE* file, CBitmapBlock& block)
{
    // Emptied before the first test, so that an early return leaves no bytes of an earlier
    // picture.
    block.bytes.clear();
    if (!file || std::fseek(file, 0, SEEK_END) != 0)
        return FALSE;
    // ftell gives -1 on failure. The signed comparison below catches that together with files that
    // are too short.
    long length = std::ftell(file);
    if (length < static_cast<long>(kFileHeaderSize) || std::fseek(file, 0, SEEK_SET) != 0)
        return FALSE;
    BYTE header[kFileHeaderSize];
    if (std::fread(header, 1, sizeof header, file) != sizeof header || header[0] != 'B' || header[1] != 'M')
        return FALSE;
    try {
        // A file of exactly 14 bytes gives an empty block and TRUE; CheckBitmapBlock then calls it
        // malformed.
        block.bytes.resize(static_cast<size_t>(length) - kFileHeaderSize);
    } catch (const std::bad_alloc&) {
        block.bytes.clear();
        return FALSE;
    }
    if (std::fread(block.bytes.data(), 1, block.bytes.size(), file) != block.bytes.size()) {
        block.bytes.clear();
        return FALSE;
    }
    return TRUE;
}

DWORD BitmapHeaderSize(const CBitmapBlock& block) { return Read32(block, 0); }

DWORD BitmapPixelWidth(const CBitmapBlock& block)
{
    // Both kinds put the width at byte 4, but a 32-bit read of a core header would take in the
    // height at byte 6 as the upper half.
    return IsCoreHeader(block) ? Read16(block, 4) : Read32(block, 4);
}

DWORD BitmapPixelHeight(const CBitmapBlock& block)
{
    return IsCoreHeader(block) ? Read16(block, 6) : Read32(block, 8);
}

WORD BitmapBitsPerPixel(const CBitmapBlock& block)
{
    return IsCoreHeader(block) ? Read16(block, 10) : Read16(block, 14);
}

DWORD BitmapColorCount(const CBitmapBlock& block)
{
    if (!IsCoreHeader(block)) {
        // Passed on as the file has it, even for 24-bit pixels, where a table may lie unused ahead
        // of the rows. CheckBitmapBlock sets the limits.
        DWORD used = Read32(block, 32);
        if (used != 0)
            return used;
    }
    return ColorsForDepth(BitmapBitsPerPixel(block));
}

DWORD BitmapColorTableSize(const CBitmapBlock& block)
{
    // Multiplied in 64 bits and then capped: 0x40000000 entries of 4 bytes are 2^32, which would
    // wrap to 0 in a DWORD and put the pixel rows on top of the table.
    unsigned long long size = static_cast<unsigned long long>(BitmapColorCount(block)) * (IsCoreHeader(block) ? 3 : 4);
    return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(size);
}

DWORD BitmapPixelBitsOffset(const CBitmapBlock& block)
{
    unsigned long long offset = static_cast<unsigned long long>(BitmapHeaderSize(block)) + BitmapColorTableSize(block);
    return offset > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(offset);
}

// The first failing test decides the result, so a block with several defects reports just one. The
// header size has to be settled first, because the places of the other fields depend on it.
BitmapCheck CheckBitmapBlock(const CBitmapBlock& block)
{
    const unsigned long long length = block.bytes.size();
    const DWORD headerSize = BitmapHeaderSize(block);
    if (length < 4 || headerSize < kCoreHeaderSize || headerSize > length)
        return BITMAP_MALFORMED;
    const bool core = headerSize == kCoreHeaderSize;
    // From here on the header is known to be whole, so a 0 from the field readers is a stored 0
    // and not a missing field.
    if (!core && !IsInfoHeaderSize(headerSize))
        return BITMAP_UNSUPPORTED;

    const DWORD width = BitmapPixelWidth(block);
    const DWORD height = BitmapPixelHeight(block);
    // A negative height (rows stored top-down) reads as a number above 0x7FFFFFFF.
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || width > kMaxBitmapSide || height > kMaxBitmapSide)
        return BITMAP_TOO_LARGE;
    if (width == 0 || height == 0)
        return BITMAP_MALFORMED;

    const WORD bits = BitmapBitsPerPixel(block);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return BITMAP_UNSUPPORTED;
    if (core && (bits == 16 || bits == 32))
        return BITMAP_UNSUPPORTED;
    // The core header has no compression field. Taking only uncompressed pixels also rules out
    // files that bring their own channel masks, so the decoder can rely on fixed channel
    // positions.
    if (!core && Read32(block, 16) != kCompressionRgb)
        return BITMAP_UNSUPPORTED;

    // A table may not name more colours than the pixels can address.
    const DWORD colors = BitmapColorCount(block);
    if (bits <= 8 && colors > ColorsForDepth(bits))
        return BITMAP_MALFORMED;
    // Depths above 8 bits set no limit of their own; this one bounds the table that
    // BitmapColorTable reserves.
    if (colors > 0xFFFF)
        return BITMAP_MALFORMED;

    const unsigned long long pixelsAt =
        static_cast<unsigned long long>(headerSize) + static_cast<unsigned long long>(colors) * (core ? 3 : 4);
    const unsigned long long pixelBytes = RowStride(width, bits) * height;
    // The first test keeps the subtraction from going below zero. A 2 x 2 picture of 24 bits with
    // a 40-byte header and no table needs 40 + 2 * 8 = 56 bytes; extra bytes at the end are
    // accepted.
    if (pixelsAt > length || pixelBytes > length - pixelsAt)
        return BITMAP_MALFORMED;
    return BITMAP_OK;
}

std::vector<BitmapColor> BitmapColorTable(const CBitmapBlock& block)
{
    std::vector<BitmapColor> table;
    if (CheckBitmapBlock(block) != BITMAP_OK)
        return table;
    const size_t entry = IsCoreHeader(block) ? 3 : 4;
    const size_t at = BitmapHeaderSize(block);
    const DWORD count = BitmapColorCount(block);
    table.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        // Entries are stored blue, green, red, while BitmapColor starts with red. The fourth byte
        // of an info header's entry is skipped.
        const BYTE* p = block.bytes.data() + at + i * entry;
        table.push_back({p[2], p[1], p[0]});
    }
    return table;
}

BOOL DecodeBitmapPixels(const CBitmapBlock& block, std::vector<BYTE>& rgb)
{
    rgb.clear();
    if (CheckBitmapBlock(block) != BITMAP_OK)
        return FALSE;
    const DWORD width = BitmapPixelWidth(block);
    const DWORD height = BitmapPixelHeight(block);
    const WORD bits = BitmapBitsPerPixel(block);
    const std::vector<BitmapColor> table = BitmapColorTable(block);
    const size_t stride = static_cast<size_t>(RowStride(width, bits));
    const BYTE* pixels = block.bytes.data() + BitmapPixelBitsOffset(block);

    rgb.resize(static_cast<size_t>(width) * height * 3);
    // One pointer runs through rgb from start to end, so the loops must produce the pixels in
    // output order: top row first, left to right.
    BYTE* out = rgb.data();
    // Rows are stored bottom-up.
    for (DWORD y = 0; y < height; ++y) {
        const BYTE* row = pixels + static_cast<size_t>(height - 1 - y) * stride;
        for (DWORD x = 0; x < width; ++x) {
            BitmapColor c {0, 0, 0};
            if (bits <= 8) {
                const unsigned perByte = 8 / bits;
                const BYTE byte = row[x / perByte];
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 reads byte 1 with
                // shift 4 and x = 3 reads the same byte with shift 0.
                const unsigned shift = 8 - bits * (x % perByte + 1);
                const unsigned index = (byte >> shift) & ((1u << bits) - 1);
                if (index < table.size())
                    c = table[index];
            } else if (bits == 16) {
                const unsigned v = row[2 * x] | row[2 * x + 1] << 8;
                // 5-5-5, each widened to 8 bits.
                const unsigned r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
                // Repeating the top bits at the bottom spreads 0..31 over the full range: 31
                // becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132.
                c = {static_cast<BYTE>(r << 3 | r >> 2), static_cast<BYTE>(g << 3 | g >> 2),
                     static_cast<BYTE>(b << 3 | b >> 2)};
            } else {
                const BYTE* p = row + static_cast<size_t>(x) * (bits / 8);
                c = {p[2], p[1], p[0]};
            }
            *out++ = c.red;
            *out++ = c.green;
            *out++ = c.blue;
        }
    }
    return TRUE;
}

CString BitmapErrorText(int code)
{
    // The position in the list is the error code, so a new text belongs at the end; the bound
    // below follows the array's size.
    static const char* const kTexts[] = {
        "Not a DIB file!",
        "Couldn't allocate memory!",
        "Error reading file!",
        "Error locking memory!",
        "Error opening file!",
        "Error creating palette!",
        "Error getting a DC!",
        "Error creating MDI Child!",
        "Error creating Device Dependent Bitmap",
        "StretchBlt() failed!",
        "StretchDIBits() failed!",
        "Paint requires both DDB and DIB!",
        "SetDIBitsToDevice() failed!",
        "Printer: StartDoc failed!",
        "Printing: GetModuleHandle() couldn't find GDI!",
        "Printer: SetAbortProc failed!",
        "Printer: StartPage failed!",
        "Printer: NEWFRAME failed!",
        "Printer: EndPage failed!",
        "Printer: EndDoc failed!",
        "Only one DIB can be animated at a time!",
        "No timers available for animation!",
        "Can't copy to clipboard -- no current DIB!",
        "Clipboard is busy -- operation aborted!",
        "Can't paste -- no DIBs or DDBs in clipboard!",
        "SetDIBits() failed!",
        "File Not Found!",
    };
    if (code < 0 || code >= static_cast<int>(sizeof kTexts / sizeof kTexts[0]))
        return "Undefined Error!";
    return kTexts[code];
}
