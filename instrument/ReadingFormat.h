#pragma once
// The layout of each live reading as the instrument renders it (digits,
// digits before the point, unit-prefix character), learned from the native
// readings answer. Readings that arrive as numbers (Modbus) are rendered
// back into the same texts with it.
#include "platform/CString.h"
#include "platform/Types.h"

struct ReadingFormatEntry {
    unsigned char digits;        // digits in the text
    char prefix;                 // prefix character; 0 until one is learned
    unsigned char integerDigits; // digits before the point; 0 without a point
};

class CReadingFormat {
public:
    static constexpr int kEntries = 48;
    static constexpr int kRows = 13;
    static constexpr int kOrders = 16;

    CReadingFormat();
    ~CReadingFormat() = default;

    // Records the layout of a reading's text; order -1 for a plain reading,
    // 0..15 for one harmonic order of a per-order reading.
    void Learn(int code, int order, CString text);
    unsigned char GetDigitCount(int code) const;
    // Order -1 reads the entry; 0..15 the per-order table; else 0.
    char GetPrefix(int code, int order) const;
    unsigned char GetIntegerDigits(int code, int order) const;
    // Scale of a Modbus reading: 100, 1000 or 10000.
    float GetDivisor(int code) const;
    // Per-order table row of a code (0 for codes without one of their own).
    static int OrderRowOf(int code);

    ReadingFormatEntry m_aEntry[kEntries];
    char m_abOrderPrefix[kRows][kOrders];
    unsigned char m_abOrderIntegerDigits[kRows][kOrders];
    int m_nCount;
};

// Characters that end every field of the readings answer.
extern const char FIELD_PREFIX_CHARS[];

// The field's last character is one of FIELD_PREFIX_CHARS.
BOOL EndsWithUnitPrefix(const CString& field);

// Layout check of the native readings answer: every fixed-width field must
// end with a prefix character. Fields wholly beyond the end pass.
BOOL CheckReadingAnswerFormat(const CString& answer, int harmonicWidth, BOOL extraPairs, int extraPairCount,
                              BOOL optionalField, int lastWidth);
