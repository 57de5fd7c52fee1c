// Clean-ups of reading texts, the decimal separator of written numbers and
// the reminder that offers a download when a memory area is nearly full.
#include "engine/AnswerUtils.h"

#include "state/MainFrameState.h"
#include "state/Instrument.h"
#include "instrument/SharedText.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"

namespace {

// Exclusive bound on the codes BlankLeading uses as an index into m_astrValue, so it must not
// exceed the size of that array.
constexpr int kReadingCount = 320;
constexpr int kStatusTextCode = 62;
constexpr int kDataTypeLength = 35;
constexpr int kAreaCount = 4;
constexpr double kNearlyFullLevel = 10.0;

// Blanks the first character of a reading text when it is ch. Codes outside
// the reading texts (such as -1, "no variable") are skipped.
void BlankLeading(int code, char ch)
{
    if (code < 0 || code >= kReadingCount)
        return;
    CString& text = g_pInstrument->m_astrValue[code];
    if (!text.IsEmpty() && text[0] == ch)
        text.SetAt(0, ' ');
}

} // namespace

BOOL IsPlusSignBlanked(int variableCode)
{
    switch (variableCode) {
    case -1:
    case 11:
    case 12:
    case 13:
    case 14:
    case 51:
    case 52:
    case 53:
    case 54:
        return FALSE;
    default:
        return TRUE;
    }
}

// Each sign is overwritten with a blank, not removed, so a text keeps its length and a second run
// changes nothing. The status text is handled even when both caption tables are null.
void CMainFrameState::BlankReadingSigns()
{
    CInstrument* pInstr = g_pInstrument;
    if (!pInstr)
        return;
    if (pInstr->m_pCaptionTable) {
        for (int i = 0; i < pInstr->m_nCaptionCount; ++i) {
            int code = pInstr->m_pCaptionTable[i].nCode;
            if (IsPlusSignBlanked(code))
                BlankLeading(code, '+');
        }
    }
    // Counters lose either sign.
    if (pInstr->m_pCaptionTable2) {
        for (int i = 0; i < pInstr->m_nCaptionCount2; ++i) {
            int code = pInstr->m_pCaptionTable2[i].nCode;
            // At most one of the two calls changes the text: once '+' has become a blank, the
            // first character can no longer be '-'.
            BlankLeading(code, '+');
            BlankLeading(code, '-');
        }
    }
    BlankLeading(kStatusTextCode, '+');
}

// Works in place and replaces every dot, so with ',' as separator "1.5" becomes "1,5". The text
// must be writable and zero-terminated.
void CMainFrameState::UseDecimalSeparator(char* text)
{
    if (!text)
        return;
    for (char* p = text; *p; ++p)
        if (*p == '.')
            *p = m_chDecimalSep;
}

void CMainFrameState::ClearReadingTexts()
{
    if (!g_pInstrument)
        return;
    for (CString& v : g_pInstrument->m_astrValue)
        v.Empty();
}

void CMainFrameState::OfferMemoryDownload()
{
    if (m_pRamDownloadDlg || m_pDownloadProgressDlg || m_pMessageDlg)
        return;
    if (!g_pInstrument)
        return;
    const CString& dataType = g_pInstrument->m_strDataType;
    // 35 is 8 flag characters plus 4 areas of 7. The exact length keeps the fixed positions below
    // inside the text: the last level takes characters 29 to 33.
    if (dataType.GetLength() != kDataTypeLength)
        return;

    // Area k: enable flag at 2(k-1), five-character level at 8 + 7(k-1).
    BOOL abFlagged[kAreaCount] = {};
    int nFlagged = 0;
    int nFirst = 0;
    for (int k = 0; k < kAreaCount; ++k) {
        if (dataType[2 * k] != '1')
            continue;
        double level = AtofC(dataType.Mid(8 + 7 * k, 5));
        if (level <= kNearlyFullLevel) {
            abFlagged[k] = TRUE;
            // Keeps the lowest flagged area, counted from 1: with areas 2 and 4 flagged, nFirst
            // stays 2.
            if (nFlagged++ == 0)
                nFirst = k + 1;
        }
    }
    if (nFlagged == 0)
        return;

    // The added comma puts an empty item before the first name, which goes with the k + 1 used to
    // pick names below.
    const CString names = "," + LoadLangString(60160);
    CString joined;
    int nJoined = 0;
    for (int k = 0; k < kAreaCount; ++k) {
        if (!abFlagged[k])
            continue;
        if (nJoined++ > 0)
            joined += ",";
        joined += ExtractListItem(names, k + 1, ',');
    }
    joined = " " + joined + " ";

    CString message = LoadLangString(nFlagged >= 2 ? 60162 : 60161);
    InsertAtPlaceholder(message, joined);

    CloseToolWindows();
    // Stored before the offer is shown, so the profile already holds the area when the offer
    // opens.
    WriteProfileInt("RAM", "Data Type", nFirst);
    ShowMemoryDownloadOffer(message);
}
