// The map from variable code to its short label, rebuilt from the current
// language pack at start-up and after every change of language.
#include "engine/ShortLabels.h"

#include "state/MainFrameState.h"
#include "platform/LangStrings.h"

const int g_anShortLabelCodes[SHORT_LABEL_CODE_COUNT] = {
    -1,  0,   1,   2,   3,   4,   5,   6,   89,  7,   // items 1-10
    8,   9,   10,  59,  48,  49,  50,  237, 11,  12,  // 11-20
    13,  14,  51,  52,  53,  54,  15,  16,  17,  18,  // 21-30
    19,  20,  21,  22,  23,  24,  25,  26,  31,  32,  // 31-40
    33,  34,  222, 223, 224, 225, 226, 227, 228, 229, // 41-50
    230, 231, 232, 233, 35,  36,  27,  28,  30,  29,  // 51-60
    55,  56,  60,  61,  247, 248, 249, 250, 100, 101, // 61-70
    102, 103, 104, 105, 106, 110, 111, 112, 113, 114, // 71-80
    115, 116, 117, 118, 119, 120, 121, 200, 201, 202, // 81-90
    203, 204, 205, 206, 207, 208, 209, 80,  251, 82,  // 91-100
    90,  91,  92,  93,  81,  252, 94,  238, 239, 241, // 101-110
    242, 243, 42,  43,  44,  45,  46,  47,  57,  58,  // 111-120
    62,  63,  64,  65,  66,  67,  68,  69,  70,  71,  // 121-130
    72,  73,  74,  75,  76,  77,  78,  79,  83,  84,  // 131-140
    85,  86,  95,  96,  97,  240, 244, 245, 246, 257, // 141-150
    258, 259,                                         // 151-152
};

void CMainFrameState::ClearCaptionMap()
{
    m_anVariableDisplayOrder.clear();
    m_mapCaptionIds.clear();
}

BOOL CMainFrameState::BuildCaptionMap()
{
    ClearCaptionMap();
    m_anVariableDisplayOrder.assign(g_anShortLabelCodes, g_anShortLabelCodes + SHORT_LABEL_CODE_COUNT);

    // Items are the whole texts between commas, blanks included; a shorter
    // text leaves the remaining codes without a label.
    const CString text = LoadLangString(SHORT_LABELS_TEXT_ID);
    CStringArray items;
    int start = 0;
    for (;;) {
        int comma = text.Find(',', start);
        if (comma < 0) {
            items.push_back(text.Mid(start));
            break;
        }
        items.push_back(text.Mid(start, comma - start));
        start = comma + 1;
    }
    for (size_t i = 0; i < m_anVariableDisplayOrder.size(); ++i) {
        if (i + 1 < items.size())
            m_mapCaptionIds[m_anVariableDisplayOrder[i]] = items[i + 1];
    }
    return TRUE;
}
