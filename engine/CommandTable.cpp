// The command table: default texts and write-step descriptions by command
// number. A feature appends its parameters to a default text after a fill;
// the next fill drops them again.
#include "state/MainFrameState.h"
#include "state/EngineCommand.h"
#include "platform/LangStrings.h"

namespace {

// Runs of consecutive numbers and their default texts, blank-separated.
// Numbers in no run (70, 127-129, 158, 193-199, 292, 293 and 300-330) have no
// default, and a fill leaves whatever was last written there.
struct TextRun {
    // Number of the first text; each further text takes the next number. Inserting or removing a
    // text inside a run therefore renumbers all texts after it in that run.
    int nFirst;
    const char* pszTexts;
};

// The run at 22 gives R51 to 22, R60 to 23 and so on up to R7E at 33, just before the run at 34.
// Runs must not overlap, since a later one would overwrite the earlier. The same text may stand
// under several numbers (R70 is both 25 and 88), so a text alone does not identify a command. In
// the run at 213 the first literal ends with a blank because adjacent literals are joined: without
// it R5F_8 and the next text would merge and the numbers after them would shift down by one.
const TextRun kTextRuns[] = {
    {0, "R40"},
    {1, "W80= W82= W84= W85= W86=00 W8F=00 W90= W92= W98= W9B= W9F= WA0= WA1= WA3= WB0= WB1= WB3= WC0= WC1= WCF=00"},
    {21, "WD0="},
    {22, "R51 R60 R63 R70 R71 R78 R79 R7A R7B R7C R7D R7E"},
    {34, "W8A= W8B=00"},
    {36, "R53 R3E"},
    {38, "WCE=00 W89= W87=00"},
    {41, "W88=00"},
    {42, "W94= W95="},
    {44, "R58 R59 R76 R77 R75 R61"},
    {50, "WD1="},
    {51, "R57 W9D=00 R56"},
    {54, "W97="},
    {55, "R63 R56 R57 R5B R3D R50"},
    {61, "WA4= WA5="},
    {63, "WA7="},
    {64, "WB4= WB5="},
    {66, "WB7="},
    {67, "R7F.001 R7F.002"},
    {69, "WCA="},
    {71, "W9C= WDC= WDA= WDD= W9A= WA2="},
    {77, "WB2="},
    {78, "R74"},
    {79, "WE0= WE1= WE2= WE3= WE4="},
    {84, "R52"},
    {85, "WDE="},
    {86, "WDB="},
    {87, "RDA R70 R71 R3D RAB RAC"},
    {93, "WAB= WAC="},
    {95, "W9D=00 R83"},
    {97, "W83="},
    {98, "R94 R5F R3D W91= W93="},
    {103, "WC0= WC1="},
    {105, "WDF="},
    {106, "R00 R06 R18 R28 R30 R61 R52.001 R80 R84 R90 R92 R98 RA0 RA1 RB0 RB1 RA4 RA5 RDB R7F RC0"},
    {130, "REE.000 REE.001 REE.002 REE.003 REE.004 REE.005 REE.006 REE.007 WEE.000 WEE.001 WEE.002"},
    {141, "WA6= WB6="},
    {143, "R76.01 R76.02 R76.03 R77.01 R77.02 R77.03 R7F.002"},
    {150, "W93="},
    {151, "W95="},
    {152, "R31 R80 R81_ R84.001_ R84.002_ R84.003_"},
    {159, "W95= W96= W97="},
    {162, "WFF="},
    {163, "W99="},
    {164, "R7F.008"},
    {165, "WA8="},
    {166, "WA9="},
    {167, "R80.0 R80.1 R80.2 R80.3 R76.1 R76.2 R76.3 R77.1 R77.2 R77.3 R80.4"},
    {178, "WCE=01 WCE=02"},
    {180, "R80.5 R80.6 R80.7 RUC RIC R3F"},
    {186, "WA8= WA9= WB8= WB9="},
    {190, "WA6= WB6="},
    {192, "WCE=00"},
    {200, "R7F.004 R86 R62"},
    {203, "WCF=10 WCF=11"},
    {205, "R64"},
    {206, "WAA= WBA= WAB= WBB= WAC= WBC= WD9="},
    {213, "R3D_1 R3D_2 R3D_3 R7F.001_1 R7F.001_2 R7F.001_3 R3D_4 R5F_1 R5F_2 R5F_3 R5F_4 R5F_5 R5F_6 R5F_7 R5F_8 "
          "MODBUS_SPECIAL_SETUP_REQUEST= MODBUS_SPECIAL_SETUP_COMMAND= MODBUS_TB_SETUP_REQUEST="},
    {231, "WC5= WD6= WD7= WD8="},
    {235, "R3D.02 R7C.1 R77.04 R61.0 R61.1 R61.2 R61.3 R61.4 R64.0 RD1.1 RD1.2 RD1.3 RD1.4 RD1.5 RD1.6 RD1.7 RD1.8 "
          "RD1.9 RD1.A RD1.B RD1.C WD1= WD1="},
    {258, "WD9.0= WD9.1="},
    {260, "RD9 R74.0 R74.1 R74.2 R74.3 R3D.03 R80.8 R80.9 R80.A R80.B R80.C R80.D R9E"},
    {273, "W9E="},
    {274, "R5F.1"},
    {275, "W21= W22= W23= W24= W25= W26= W27= W28= W29= W2A="},
    {285, "W2F="},
    {286, "W96=0 W96=1 W96=2 W96=3 W96=4"},
    {291, "WF2="},
    {294, "R3D.04 R74.4 R74.5 R74.6 R74.7 RD9"},
};

enum DescrKind {
    DESCR_EMPTY,   // the empty text
    DESCR_TEXT,    // language text nId + k * nIdStep for the k-th number of the run
    DESCR_DIGIT,   // language text nId with its first '3' made chDigit
    DESCR_NUMBERED, // language text nId + " " + (k + 1)
    DESCR_LITERAL, // pszLiteral
};

// Numbers with a description. Numbers not listed keep theirs.
struct DescrRun {
    int nFirst;
    // Set by hand and not derived from kTextRuns, so a change to the length of a text run needs
    // the matching change here.
    int nCount;
    DescrKind kind;
    UINT nId;
    // Read only for DESCR_TEXT. A step of 0 gives the whole run one text, as for 103 and 104; a
    // step of 1 walks through consecutive ids, so the run at 1 ends with number 20 taking 60071.
    int nIdStep;
    // Read only for DESCR_DIGIT; the other kinds leave it 0.
    char chDigit;
    const char* pszLiteral;
};

const DescrRun kDescrRuns[] = {
    {0, 1, DESCR_EMPTY, 0, 0, 0, nullptr},
    {1, 20, DESCR_TEXT, 60052, 1, 0, nullptr},
    {21, 1, DESCR_TEXT, 60092, 0, 0, nullptr},
    {34, 2, DESCR_TEXT, 60072, 1, 0, nullptr},
    {38, 3, DESCR_TEXT, 60074, 1, 0, nullptr},
    {42, 2, DESCR_TEXT, 60078, 1, 0, nullptr},
    {50, 1, DESCR_TEXT, 60090, 0, 0, nullptr},
    {54, 1, DESCR_TEXT, 60091, 0, 0, nullptr},
    {61, 2, DESCR_TEXT, 60083, 1, 0, nullptr},
    {63, 1, DESCR_TEXT, 60087, 0, 0, nullptr},
    {64, 2, DESCR_TEXT, 60085, 1, 0, nullptr},
    {66, 1, DESCR_TEXT, 60088, 0, 0, nullptr},
    {69, 1, DESCR_TEXT, 60089, 0, 0, nullptr},
    {71, 6, DESCR_TEXT, 60102, 1, 0, nullptr},
    {77, 1, DESCR_TEXT, 60107, 0, 0, nullptr},
    {79, 5, DESCR_TEXT, 60114, 1, 0, nullptr},
    {85, 1, DESCR_TEXT, 60130, 0, 0, nullptr},
    {86, 1, DESCR_TEXT, 60133, 0, 0, nullptr},
    {93, 2, DESCR_TEXT, 60148, 1, 0, nullptr},
    {97, 1, DESCR_TEXT, 60150, 0, 0, nullptr},
    {103, 2, DESCR_TEXT, 60230, 0, 0, nullptr},
    {105, 1, DESCR_TEXT, 60240, 0, 0, nullptr},
    {141, 2, DESCR_TEXT, 60107, 0, 0, nullptr},
    {150, 1, DESCR_TEXT, 60633, 0, 0, nullptr},
    {151, 1, DESCR_TEXT, 60635, 0, 0, nullptr},
    {159, 3, DESCR_TEXT, 60645, 1, 0, nullptr},
    {162, 1, DESCR_TEXT, 60660, 0, 0, nullptr},
    {163, 1, DESCR_TEXT, 61488, 0, 0, nullptr},
    {165, 1, DESCR_TEXT, 61498, 0, 0, nullptr},
    {166, 1, DESCR_TEXT, 61497, 0, 0, nullptr},
    {178, 2, DESCR_TEXT, 60081, 1, 0, nullptr},
    // Outputs 5 and 6 reuse the texts of output 3 with the digit changed.
    {186, 1, DESCR_DIGIT, 60083, 0, '5', nullptr},
    {187, 1, DESCR_DIGIT, 60084, 0, '5', nullptr},
    {188, 1, DESCR_DIGIT, 60083, 0, '6', nullptr},
    {189, 1, DESCR_DIGIT, 60084, 0, '6', nullptr},
    {190, 2, DESCR_TEXT, 60107, 0, 0, nullptr},
    {192, 1, DESCR_TEXT, 60080, 0, 0, nullptr},
    {203, 2, DESCR_TEXT, 330, 1, 0, nullptr},
    {206, 1, DESCR_TEXT, 60064, 0, 0, nullptr},
    {207, 1, DESCR_TEXT, 60067, 0, 0, nullptr},
    {208, 1, DESCR_TEXT, 60084, 0, 0, nullptr},
    {209, 1, DESCR_TEXT, 60086, 0, 0, nullptr},
    {210, 1, DESCR_DIGIT, 60084, 0, '5', nullptr},
    {211, 1, DESCR_DIGIT, 60084, 0, '6', nullptr},
    {212, 1, DESCR_TEXT, 408, 0, 0, nullptr},
    {231, 4, DESCR_TEXT, 61533, 1, 0, nullptr},
    {258, 2, DESCR_TEXT, 408, 0, 0, nullptr},
    {273, 1, DESCR_TEXT, 454, 0, 0, nullptr},
    {275, 10, DESCR_NUMBERED, 456, 0, 0, nullptr},
    {285, 1, DESCR_TEXT, 456, 0, 0, nullptr},
    {286, 5, DESCR_TEXT, 60646, 0, 0, nullptr},
    {291, 1, DESCR_LITERAL, 0, 0, 0, "WCAP"},
};

// k is the zero-based position in the run, not the command number. The result is a text of its
// own, so a stored description stays as it was loaded until the next fill.
CString DescriptionOf(const DescrRun& run, int k)
{
    switch (run.kind) {
    case DESCR_EMPTY:
        return CString();
    case DESCR_TEXT:
        // For number 40, in the run that starts at 38, k is 2 and the id is 60074 + 2 = 60076.
        return LoadLangString(run.nId + static_cast<UINT>(k * run.nIdStep));
    case DESCR_DIGIT: {
        // A text without a '3' stays as it is.
        CString text = LoadLangString(run.nId);
        // Only the first '3' is changed, so a language text with another '3' ahead of the output's
        // digit would get the wrong character replaced.
        int pos = text.Find('3');
        if (pos >= 0)
            text.SetAt(pos, run.chDigit);
        return text;
    }
    case DESCR_NUMBERED:
        // k + 1 makes the numbering start at 1: 275 ends in " 1" and 284 in " 10".
        return LoadLangString(run.nId) + FormatC(" %d", k + 1);
    case DESCR_LITERAL:
        return CString(run.pszLiteral);
    }
    // Reached only by a kind without a case above; such a run would get empty descriptions.
    return CString();
}

} // namespace

// Two independent passes, texts first and then descriptions. Both overwrite what the listed
// numbers hold, so parameters have to be appended again after every call.
void CMainFrameState::FillCommandTable()
{
    for (const TextRun& run : kTextRuns) {
        int number = run.nFirst;
        const char* p = run.pszTexts;
        // Each pass takes one text: p marks its start and end the blank or terminator behind it.
        while (*p) {
            const char* end = p;
            while (*end && *end != ' ')
                ++end;
            // A number outside the table is skipped but still counted, so the texts after it keep
            // their places.
            if (number >= 0 && number < COMMAND_COUNT)
                m_astrCommandText[number] = CString(p, static_cast<int>(end - p));
            ++number;
            // Steps over exactly one blank. Two blanks in a row would yield an empty text that
            // uses up a number. At the terminator p stays on it, which ends the loop without
            // reading past the literal.
            p = *end ? end + 1 : end;
        }
    }
    for (const DescrRun& run : kDescrRuns) {
        for (int k = 0; k < run.nCount; ++k) {
            int number = run.nFirst + k;
            // The same bound as for the texts, so a run that reaches beyond the table loses only
            // its excess numbers.
            if (number >= 0 && number < COMMAND_COUNT)
                m_astrCommandDescr[number] = DescriptionOf(run, k);
        }
    }
}
