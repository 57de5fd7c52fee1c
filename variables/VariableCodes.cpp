/*
 * Maps a variable code to the string id of its default caption, tells catalogue codes from gaps,
 * and folds a harmonic group and order into one number. The functions share no state and need no
 * call order. Having a name and having a caption are separate questions: code 200 passes the
 * catalogue test, yet its caption id is 0.
 */
#include "variables/VariableCodes.h"

namespace {

bool In(int c, int lo, int hi) { return c >= lo && c <= hi; }

} // namespace

UINT GetDefaultCaptionId(int c)
{
    if (c == VAR_NONE)
        return 61426;
    if (In(c, 0, 26))
        return 61394 + c;
    switch (c) {
    case 27: return 61296;
    case 28: return 61297;
    case 29: return 61299;
    case 30: return 61298;
    case 36: return 60014;
    case 55: return 61300;
    case 56: return 61301;
    case 59: return 60299;
    case 60: return 60144;
    case 61: return 60145;
    case 63: return 60135;
    case 82: return 60204;
    case 89: return 60637;
    case 106: return 925;
    case 118: return 61413;
    case 119: return 61409;
    case 120: return 61405;
    case 121: return 61425;
    case 237: return 926;
    case 238: return 426;
    case 239: return 427;
    case 240: return 413;
    default: break;
    }
    if (In(c, 31, 35))
        return 61421 + (c - 31);
    // Gives 61296..61301, the same ids that codes 27..30, 55 and 56 get above.
    if (In(c, 42, 47))
        return 61296 + (c - 42);
    if (In(c, 48, 50))
        return 61257 + (c - 48);
    if (In(c, 51, 54))
        return 61302 + (c - 51);
    // Counter groups of three captioned members; the fourth member has none.
    if (In(c, 64, 66) || In(c, 68, 70) || In(c, 72, 74) || In(c, 76, 78))
        return 60274 + (c - 64);
    if (c == 80 || c == 81)
        return 61277 + (c - 80);
    if (In(c, 90, 94))
        return 60168 + (c - 90);
    if (In(c, 95, 97))
        return 403 + (c - 95);
    if (In(c, 100, 105))
        return 60123 + (c - 100);
    // 110..113 share the captions of 0..3, and 114..117 below those of 7..10: 115 gives 61402, as
    // 8 does.
    if (In(c, 110, 113))
        return 61394 + (c - 110);
    if (In(c, 114, 117))
        return 61401 + (c - 114);
    if (In(c, 222, 233))
        return 130 + (c - 222);
    if (In(c, 241, 243))
        return 417 + (c - 241);
    if (In(c, 244, 246))
        return 423 + (c - 244);
    if (In(c, 247, 250))
        return 434 + (c - 247);
    if (c == 251 || c == 252)
        return 450 + (c - 251);
    if (In(c, 257, 259))
        return 61540 + (c - 257);
    return 0;
}

bool IsCatalogueVariable(int c)
{
    if (!In(c, 0, 259))
        return false;
    return !(In(c, 38, 41) || c == 99 || In(c, 107, 109) || In(c, 122, 199) || c == 220 || c == 221);
}

int MakeWideHarmonicCode(int group, int order) { return 100 * group + order; }

// Each group spans 32 numbers: group 2, order 5 gives 137. An order of 32 or more lands in the
// next group's span.
int MakePackedHarmonicCode(int group, int order) { return 100 + 32 * (group - 1) + order; }
