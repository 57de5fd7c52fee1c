#pragma once
// Reading of Windows bitmap files (".bmp") for the start-up picture.
//
// A bitmap block holds everything of the file behind its 14-byte file
// header: the bitmap header, the colour table and the pixel rows, in file
// order (a packed bitmap). The pixel rows start right after the colour
// table; the file header's offset field is not used.
//
// Header kinds:
//   12 bytes (core header)        16-bit width and height, 3-byte colour entries
//   40, 52, 56, 108, 124 bytes    32-bit width and height, 4-byte colour entries
//                                 (the longer headers begin with the 40-byte one)
// Every size and count taken from the file is checked against the block
// before it is used; a block that fails CheckBitmapBlock is never read further.
#include <cstdio>
#include <vector>

#include "platform/CString.h"
#include "platform/Types.h"

struct CBitmapBlock {
    std::vector<BYTE> bytes;
    BOOL IsEmpty() const { return bytes.empty(); }
};

// Reads the whole file behind its 14-byte header. FALSE (block emptied) when
// the file is shorter than 14 bytes, does not start with "BM", or cannot be
// read to its end.
BOOL LoadBmpFromFile(std::FILE* file, CBitmapBlock& block);

// Header fields as the header kind places them; 0 for fields the block is too
// short to hold.
DWORD BitmapHeaderSize(const CBitmapBlock& block);
DWORD BitmapPixelWidth(const CBitmapBlock& block);
DWORD BitmapPixelHeight(const CBitmapBlock& block);
WORD BitmapBitsPerPixel(const CBitmapBlock& block);
// The colours-used field when the info header has one that is not 0, else
// 2, 16 or 256 for 1, 4 and 8 bits per pixel, else 0 (no colour table).
DWORD BitmapColorCount(const CBitmapBlock& block);
// Colour count x 4 (info header) or x 3 (core header), in bytes.
DWORD BitmapColorTableSize(const CBitmapBlock& block);
// Offset of the pixel rows in the block: header size + colour table size.
DWORD BitmapPixelBitsOffset(const CBitmapBlock& block);

enum BitmapCheck {
    BITMAP_OK = 0,
    // Width or height above 0x7FFFFFFF as unsigned numbers (a negative
    // height: rows stored top-down), or beyond what a window can show.
    BITMAP_TOO_LARGE,
    // A size or count that does not fit the block or contradicts the header.
    BITMAP_MALFORMED,
    // A header kind, pixel depth or compression this reader does not take.
    BITMAP_UNSUPPORTED,
};

// Largest width or height accepted for a picture on screen.
constexpr DWORD kMaxBitmapSide = 32767;

BitmapCheck CheckBitmapBlock(const CBitmapBlock& block);

struct BitmapColor {
    BYTE red, green, blue;
};
// The colour table; empty without one or for a block that fails the check.
std::vector<BitmapColor> BitmapColorTable(const CBitmapBlock& block);

// The pixels as RGB triples, top row first. FALSE (rgb emptied) for a block
// that fails the check. Palette indexes past the table read as black.
BOOL DecodeBitmapPixels(const CBitmapBlock& block, std::vector<BYTE>& rgb);

// Text of an error code of the bitmap functions (0..26); any other code
// gives "Undefined Error!".
CString BitmapErrorText(int code);
