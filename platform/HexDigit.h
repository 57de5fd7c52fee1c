#pragma once
// The one reading of a hexadecimal digit, for every parser of frames, settings
// and data files: either case, as "%X" reads them.

struct HexDigitTable {
    signed char value[256];
    constexpr HexDigitTable() : value()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = (c >= '0' && c <= '9') ? static_cast<signed char>(c - '0')
                : (c >= 'A' && c <= 'F')      ? static_cast<signed char>(c - 'A' + 10)
                : (c >= 'a' && c <= 'f')      ? static_cast<signed char>(c - 'a' + 10)
                                              : static_cast<signed char>(-1);
    }
};
inline constexpr HexDigitTable kHexDigits;

// 0..15, or -1 for anything that is not a hex digit.
inline int HexDigitValue(char c) { return kHexDigits.value[static_cast<unsigned char>(c)]; }
inline bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }
