/*
 * Turns a directory of 204 short text rows into arrays of variable codes paired with caption
 * string ids. Expand works a row out to its codes, following references to other rows, and
 * CaptionFor picks each id from the row's own pairs, then its marks, then the default.
 * BuildCaptionTables keeps the expansions from its first call and copies them into newly allocated
 * arrays behind g_apCaptionTables, where they stay until FreeCaptionTables deletes them. Array
 * lengths come from the count column, not from the expansion, so a row's count and its codes have
 * to be changed together.
 */
#include "variables/CaptionTables.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "variables/VariableCodes.h"

// Each pointer is null before BuildCaptionTables and again after FreeCaptionTables, so a reader
// has to test it before use. The arrays are allocated and deleted by that pair of functions; a
// reader only borrows them.
CaptionEntry* g_apCaptionTables[kCaptionTableSlots] = {};

namespace {

// One row of the table directory, in the notation the tables are specified
// in, so the listing can be read against its source line by line.
// captions: marks (P, Q, T, R) and/or "code: id" pairs of that row alone.
// codes: a list ("a..b" is every code from a to b), "= n" (same entries as
// slot n), "n without its last entry", or "n, then c" (slot n followed by
// code c, captioned by slot n's marks).
struct SlotDescription {
    // Has to equal the row's index in kDirectory.
    int slot;
    // Length of the allocated table and the answer of GetCaptionTableSize. It must match what
    // codes expands to: a count too high leaves blank entries at the end, one too low cuts off the
    // last codes. In slot 3, 114..119 gives six codes and 121 the seventh, hence 7.
    int count;
    // Takes effect only where codes is a plain list. A row that refers to another slot is
    // captioned from that slot's text, so marks written on the referring row would change nothing.
    const char* captions;
    // This text is parsed, so the phrases "without its last entry" and ", then " must keep their
    // exact spelling, comma and blanks included. Changing a plain list also changes the slots that
    // refer to it: a code added to slot 21 turns up in slots 37 and 50 among others, and their
    // counts then need raising too.
    const char* codes;
};

// Rows are looked up by position, as kDirectory[slot], and the references inside codes use the
// same numbers, so a row inserted in the middle would shift the meaning of the ones after it. The
// array size is fixed: a missing row would be filled with null text pointers, which Trim can't
// turn into a string.
const SlotDescription kDirectory[kCaptionTableSlots] = {
    {0, 4, "", "111, 115, 118, 121"},
    {1, 6, "", "111, 115, 118..121"},
    {2, 10, "", "110..112, 114..116, 118..121"},
    {3, 7, "", "114..119, 121"},
    {4, 9, "", "110, 114..121"},
    {5, 7, "", "110, 114, 115, 118..121"},
    {6, 12, "", "110..121"},
    {7, 2, "", "100, 103"},
    {8, 5, "", "100, 101, 103, 104, 106"},
    {9, 4, "", "8 without its last entry"},
    {10, 3, "", "103..105"},
    {11, 3, "", "= 10"},
    {12, 1, "", "103"},
    {13, 2, "", "12, then 105"},
    {14, 3, "", "= 10"},
    {15, 7, "", "100..106"},
    {16, 6, "", "15 without its last entry"},
    {17, 12, "", "64..66, 68..70, 72..74, 76..78"},
    {18, 4, "", "64, 68, 72, 76"},
    {19, 16, "", "-1, 0, 7, 11, 15, 19, 23, 31, 35, 36, 80, 82, 93, 94, 81, 63"},
    {20, 29, "", "-1..2, 7..9, 11..13, 15..17, 19..21, 23..25, 31, 35, 36, 80, 90, 91, 93, 94, 81, 63"},
    {21, 8, "", "27, 28, 30, 60, 29, 55, 56, 61"},
    {22, 17, "PQT 52: 46", "-1, 1, 8, 12, 16, 20, 24, 31, 52, 32, 48, 35, 80, 36, 93, 94, 81"},
    {23, 25, "Q", "-1, 0, 4..11, 15, 19, 23, 31, 48, 50, 35, 80, 36, 90..94, 81"},
    {24, 48, "Q", "-1..10, 59, 11..26, 31, 52..54, 32..34, 48..50, 35, 80, 36, 90..94, 81"},
    {25, 10, "", "27, 28, 30, 247, 248, 29, 55, 56, 249, 250"},
    {26, 21, "PQTR 52: 46", "-1, 1, 8, 241, 12, 16, 20, 24, 31, 52, 32, 222, 225, 48, 228, 231, 35, 80, 36, 244, 257"},
    {27, 36, "Q", "-1, 0, 4..7, 238, 8..10, 239, 241..243, 11, 15, 19, 23, 31, 48, 50, 228, 230, 231, 233, 35, 80, 36, 95..97, 244..246, 257, 259"},
    {28, 69, "Q", "-1..6, 238, 7..10, 239, 59, 241..243, 11..26, 31, 52..54, 32..34, 222..227, 48..50, 228..233, 35, 80, 36, 95..97, 240, 244..246, 257..259"},
    {29, 6, "PQR", "-1, 1, 8, 241, 31, 90"},
    {30, 18, "Q", "-1, 0, 4..6, 238, 7..10, 239, 241..243, 31, 90..92"},
    {31, 16, "Q", "-1..2, 4, 238, 7..9, 239, 59, 241, 242, 31, 90, 91"},
    {32, 22, "Q", "-1..6, 238, 7..10, 239, 59, 241..243, 31, 90..92"},
    {33, 21, "PQTR 52: 46", "-1, 1, 8, 241, 12, 16, 20, 24, 31, 52, 32, 48, 35, 80, 251, 36, 244, 93, 81, 252, 94"},
    {34, 34, "Q", "-1, 0, 4..10, 239, 241..243, 11, 15, 19, 23, 31, 48, 50, 35, 80, 251, 36, 244..246, 90..93, 81, 252, 94"},
    {35, 42, "Q", "-1..2, 4, 7..9, 241, 242, 59, 11..13, 15..17, 19..21, 23..25, 31, 52, 53, 32, 33, 48, 49, 35, 80, 251, 36, 244, 245, 90, 91, 93, 81, 252, 94"},
    {36, 58, "Q", "-1..6, 238, 7..10, 239, 59, 241..243, 11..26, 31, 52..54, 32..34, 48..50, 35, 80, 251, 36, 244..246, 90..93, 81, 252, 94"},
    {37, 8, "", "= 21"},
    {38, 19, "PQT 52: 46", "-1, 1, 8, 12, 16, 20, 24, 31, 52, 32, 48, 35, 80, 251, 36, 93, 81, 252, 94"},
    {39, 27, "Q", "-1, 0, 4..11, 15, 19, 23, 31, 48, 50, 35, 80, 251, 36, 90..93, 81, 252, 94"},
    {40, 38, "Q", "-1..2, 4, 7..9, 59, 11..13, 15..17, 19..21, 23..25, 31, 52, 53, 32, 33, 48, 49, 35, 80, 251, 36, 90, 91, 93, 81, 252, 94"},
    {41, 50, "Q", "-1..10, 59, 11..26, 31, 52..54, 32..34, 48..50, 35, 80, 251, 36, 90..93, 81, 252, 94"},
    {42, 5, "PQ", "-1, 1, 8, 31, 90"},
    {43, 13, "Q", "-1, 0, 4..10, 31, 90..92"},
    {44, 12, "Q", "-1..2, 4, 7..9, 59, 31, 90, 91"},
    {45, 17, "Q", "-1..10, 59, 31, 90..92"},
    {46, 13, "", "-1, 0, 4..10, 15, 19, 23, 63"},
    {47, 12, "", "46 without its last entry"},
    {48, 25, "", "-1..10, 15..26, 63"},
    {49, 24, "", "48 without its last entry"},
    {50, 8, "", "= 21"},
    {51, 20, "Q", "-1, 0, 4..11, 15, 19, 23, 31, 95..97, 35, 80, 63"},
    {52, 19, "", "51 without its last entry"},
    {53, 26, "Q", "-1..2, 7..9, 59, 11..13, 15..17, 19..21, 23..25, 31, 95, 96, 35, 80, 63"},
    {54, 25, "", "53 without its last entry"},
    {55, 36, "Q", "-1..10, 59, 11..26, 31, 95..97, 35, 80, 63"},
    {56, 35, "", "55 without its last entry"},
    {57, 12, "Q 1: 4; 8: 11; 16: 19; 20: 23; 24: 27; 12: 15", "-1, 1, 8, 31, 16, 20, 24, 12, 35, 80, 93, 81"},
    {58, 4, "", "27, 28, 30, 60"},
    {59, 8, "", "= 21"},
    {60, 15, "", "-1, 0, 4..11, 15, 19, 23, 31, 63"},
    {61, 14, "", "60 without its last entry"},
    {62, 21, "Q", "-1, 0, 4..11, 15, 19, 23, 31, 95..97, 36, 35, 80, 63"},
    {63, 20, "", "62 without its last entry"},
    {64, 30, "", "-1..26, 31, 63"},
    {65, 29, "", "64 without its last entry"},
    {66, 36, "Q", "-1..26, 31, 95..97, 36, 35, 80, 63"},
    {67, 35, "", "66 without its last entry"},
    {68, 8, "", "= 21"},
    {69, 20, "", "= 51"},
    {70, 19, "", "51 without its last entry"},
    {71, 26, "", "= 53"},
    {72, 25, "", "53 without its last entry"},
    {73, 36, "", "= 55"},
    {74, 35, "", "55 without its last entry"},
    {75, 8, "", "= 21"},
    {76, 20, "", "= 51"},
    {77, 19, "", "51 without its last entry"},
    {78, 26, "", "= 53"},
    {79, 25, "", "53 without its last entry"},
    {80, 36, "", "= 55"},
    {81, 35, "", "55 without its last entry"},
    {82, 23, "Q", "-1, 0, 4..11, 15, 19, 23, 31, 48..50, 95..97, 35, 80, 63"},
    {83, 22, "", "82 without its last entry"},
    {84, 30, "Q", "-1..2, 7..9, 59, 11..13, 15..17, 19..21, 23..25, 31..33, 48, 49, 95, 96, 35, 80, 63"},
    {85, 29, "", "84 without its last entry"},
    {86, 42, "Q", "-1..10, 59, 11..26, 31..34, 48..50, 95..97, 35, 80, 63"},
    {87, 41, "", "86 without its last entry"},
    {88, 13, "Q", "-1, 0, 7, 11, 15, 19, 23, 31, 32, 48, 36, 35, 80"},
    {89, 15, "Q", "-1, 0, 4, 7, 8, 11, 15, 19, 23, 31, 48, 95, 36, 35, 80"},
    {90, 17, "Q", "-1, 0, 4..8, 11, 15, 19, 23, 31, 48, 95, 36, 35, 80"},
    {91, 8, "", "= 21"},
    {92, 33, "Q", "-1..2, 7..9, 59, 11..13, 15..17, 19..21, 23..25, 31, 52, 53, 32, 33, 48, 49, 95, 96, 36, 35, 80, 63"},
    {93, 32, "", "92 without its last entry"},
    {94, 46, "Q", "-1..10, 59, 11..26, 31, 52..54, 32..34, 48..50, 95..97, 36, 35, 80, 63"},
    {95, 45, "", "94 without its last entry"},
    {96, 24, "Q", "-1, 0, 4..11, 15, 19, 23, 31, 48..50, 95..97, 36, 35, 80, 63"},
    {97, 23, "", "96 without its last entry"},
    {98, 31, "Q", "-1..2, 7..9, 59, 11..13, 15..17, 19..21, 23..25, 31..33, 48, 49, 95, 96, 36, 35, 80, 63"},
    {99, 30, "", "98 without its last entry"},
    {100, 43, "Q", "-1..10, 59, 11..26, 31..34, 48..50, 95..97, 36, 35, 80, 63"},
    {101, 42, "", "100 without its last entry"},
    {102, 23, "", "= 82"},
    {103, 22, "", "82 without its last entry"},
    {104, 30, "", "= 84"},
    {105, 29, "", "84 without its last entry"},
    {106, 42, "", "= 86"},
    {107, 41, "", "86 without its last entry"},
    {108, 8, "", "= 21"},
    {109, 32, "", "-1..26, 31, 35, 80, 63"},
    {110, 31, "", "109 without its last entry"},
    {111, 8, "", "= 21"},
    {112, 14, "PT", "-1, 1, 8, 12, 52, 16, 20, 24, 31, 32, 48, 35, 80, 36"},
    {113, 19, "", "-1, 0, 4..11, 15, 19, 23, 31, 48, 50, 35, 80, 36"},
    {114, 42, "", "-1..10, 59, 11..14, 52..54, 15..26, 31..34, 48..50, 35, 80, 36"},
    {115, 10, "", "= 25"},
    {116, 8, "", "= 21"},
    {117, 2, "", "29, 27"},
    {118, 2, "", "-1, 89"},
    {119, 4, "P", "-1, 1, 8, 20"},
    {120, 5, "", "119, then 35"},
    {121, 17, "PTR 52: 61302", "-1, 1, 8, 241, 12, 52, 16, 20, 24, 31, 32, 222, 225, 48, 228, 231, 257"},
    {122, 11, "PT 52: 61302", "-1, 1, 8, 12, 52, 16, 20, 24, 31, 32, 48"},
    {123, 12, "", "122, then 35"},
    {124, 41, "", "-1..2, 238, 7..9, 239, 59, 241, 242, 11..13, 52, 53, 15..17, 19..21, 23..25, 31..33, 222, 223, 225, 226, 48, 49, 228, 229, 231, 232, 257, 258"},
    {125, 28, "", "-1..2, 4, 7..9, 59, 11..13, 52, 53, 15..17, 19..21, 23..25, 31..33, 48, 49"},
    {126, 30, "", "-1..2, 4, 7..9, 59, 11..13, 51..53, 15..17, 19..21, 23..25, 31..33, 48, 49, 35"},
    {127, 38, "", "-1..1, 7..10, 239, 241..243, 11, 12, 15..26, 31, 48..50, 228..233, 257..259"},
    {128, 15, "", "-1..1, 7..11, 15, 19, 23, 31, 48..50"},
    {129, 16, "", "128, then 35"},
    {130, 28, "", "-1, 0, 4, 7..10, 239, 241..243, 11, 15, 19, 23, 31, 48..50, 228..233, 257..259"},
    {131, 15, "", "-1, 0, 4, 7..11, 15, 19, 23, 31, 48..50"},
    {132, 16, "", "131, then 35"},
    {133, 17, "TR", "-1, 0, 4..8, 241, 11, 15, 19, 23, 31, 48, 228, 231, 257"},
    {134, 12, "T", "-1, 0, 4..7, 11, 15, 19, 23, 31, 48"},
    {135, 17, "T", "-1, 0, 4..8, 11, 15, 16, 19, 20, 23, 24, 31, 48, 35"},
    {136, 26, "", "-1, 0, 4..10, 239, 241..243, 11, 15, 19, 23, 31, 48, 50, 228, 229, 231, 232, 257, 258"},
    {137, 16, "", "-1, 0, 4..11, 15, 19, 23, 31, 48, 50"},
    {138, 17, "", "137, then 35"},
    {139, 30, "", "-1, 0, 4..10, 239, 241..243, 11, 15, 19, 23, 31, 48..50, 228..233, 257..259"},
    {140, 17, "", "-1, 0, 4..11, 15, 19, 23, 31, 48..50"},
    {141, 18, "", "140, then 35"},
    {142, 59, "", "-1..6, 238, 7..10, 239, 59, 241..243, 11..14, 52..54, 15..26, 31..34, 222..227, 48..50, 228..233, 257..259"},
    {143, 39, "", "-1..10, 59, 11..14, 52..54, 15..26, 31..34, 48..50"},
    {144, 41, "", "-1..10, 59, 11..14, 51..54, 15..26, 31..34, 48..50, 35"},
    {145, 42, "", "-1..2, 238, 7..9, 239, 59, 241, 242, 11..13, 52, 53, 15..17, 19..21, 23..25, 31..33, 222, 223, 225, 226, 48, 49, 237, 228, 229, 231, 232, 257, 258"},
    {146, 29, "", "125, then 237"},
    {147, 31, "", "-1..2, 4, 7..9, 59, 11..13, 51..53, 15..17, 19..21, 23..25, 31..33, 48, 49, 237, 35"},
    {148, 60, "", "-1..6, 238, 7..10, 239, 59, 241..243, 11..14, 52..54, 15..26, 31..34, 222..227, 48..50, 237, 228..233, 257..259"},
    {149, 40, "", "143, then 237"},
    {150, 42, "", "-1..10, 59, 11..14, 51..54, 15..26, 31..34, 48..50, 237, 35"},
    {151, 2, "", "= 118"},
    {152, 5, "", "119, then 63"},
    {153, 6, "P", "-1, 1, 8, 20, 35, 63"},
    {154, 18, "PTR 52: 61302", "-1, 1, 8, 241, 12, 52, 16, 20, 24, 31, 32, 222, 225, 48, 228, 231, 63, 257"},
    {155, 12, "", "122, then 63"},
    {156, 13, "PT 52: 61302", "-1, 1, 8, 12, 52, 16, 20, 24, 31, 32, 48, 35, 63"},
    {157, 42, "", "-1..2, 238, 7..9, 239, 59, 241, 242, 11..13, 52, 53, 15..17, 19..21, 23..25, 31..33, 225, 226, 222, 223, 48, 49, 231, 232, 228, 229, 63, 257, 258"},
    {158, 28, "", "-1..2, 7..9, 59, 11..13, 52, 53, 15..17, 19..21, 23..25, 31..33, 48, 49, 63"},
    {159, 31, "", "126, then 63"},
    {160, 39, "", "-1..1, 7..10, 239, 241..243, 11, 12, 15..26, 31, 48..50, 231..233, 228..230, 63, 257..259"},
    {161, 16, "", "128, then 63"},
    {162, 17, "", "-1..1, 7..11, 15, 19, 23, 31, 48..50, 35, 63"},
    {163, 29, "", "-1, 0, 4, 7..10, 239, 241..243, 11, 15, 19, 23, 31, 48..50, 231..233, 228..230, 63, 257..259"},
    {164, 16, "", "131, then 63"},
    {165, 17, "", "-1, 0, 4, 7..11, 15, 19, 23, 31, 48..50, 35, 63"},
    {166, 18, "TR", "-1, 0, 4..8, 241, 11, 15, 19, 23, 31, 48, 231, 228, 63, 257"},
    {167, 13, "", "134, then 63"},
    {168, 18, "", "135, then 63"},
    {169, 27, "", "-1, 0, 4..10, 239, 241..243, 11, 15, 19, 23, 31, 48, 50, 231, 233, 228, 230, 63, 257, 259"},
    {170, 17, "", "137, then 63"},
    {171, 18, "", "-1, 0, 4..11, 15, 19, 23, 31, 48, 50, 35, 63"},
    {172, 31, "", "-1, 0, 4..10, 239, 241..243, 11, 15, 19, 23, 31, 48..50, 231..233, 228..230, 63, 257..259"},
    {173, 18, "", "140, then 63"},
    {174, 19, "", "-1, 0, 4..11, 15, 19, 23, 31, 48..50, 35, 63"},
    {175, 43, "", "-1..2, 238, 7..9, 239, 59, 241, 242, 11..13, 52, 53, 15..17, 19..21, 23..25, 31..33, 222, 223, 225, 226, 48, 49, 237, 231, 232, 228, 229, 63, 257, 258"},
    {176, 29, "", "-1..2, 7..9, 59, 11..13, 52, 53, 15..17, 19..21, 23..25, 31..33, 48, 49, 237, 63"},
    {177, 32, "", "147, then 63"},
    {178, 61, "", "-1..6, 238, 7..10, 239, 59, 241..243, 11..14, 52..54, 15..26, 31..34, 225..227, 222..224, 48..50, 237, 231..233, 228..230, 63, 257..259"},
    {179, 41, "", "-1..10, 59, 11..14, 52..54, 15..26, 31..34, 48..50, 237, 63"},
    {180, 43, "", "150, then 63"},
    {181, 60, "", "-1..6, 238, 7..10, 239, 59, 241..243, 11..14, 52..54, 15..26, 31..34, 225..227, 222..224, 48..50, 231..233, 228..230, 63, 257..259"},
    {182, 40, "", "143, then 63"},
    {183, 42, "", "144, then 63"},
    {184, 22, "8: 60151; 12: 60152; 16: 60153; 20: 60154; 24: 60155", "-1..6, 8, 12, 16, 20, 24, 35, 36, 31, 42..47"},
    {185, 8, "", "= 21"},
    {186, 4, "", "27, 28, 60, 61"},
    {187, 4, "", "= 58"},
    {188, 3, "", "186 without its last entry"},
    {189, 35, "", "-1..26, 31..36, 63"},
    {190, 32, "", "-1..26, 31, 35, 36, 63"},
    {191, 4, "", "= 18"},
    {192, 16, "", "= 19"},
    {193, 39, "", "-1..26, 31, 35, 36, 80, 90..94, 81, 63"},
    {194, 4, "", "= 18"},
    {195, 22, "", "-1, 1..6, 8..14, 19..22, 31, 90..92"},
    {196, 36, "", "-1..26, 31, 35, 36, 90..94"},
    {197, 32, "", "= 190"},
    {198, 31, "", "190 without its last entry"},
    {199, 2, "", "27, 28"},
    {200, 4, "", "27..30"},
    {201, 10, "PT", "-1, 1, 8, 12, 16, 20, 24, 31, 32, 35"},
    {202, 33, "", "-1..26, 31..35"},
    {203, 98, "", "-1..10, 51, 11..14, 51..54, 15..26, 31..34, 48..50, 237, 35, 36, 80, 90..94, 81, 63, 27, 28, 30, 60, 29, 55, 56, 61, 42..47, 64..66, 68..70, 72..74, 76..78, 238, 239, 59, 241..243, 225..227, 222..224, 231..233, 228..230, 257..259"},
};

// One replacement caption: a table whose marks include this letter shows the code under id instead
// of under its default. No code appears twice in kMarks, so neither the order of its entries nor
// the order of the letters in a row affects the result.
struct MarkCaption {
    char mark;
    int code;
    UINT id;
};

// Each mark gives the codes of its group that a table holds another caption.
const MarkCaption kMarks[] = {
    // phase-1 quantities under the caption of their system quantity
    {'P', 1, 61394}, {'P', 8, 61401}, {'P', 12, 61405}, {'P', 16, 61409}, {'P', 20, 61413}, {'P', 24, 61417},
    {'Q', 35, 120}, {'Q', 36, 123}, {'Q', 80, 121}, {'Q', 81, 122}, {'Q', 90, 115}, {'Q', 91, 116},
    {'Q', 92, 117}, {'Q', 93, 118}, {'Q', 94, 119},
    {'T', 32, 104}, {'T', 48, 103},
    {'R', 222, 142}, {'R', 225, 143}, {'R', 228, 144}, {'R', 231, 145}, {'R', 241, 439}, {'R', 244, 441},
};

// The captions column in parsed form: the leading letters go to marks, the "code: id" items to
// pairs. An empty rule is valid and leaves every code with its default caption.
struct CaptionRule {
    std::string marks;
    std::vector<std::pair<int, UINT>> pairs;
};

std::string Trim(std::string s)
{
    size_t b = 0, e = s.size();
    // isspace is defined only for EOF and values of unsigned char, so the cast is needed where
    // char is signed and holds a negative value.
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    // Text made of blanks alone ends with b equal to e and gives an empty string.
    return s.substr(b, e - b);
}

// Returns at least one piece, because the text after the last separator is pushed even when it is
// empty. Expand would read an empty piece as code 0, so a code list must not end in a comma or
// hold two in a row.
std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t pos = text.find(sep, start);
        parts.push_back(Trim(text.substr(start, pos == std::string::npos ? std::string::npos : pos - start)));
        if (pos == std::string::npos)
            break;
        start = pos + 1;
    }
    return parts;
}

// Takes capitals from the front as marks until another character comes, then reads the rest as
// pairs separated by semicolons. "PTR 52: 61302" gives the marks PTR and the pair 52 with 61302;
// slot 184 begins with a digit and so has pairs but no marks.
CaptionRule ParseCaptions(const char* text)
{
    CaptionRule rule;
    std::string s = Trim(text);
    size_t i = 0;
    while (i < s.size() && std::isupper(static_cast<unsigned char>(s[i])))
        rule.marks += s[i++];
    s = Trim(s.substr(i));
    if (s.empty())
        return rule;
    for (const std::string& pair : Split(s, ';')) {
        size_t colon = pair.find(':');
        if (colon == std::string::npos)
            continue;
        int code = std::atoi(pair.substr(0, colon).c_str());
        // strtoul skips the blank after the colon, so " 61302" reads as 61302.
        UINT id = static_cast<UINT>(std::strtoul(pair.substr(colon + 1).c_str(), nullptr, 10));
        rule.pairs.emplace_back(code, id);
    }
    return rule;
}

// The first match wins, so a pair overrides a mark. In slot 22, with "PQT 52: 46", code 52 gets 46
// from the pair, code 1 gets 61394 through P, code 32 gets 104 through T, and code -1 matches
// nothing and takes its default. withPairs is false for a code appended by ", then ", which
// follows the marks of the base slot but not its pairs.
UINT CaptionFor(int code, const CaptionRule& rule, bool withPairs)
{
    if (withPairs) {
        for (const auto& [c, id] : rule.pairs) {
            if (c == code)
                return id;
        }
    }
    for (const MarkCaption& m : kMarks) {
        if (m.code == code && rule.marks.find(m.mark) != std::string::npos)
            return m.id;
    }
    return GetDefaultCaptionId(code);
}

// The rule that captions the entries of a slot: a slot that refers to
// another keeps the captions of the slot it refers to.
CaptionRule RuleOf(int slot, int depth = 0)
{
    // A chain of references that repeats no slot can't be longer than the number of slots, so a
    // greater depth means that rows refer to each other in a circle. The empty rule ends the
    // recursion there.
    if (slot < 0 || slot >= kCaptionTableSlots || depth > kCaptionTableSlots)
        return {};
    const SlotDescription& d = kDirectory[slot];
    std::string codes = Trim(d.codes);
    // rfind with position 0 matches only at the start of the text. The number is read from just
    // behind the equals sign, and atoi skips the blank.
    if (codes.rfind("=", 0) == 0)
        return RuleOf(std::atoi(codes.c_str() + 1), depth + 1);
    // In both forms the slot number stands first and atoi stops at the character after it, so
    // "125, then 237" gives 125.
    if (codes.find("without") != std::string::npos || codes.find("then") != std::string::npos)
        return RuleOf(std::atoi(codes.c_str()), depth + 1);
    return ParseCaptions(d.captions);
}

// Chooses by the form of the row: a copy, a copy less its last entry, a copy plus one code, or a
// plain list. The recursion returns finished entries, so copied codes arrive with their captions
// already chosen. An invalid slot or a circle of references gives an empty list.
std::vector<CaptionEntry> Expand(int slot, int depth)
{
    std::vector<CaptionEntry> entries;
    if (slot < 0 || slot >= kCaptionTableSlots || depth > kCaptionTableSlots)
        return entries;
    std::string codes = Trim(kDirectory[slot].codes);
    if (codes.rfind("=", 0) == 0)
        return Expand(std::atoi(codes.c_str() + 1), depth + 1);
    if (codes.find("without its last entry") != std::string::npos) {
        // Slot 9 is worked out this way: slot 8 gives 100, 101, 103, 104 and 106, and dropping 106
        // leaves the four entries of its count.
        entries = Expand(std::atoi(codes.c_str()), depth + 1);
        // pop_back on an empty vector is undefined, and the list is empty if the number read names
        // no slot.
        if (!entries.empty())
            entries.pop_back();
        return entries;
    }
    // Has to be tested before the split at commas, because this form contains a comma as well.
    // Split there, "12, then 105" would yield code 12 and, from "then 105", code 0. Handled here,
    // it yields slot 12's single code 103 followed by 105.
    size_t then = codes.find(", then ");
    if (then != std::string::npos) {
        int base = std::atoi(codes.c_str());
        entries = Expand(base, depth + 1);
        // 7 is the length of ", then ", so reading starts at the appended code.
        int code = std::atoi(codes.c_str() + then + 7);
        entries.push_back({code, CaptionFor(code, RuleOf(base), false)});
        return entries;
    }
    CaptionRule rule = ParseCaptions(kDirectory[slot].captions);
    for (const std::string& item : Split(codes, ',')) {
        size_t range = item.find("..");
        int first = std::atoi(item.c_str());
        // atoi stops at the first dot, so "-1..2" gives first -1, and the text behind the two dots
        // gives last 2: the codes -1, 0, 1 and 2. A single code is a range of one, and a range
        // written backwards adds nothing.
        int last = range == std::string::npos ? first : std::atoi(item.c_str() + range + 2);
        for (int code = first; code <= last; ++code)
            entries.push_back({code, CaptionFor(code, rule, true)});
    }
    return entries;
}

} // namespace

void SetCaptionEntry(CaptionEntry* pEntry, int nCode, UINT nStringId)
{
    pEntry->nCode = nCode;
    pEntry->nStringId = nStringId;
}

// Worked out afresh on each call and returned by value, so a caller may change the result freely.
std::vector<CaptionEntry> ExpandCaptionTable(int slot) { return Expand(slot, 0); }

int GetCaptionTableSize(int slot)
{
    if (slot < 0 || slot >= kCaptionTableSlots)
        return 0;
    // Read from the directory, so the answer is the same before the tables are built and after
    // they are freed.
    return kDirectory[slot].count;
}

void BuildCaptionTables()
{
    // The expansions depend on the descriptions alone: worked out once per
    // process, however often a main frame is put together.
    static const std::vector<std::vector<CaptionEntry>> expanded = [] {
        std::vector<std::vector<CaptionEntry>> all(kCaptionTableSlots);
        // The slots can be taken in any order, since a reference is resolved from the directory
        // text and not from a result already stored in all.
        for (int slot = 0; slot < kCaptionTableSlots; ++slot)
            all[slot] = ExpandCaptionTable(slot);
        return all;
    }();
    for (int slot = 0; slot < kCaptionTableSlots; ++slot) {
        const int count = kDirectory[slot].count;
        // Value-initialised, so entries that the expansion doesn't reach hold no leftover memory.
        CaptionEntry* table = new CaptionEntry[count]();
        const std::vector<CaptionEntry>& entries = expanded[slot];
        // Bounded by both lengths: count protects the new array, entries.size() protects the
        // expansion.
        for (int i = 0; i < count && i < static_cast<int>(entries.size()); ++i)
            SetCaptionEntry(&table[i], entries[i].nCode, entries[i].nStringId);
        // The old pointer is overwritten without a look at it, so a set built earlier must go
        // through FreeCaptionTables before the next build.
        g_apCaptionTables[slot] = table;
    }
}

void FreeCaptionTables()
{
    for (CaptionEntry*& table : g_apCaptionTables) {
        // delete[] accepts null, so this may run before any build. The loop variable is a
        // reference, which lets the next assignment clear the global entry itself.
        delete[] table;
        // Cleared so a second free (or a late reader) meets null, not freed memory.
        table = nullptr;
    }
}
