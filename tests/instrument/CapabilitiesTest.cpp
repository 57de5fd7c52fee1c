/*
 * Runs the yes/no methods of CInstrument against tables of instrument states and compares the
 * answers with lists of method names. Fixtures() describes the states, Make() turns one into a
 * fresh record, and kTests supplies the methods to call on it. Some of these methods also rename
 * the model as a side effect, so every call in the table-driven tests gets its own record, and a
 * second table checks which calls rename. Separate tests cover release limits, letters past the
 * end of the release text and the building of the mode name list.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "state/Instrument.h"
#include "platform/LangStrings.h"

namespace {

using TestMethod = BOOL (CInstrument::*)();

// Pairs a method with its spelling, so that the text lists of the fixtures can refer to it and a
// failure message can name it.
struct NamedTest {
    const char* name;
    TestMethod method;
};

// Makes the text and the method pointer from one identifier, so the two cannot drift apart. A
// renamed method stops the build here, but its name inside the expectTrue texts has to be changed
// by hand.
#define T(name) {#name, &CInstrument::name}
const NamedTest kTests[] = {
    T(IsKdx500Fam), T(IsHvl2400), T(IsHvl7100), T(IsKdx58X), T(IsKdx50), T(IsKdx40), T(IsHvl400), T(IsHvl500),
    T(IsKdx9200), T(IsKdx9300), T(IsKdx7110), T(IsKdx7140), T(IsKdx7300OrKdx7140S), T(IsKdx8400), T(IsKdx520Fam),
    T(IsKdx526Fam), T(IsKdx9200Fam), T(IsSmallFam), T(IsKdx507), T(IsKdx505), T(IsRzv6030), T(IsRzv430),
    T(IsSerialIXOrIAOrKdx472), T(IsSerialIZ), T(IsNotSerialGY), T(IsNeverMatchingModel), T(AlwaysTrue),
    T(AlwaysFalse), T(NeverTrue),
    T(IsKdx500Rel300), T(IsKdx530Rel300), T(IsKdx9201OrKdx9200Rel500), T(IsKdx9200Rel301), T(IsKdx7100Or7101Rel434),
    T(IsHvl2400BeforeRel111), T(IsKdx9200FamWithV), T(IsKdx9200FamRelLetterEF), T(IsKdx9200FamRelLetterGH),
    T(IsKdx7110RelLetterEF), T(HasReleaseLetterDOnKdx7300Kdx7140SOrKdx9300), T(IsKdx7300OrKdx7140SRel213NotWiring067),
    T(IsKdx7300Kdx7140SOrKdx9300Rel205), T(IsKdx50OrHvl500Rel114WithB),
    T(IsHvl7100Rel302Kdx7100Rel434OrKdx9201Rel530), T(IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300),
    T(IsKdx9200FamRel519OrKdx7110Fam), T(IsKdx9200FamNoVRel530OrKdx7110Fam), T(IsKdx52xFamVariantS),
    T(IsKdx52xFamWithoutH), T(IsKdx52xFamAtMinRelease), T(HasReleaseSuffixMFWH), T(HasReleaseLetterX),
    T(HasKtUnitOption), T(HasKFactor), T(IsPrinterOptionFitted), T(HasWinOption), T(HasVdropOption),
    T(HasMmavgOption), T(HasWcapOption), T(HasWcapVoltageOrCurrentOption), T(HasMemoryLetterD),
    T(HasMemoryLettersRDNoF), T(HasMemoryLettersRDNoFCopy), T(HasMemoryLetterFOrRD), T(IsNmOneOrKdx7300OrKdx7140S),
    T(IsWiringMode0Or6Or7), T(IsMonodirectional), T(IsKdx500FamWithAnswerFlag), T(HasValue98OnLetterFam),
    T(IsConnectedKdx7300Kdx7140SOrKdx9300), T(HasRamOption), T(HasOutputsYes), T(HasOutputsOnKdx7101H),
    T(HasRamOnKdx9200Or7110Fam), T(HasRamNotKdx500FamRzv7100Hvl7100), T(HasRamNotSerialIZHvq7100OrHvl2400),
    T(HasMemory), T(HasRamOptionMemoryOnly), T(IsHvl7100Kdx7110OrKdx9200Fam),
    T(IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam),
    T(IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam), T(IsNotSmallKdx8400Kdx52xOrLetterFam),
    T(IsSmallOrLetterFamOrKdx52xNotVariantS), T(IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel),
    T(IsIoModelSetRel434), T(IsIoModelSetRel441),
    T(IsNotKdx500SmallHvlKdx520OrLetterFam), T(HasSyncMode), T(HasNewCurrentFullScale), T(HasMinMax),
    T(HasTimeBands), T(HasHarmonicAnalysis),
};
#undef T

// One instrument state. Unnamed fields keep the record's usual values.
struct Fixture {
    const char* name;
    const char* model;
    const char* serial;
    const char* release;
    // The members from here on have defaults, so a fixture sets only what its case is about.
    // Changing a default changes the input of every fixture that does not override it.
    BOOL connected = 1;
    const char* options = "";
    const char* cpu2 = "None";
    // The letters are looked up one by one: RD satisfies the tests for R and D without F, RDF
    // fails them, and D alone fails HasMemoryLetterFOrRD because R is missing.
    const char* memoryTypes = "RN";
    const char* ramSize = "";
    const char* outputs = "";
    int wiringMode = 0;
    int counterDirection = 1;
    const char* nmField = "0";
    int kFactor = -1;
    BOOL answerFlag = 0;
    BOOL outputPT = 0;
    // Ends up in m_astrValue[98]. In the rows below, the text " ------ " goes with
    // HasValue98OnLetterFam being false, whereas this default and "12345" go with it being true,
    // for example on KDX 472.
    const char* hours98 = "---.-";
    // Tests expected to hold, separated by blanks; every other test is false.
    const char* expectTrue = "";
};

// Copies each field into a new record owned by the caller. Nothing is shared between two results,
// which matters because a test method may change the model name of the record it runs on.
std::unique_ptr<CInstrument> Make(const Fixture& f)
{
    auto inst = std::make_unique<CInstrument>();
    inst->m_strModel = f.model;
    inst->m_strSerialNumber = f.serial;
    inst->m_strRelease = f.release;
    inst->m_bConnected = f.connected;
    inst->m_strOptions = f.options;
    inst->m_strCpu2Options = f.cpu2;
    inst->m_strMemoryTypes = f.memoryTypes;
    inst->m_strRamSize = f.ramSize;
    inst->m_strOutputs = f.outputs;
    inst->m_nWiringMode = f.wiringMode;
    inst->m_nCounterDirection = f.counterDirection;
    inst->m_strNmField = f.nmField;
    inst->m_nKFactor = f.kFactor;
    inst->m_bAnswerFlag = f.answerFlag;
    inst->m_bOutputPT = f.outputPT;
    inst->m_astrValue[98] = f.hours98;
    return inst;
}

// Splits at any whitespace and drops repeats. Adjacent string literals are joined without a
// separator, so each part of a list that continues on the next line must end with a blank;
// otherwise two names fuse into one unknown name.
std::set<std::string> Words(const char* text)
{
    std::set<std::string> words;
    std::istringstream in(text);
    std::string w;
    while (in >> w)
        words.insert(w);
    return words;
}

// Present in almost every fixture.
#define COMMON "IsNotSerialGY AlwaysTrue "

// Sets the four fields that have no default and leaves the rest at theirs. Only the pointers are
// stored, so the arguments must outlive the fixture, as string literals do.
Fixture F(const char* name, const char* model, const char* serial, const char* release)
{
    Fixture f;
    f.name = name;
    f.model = model;
    f.serial = serial;
    f.release = release;
    return f;
}

std::vector<Fixture> Fixtures()
{
    std::vector<Fixture> v;
    // One variable is reused for all rows. Assigning the result of F() overwrites every field, so
    // options or memory settings of one row do not leak into the next.
    Fixture f;

    // Just below the 5.00 limit: the model test and the 3.01 test hold, but IsKdx9200Fam does not.
    // With RAM size None the row also expects no memory, unlike the 5.00 row further down.
    f = F("Kdx9200Release499", "KDX 9200", "W1AA12345", "4.99");
    f.ramSize = "None";
    f.expectTrue = COMMON "IsKdx9200 IsKdx9200Rel301 IsWiringMode0Or6Or7 "
        "IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam IsNotSmallKdx8400Kdx52xOrLetterFam "
        "IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel IsIoModelSetRel434 "
        "IsNotKdx500SmallHvlKdx520OrLetterFam HasSyncMode HasNewCurrentFullScale HasMinMax";
    v.push_back(f);

    // Fills many fields at once. Memory types RDF satisfy HasMemoryLetterD and
    // HasMemoryLetterFOrRD, but the F rules out HasMemoryLettersRDNoF. Wiring mode 6 counts like
    // 0, and IsKdx9200 stays false because the model is KDX 9201.
    f = F("Kdx9201Release530", "KDX 9201", "W1AA12345", "5.30xARBTFAC");
    f.ramSize = "512 k";
    f.options = "PRN";
    f.cpu2 = "VDROP";
    f.memoryTypes = "RDF";
    f.wiringMode = 6;
    f.outputs = "YES";
    f.expectTrue = COMMON "IsKdx9200Fam IsKdx9201OrKdx9200Rel500 IsHvl7100Rel302Kdx7100Rel434OrKdx9201Rel530 "
        "IsKdx9200FamRel519OrKdx7110Fam IsKdx9200FamNoVRel530OrKdx7110Fam HasReleaseLetterX "
        "IsPrinterOptionFitted HasVdropOption HasMemoryLetterD HasMemoryLetterFOrRD IsWiringMode0Or6Or7 "
        "HasRamOption HasOutputsYes HasRamOnKdx9200Or7110Fam HasRamNotKdx500FamRzv7100Hvl7100 "
        "HasRamNotSerialIZHvq7100OrHvl2400 HasMemory IsHvl7100Kdx7110OrKdx9200Fam "
        "IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam IsNotSmallKdx8400Kdx52xOrLetterFam "
        "IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel IsIoModelSetRel434 IsIoModelSetRel441 "
        "IsNotKdx500SmallHvlKdx520OrLetterFam HasSyncMode HasMinMax HasTimeBands HasHarmonicAnalysis";
    v.push_back(f);

    // The V is character 8 of the release, counted from 0, and makes IsKdx9200FamWithV true, which
    // leaves IsKdx9200FamNoVRel530OrKdx7110Fam false. HasMemory holds although the RAM size is
    // empty, while HasRamOption does not.
    f = F("Kdx9300WithV", "KDX 9300", "W2AH12345", "2.05xxxxVFDxxxGM");
    f.memoryTypes = "RD";
    f.nmField = "1";
    f.expectTrue = COMMON "IsKdx9300 IsKdx9200Fam IsKdx9200FamWithV IsKdx9200FamRelLetterGH "
        "HasReleaseLetterDOnKdx7300Kdx7140SOrKdx9300 IsKdx7300Kdx7140SOrKdx9300Rel205 "
        "IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300 IsKdx9200FamRel519OrKdx7110Fam HasReleaseSuffixMFWH "
        "HasReleaseLetterX HasMemoryLetterD HasMemoryLettersRDNoF HasMemoryLettersRDNoFCopy HasMemoryLetterFOrRD "
        "IsNmOneOrKdx7300OrKdx7140S IsWiringMode0Or6Or7 IsConnectedKdx7300Kdx7140SOrKdx9300 HasMemory "
        "IsHvl7100Kdx7110OrKdx9200Fam IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsNotSmallKdx8400Kdx52xOrLetterFam IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel IsIoModelSetRel434 "
        "IsIoModelSetRel441 IsNotKdx500SmallHvlKdx520OrLetterFam HasSyncMode HasMinMax HasTimeBands "
        "HasHarmonicAnalysis";
    v.push_back(f);

    // Wiring mode 1 makes IsWiringMode0Or6Or7 false, and together with release 2.13 it makes
    // IsKdx7300OrKdx7140SRel213NotWiring067 true. Outputs None must not count as outputs present.
    f = F("Kdx7300Release213Wiring1", "KDX 7300", "Z1AH12345", "2.13");
    f.wiringMode = 1;
    f.ramSize = "1 M";
    f.memoryTypes = "RD";
    f.outputs = "None";
    f.expectTrue = COMMON "IsKdx7300OrKdx7140S IsKdx7300OrKdx7140SRel213NotWiring067 IsKdx7300Kdx7140SOrKdx9300Rel205 "
        "IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300 IsKdx9200FamRel519OrKdx7110Fam "
        "IsKdx9200FamNoVRel530OrKdx7110Fam HasReleaseLetterX HasKFactor HasMemoryLetterD HasMemoryLettersRDNoF "
        "HasMemoryLettersRDNoFCopy HasMemoryLetterFOrRD IsNmOneOrKdx7300OrKdx7140S "
        "IsConnectedKdx7300Kdx7140SOrKdx9300 HasRamOption HasRamOnKdx9200Or7110Fam HasRamNotKdx500FamRzv7100Hvl7100 "
        "HasRamNotSerialIZHvq7100OrHvl2400 HasMemory IsHvl7100Kdx7110OrKdx9200Fam "
        "IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam IsNotSmallKdx8400Kdx52xOrLetterFam "
        "IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel IsIoModelSetRel434 IsIoModelSetRel441 "
        "IsNotKdx500SmallHvlKdx520OrLetterFam HasSyncMode HasMinMax";
    v.push_back(f);

    // The S after 2.00 selects variant S, so IsSmallOrLetterFamOrKdx52xNotVariantS drops out.
    // Release 2.00 is also below the 2.02 that a KDX 520 needs for IsKdx52xFamAtMinRelease.
    // HasMemory holds even with RAM size None.
    f = F("Kdx520Release200VariantS", "KDX 520", "P1AI12345", "2.00SA");
    f.ramSize = "None";
    f.expectTrue = COMMON "IsKdx520Fam IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300 IsKdx52xFamVariantS "
        "IsKdx52xFamWithoutH IsWiringMode0Or6Or7 HasMemory IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel IsIoModelSetRel434 IsIoModelSetRel441 "
        "HasNewCurrentFullScale";
    v.push_back(f);

    // Belongs to the same family as KDX 520 but already meets its minimum at 2.01. With no letters
    // after the release number, neither IsKdx52xFamVariantS nor IsKdx52xFamWithoutH is expected.
    f = F("Kdx7160Release201", "KDX 7160", "N1AI12345", "2.01");
    f.expectTrue = COMMON "IsKdx520Fam IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300 IsKdx52xFamAtMinRelease "
        "IsWiringMode0Or6Or7 HasMemory IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsSmallOrLetterFamOrKdx52xNotVariantS IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel IsIoModelSetRel434 "
        "IsIoModelSetRel441 HasNewCurrentFullScale HasMinMax";
    v.push_back(f);

    f = F("Kdx504CodeIYBecomesKdx507", "KDX 504", "I1AY12345", "2.00");
    f.options = "HAR";
    f.hours98 = "12345";
    f.expectTrue = COMMON "IsKdx507 IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300 HasValue98OnLetterFam "
        "IsWiringMode0Or6Or7 IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsSmallOrLetterFamOrKdx52xNotVariantS IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel "
        "IsNotKdx500SmallHvlKdx520OrLetterFam HasNewCurrentFullScale HasMinMax HasHarmonicAnalysis";
    v.push_back(f);

    f = F("Kdx504CodeIWWithPT", "KDX 504", "I1AW12345", "2.00S");
    f.outputPT = 1;
    f.hours98 = " ------ ";
    f.expectTrue = COMMON "IsKdx505 IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300 IsWiringMode0Or6Or7 "
        "IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam IsSmallOrLetterFamOrKdx52xNotVariantS "
        "IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel IsIoModelSetRel434 IsIoModelSetRel441 "
        "HasNewCurrentFullScale HasMinMax";
    v.push_back(f);

    // Has the same expected list as the KDX 472 row without the S further down, so the suffix that
    // matters for KDX 520 must change nothing here.
    f = F("Kdx472VariantS", "KDX 472", "G1AZ12345", "2.00S");
    f.expectTrue = COMMON "IsSerialIXOrIAOrKdx472 IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300 "
        "HasValue98OnLetterFam IsWiringMode0Or6Or7 IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsSmallOrLetterFamOrKdx52xNotVariantS IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel HasMinMax";
    v.push_back(f);

    // N and F stand at characters 5 and 6 of the release. Unlike the KDX 472 rows, this one
    // expects HasNewCurrentFullScale and both IsIoModelSet tests, but not HasMinMax.
    f = F("Rzv430LettersNF", "RZV 430", "F1A112345", "2.00xNFx");
    f.expectTrue = COMMON "IsRzv430 IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300 HasValue98OnLetterFam "
        "IsWiringMode0Or6Or7 IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsSmallOrLetterFamOrKdx52xNotVariantS IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel IsIoModelSetRel434 "
        "IsIoModelSetRel441 HasNewCurrentFullScale";
    v.push_back(f);

    // Release 2.10 is above the 1.10 that this model needs for IsKdx52xFamAtMinRelease. The H is
    // character 5, and although it is the last one, HasReleaseSuffixMFWH is not expected.
    f = F("Kdx526Release210H", "KDX 526", "R1AI12345", "2.10xH");
    f.expectTrue = COMMON "IsKdx526Fam IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300 IsKdx52xFamAtMinRelease "
        "HasKFactor IsWiringMode0Or6Or7 HasMemory IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsSmallOrLetterFamOrKdx52xNotVariantS IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel IsIoModelSetRel434 "
        "IsIoModelSetRel441 IsNotKdx500SmallHvlKdx520OrLetterFam HasSyncMode HasNewCurrentFullScale HasMinMax "
        "HasTimeBands HasHarmonicAnalysis";
    v.push_back(f);

    // K, H and X are characters 13, 14 and 15 of the release. Memory types RF satisfy
    // HasMemoryLetterFOrRD through the F alone, since there is no D.
    f = F("Kdx7101ReleaseLettersKHX", "KDX 7101", "L1AA12345", "4.34xxxxxxxxxKHX");
    f.ramSize = "256 k";
    f.memoryTypes = "RF";
    f.outputs = "YES";
    f.expectTrue = COMMON "IsKdx7100Or7101Rel434 IsHvl7100Rel302Kdx7100Rel434OrKdx9201Rel530 HasReleaseLetterX "
        "HasKtUnitOption HasMemoryLetterFOrRD IsWiringMode0Or6Or7 HasRamOption HasOutputsYes HasOutputsOnKdx7101H "
        "HasRamNotKdx500FamRzv7100Hvl7100 HasRamNotSerialIZHvq7100OrHvl2400 HasMemory HasRamOptionMemoryOnly "
        "IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam IsNotSmallKdx8400Kdx52xOrLetterFam "
        "IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel IsIoModelSetRel434 IsNotKdx500SmallHvlKdx520OrLetterFam "
        "HasSyncMode HasMinMax HasHarmonicAnalysis";
    v.push_back(f);

    // The option text mmavg is in lower case and must still be found. MMTB gives HasTimeBands but
    // not HasMinMax on this model, and counter direction 0 is what makes IsMonodirectional true.
    f = F("Kdx50Release114BOptionsMMTB", "KDX 50", "Q1TA12345", "1.14B");
    f.cpu2 = "mmavg";
    f.memoryTypes = "D";
    f.counterDirection = 0;
    f.options = "MMTB";
    f.expectTrue = COMMON "IsKdx50 IsSmallFam IsKdx50OrHvl500Rel114WithB HasMmavgOption HasMemoryLetterD "
        "IsWiringMode0Or6Or7 IsMonodirectional IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsSmallOrLetterFamOrKdx52xNotVariantS IsIoModelSetRel434 HasNewCurrentFullScale HasTimeBands";
    v.push_back(f);

    // With every text empty, the tests that merely exclude models hold, and so does HasSyncMode.
    // Wiring mode is 0 by default, so that test holds as well; a caller cannot take such a true as
    // proof that an instrument is known.
    f = F("NothingSelected", "", "", "");
    f.connected = 0;
    f.memoryTypes = "";
    f.cpu2 = "";
    f.expectTrue = COMMON "IsWiringMode0Or6Or7 IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsNotSmallKdx8400Kdx52xOrLetterFam IsNotKdx500SmallHvlKdx520OrLetterFam HasSyncMode";
    v.push_back(f);

    // Without a model name, HasMinMax has to come from the option MM. The RAM size gives
    // HasRamOption, but HasRamNotKdx500FamRzv7100Hvl7100 is expected to be false for this serial
    // number.
    f = F("NoModelNameWithMinMaxOption", "", "H1AA12345", "");
    f.options = "MM";
    f.ramSize = "128 k";
    f.expectTrue = COMMON "IsWiringMode0Or6Or7 HasRamOption HasRamNotSerialIZHvq7100OrHvl2400 HasMemory "
        "HasRamOptionMemoryOnly IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsNotSmallKdx8400Kdx52xOrLetterFam IsNotKdx500SmallHvlKdx520OrLetterFam HasSyncMode HasMinMax";
    v.push_back(f);

    f = F("Rzv7102Variant7", "RZV 7102", "B1A712345", "1.00");
    f.ramSize = "32 k";
    f.expectTrue = COMMON "IsWiringMode0Or6Or7 HasRamOption HasRamNotKdx500FamRzv7100Hvl7100 "
        "HasRamNotSerialIZHvq7100OrHvl2400 HasMemory HasRamOptionMemoryOnly "
        "IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam IsNotSmallKdx8400Kdx52xOrLetterFam "
        "IsNotKdx500SmallHvlKdx520OrLetterFam HasSyncMode HasMinMax HasHarmonicAnalysis";
    v.push_back(f);

    // Differs from the row above only in wiring mode 8, which takes away exactly two results:
    // IsWiringMode0Or6Or7 and HasHarmonicAnalysis.
    f = F("Rzv7102Wiring8", "RZV 7102", "B1A712345", "1.00");
    f.ramSize = "32 k";
    f.wiringMode = 8;
    f.expectTrue = COMMON "HasRamOption HasRamNotKdx500FamRzv7100Hvl7100 HasRamNotSerialIZHvq7100OrHvl2400 HasMemory "
        "HasRamOptionMemoryOnly IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsNotSmallKdx8400Kdx52xOrLetterFam IsNotKdx500SmallHvlKdx520OrLetterFam HasSyncMode HasMinMax";
    v.push_back(f);

    // HasMemory and IsPrinterOptionFitted hold with no RAM size and no options set, so for this
    // model they do not depend on those fields.
    f = F("Kdx8400", "KDX 8400", "T1AA12345", "1.00");
    f.expectTrue = COMMON "IsKdx8400 IsPrinterOptionFitted IsWiringMode0Or6Or7 HasMemory "
        "IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel "
        "IsNotKdx500SmallHvlKdx520OrLetterFam";
    v.push_back(f);

    // Release 1.10 is the last one below the limit of 1.11. RAM is present, but
    // HasRamNotSerialIZHvq7100OrHvl2400 excludes this model and must be false.
    f = F("Hvl2400Release110", "HVL 2400", "K1AA12345", "1.10");
    f.ramSize = "1 M";
    f.expectTrue = COMMON "IsHvl2400 IsHvl2400BeforeRel111 IsWiringMode0Or6Or7 HasRamOption "
        "HasRamNotKdx500FamRzv7100Hvl7100 HasMemory HasRamOptionMemoryOnly "
        "IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam IsNotSmallKdx8400Kdx52xOrLetterFam "
        "IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel HasSyncMode";
    v.push_back(f);

    // Release 3.00 lies exactly on its limit, which is inclusive. WCAPA satisfies both the general
    // WCAP test and the one for voltage or current.
    f = F("Kdx500Release300AnswerFlag", "KDX 500", "P1TA12345", "3.00");
    f.answerFlag = 1;
    f.cpu2 = "WCAPA";
    f.expectTrue = COMMON "IsKdx500Fam IsKdx500Rel300 IsKdx500FamWithAnswerFlag HasWcapOption "
        "HasWcapVoltageOrCurrentOption IsWiringMode0Or6Or7 IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsNotSmallKdx8400Kdx52xOrLetterFam IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel IsIoModelSetRel434 "
        "HasNewCurrentFullScale HasMinMax";
    v.push_back(f);

    // HasMemory is expected with an empty RAM size, and release 3.10 is past the 3.02 that the
    // combined release test asks of this model.
    f = F("Hvl7100Release310", "HVL 7100", "D1TA12345", "3.10");
    f.expectTrue = COMMON "IsHvl7100 IsHvl7100Rel302Kdx7100Rel434OrKdx9201Rel530 IsWiringMode0Or6Or7 HasMemory "
        "IsHvl7100Kdx7110OrKdx9200Fam IsNotSmallKdx8400Kdx52xOrLetterFam "
        "IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel IsIoModelSetRel434 HasNewCurrentFullScale";
    v.push_back(f);

    // Shares model KDX 504 with the IY, IW, IX and IA rows, but the Z keeps
    // IsSmallOrLetterFamOrKdx52xNotVariantS false, and the model is not renamed.
    f = F("SerialIZ", "KDX 504", "I1AZ12345", "1.00");
    f.hours98 = " ------ ";
    f.expectTrue = COMMON "IsSerialIZ IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300 IsWiringMode0Or6Or7 "
        "IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel "
        "IsIoModelSetRel434 IsIoModelSetRel441 HasMinMax";
    v.push_back(f);

    f = F("Rzv6030CodeGYWithPT", "RZV 6030", "G1AY12345", "1.00");
    f.outputPT = 1;
    // Leaves out COMMON because the serial characters G and Y make IsNotSerialGY false, so
    // AlwaysTrue has to be listed by itself.
    f.expectTrue = "AlwaysTrue IsRzv6030 IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300 HasValue98OnLetterFam "
        "IsWiringMode0Or6Or7 IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsSmallOrLetterFamOrKdx52xNotVariantS IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel IsIoModelSetRel434 "
        "IsIoModelSetRel441 HasMinMax";
    v.push_back(f);

    // The E is character 14 of the release, the position that IsKdx7110RelLetterEF needs to match.
    f = F("Kdx7110ReleaseLetterE", "KDX 7110", "Z1AA12345", "2.00xxxxxxxxxxE");
    f.expectTrue = COMMON "IsKdx7110 IsKdx7110RelLetterEF IsKdx9200FamRel519OrKdx7110Fam "
        "IsKdx9200FamNoVRel530OrKdx7110Fam HasReleaseLetterX IsWiringMode0Or6Or7 HasMemory "
        "IsHvl7100Kdx7110OrKdx9200Fam IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsNotSmallKdx8400Kdx52xOrLetterFam IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel IsIoModelSetRel434 "
        "IsIoModelSetRel441 IsNotKdx500SmallHvlKdx520OrLetterFam HasSyncMode HasMinMax HasHarmonicAnalysis";
    v.push_back(f);

    // HasKtUnitOption holds here with a bare release 2.60, while the KDX 7101 row above carries a
    // K in its release. IsIoModelSetRel434 stays false at this low release.
    f = F("Kdx7100Release260", "KDX 7100", "M1AA12345", "2.60");
    f.expectTrue = COMMON "HasKtUnitOption IsWiringMode0Or6Or7 IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsNotSmallKdx8400Kdx52xOrLetterFam IsNotKdx500SmallHvlKdx520OrLetterFam HasSyncMode HasMinMax";
    v.push_back(f);

    // Counterpart of the 4.99 row: at 5.00 the same model enters the family, so IsKdx9200 and
    // IsKdx9200Fam are both true. Here the V is character 4, whereas the KDX 9300 row has it at
    // character 8.
    f = F("Kdx9200Release500WithVAndX", "KDX 9200", "W1AA12345", "5.00VxxxxxxxxX");
    f.expectTrue = COMMON "IsKdx9200 IsKdx9200Fam IsKdx9201OrKdx9200Rel500 IsKdx9200Rel301 IsKdx9200FamWithV "
        "HasReleaseLetterX IsWiringMode0Or6Or7 HasMemory IsHvl7100Kdx7110OrKdx9200Fam "
        "IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam IsNotSmallKdx8400Kdx52xOrLetterFam "
        "IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel IsIoModelSetRel434 IsIoModelSetRel441 "
        "IsNotKdx500SmallHvlKdx520OrLetterFam HasSyncMode HasNewCurrentFullScale HasMinMax HasHarmonicAnalysis";
    v.push_back(f);

    f = F("Kdx472Release200", "KDX 472", "G1AZ12345", "2.00");
    f.expectTrue = COMMON "IsSerialIXOrIAOrKdx472 IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300 "
        "HasValue98OnLetterFam IsWiringMode0Or6Or7 IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsSmallOrLetterFamOrKdx52xNotVariantS IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel HasMinMax";
    v.push_back(f);

    f = F("SerialIXRelease200", "KDX 504", "I1AX12345", "2.00");
    f.expectTrue = COMMON "IsSerialIXOrIAOrKdx472 IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300 "
        "HasValue98OnLetterFam IsWiringMode0Or6Or7 IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsSmallOrLetterFamOrKdx52xNotVariantS IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel "
        "HasNewCurrentFullScale HasMinMax";
    v.push_back(f);

    // Expects the same as the IX row above except for HasNewCurrentFullScale, which is false for
    // this row with its serial letter A and release 1.90.
    f = F("SerialIARelease190", "KDX 504", "I1AA12345", "1.90");
    f.expectTrue = COMMON "IsSerialIXOrIAOrKdx472 IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300 "
        "HasValue98OnLetterFam IsWiringMode0Or6Or7 IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsSmallOrLetterFamOrKdx52xNotVariantS IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel HasMinMax";
    v.push_back(f);

    f = F("Kdx7140Release200", "KDX 7140", "Z1AI12345", "2.00");
    f.expectTrue = COMMON "IsKdx7140 IsKdx526Fam IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300 "
        "IsKdx52xFamAtMinRelease HasKFactor IsWiringMode0Or6Or7 HasMemory "
        "IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam IsSmallOrLetterFamOrKdx52xNotVariantS "
        "IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel IsIoModelSetRel434 IsIoModelSetRel441 "
        "IsNotKdx500SmallHvlKdx520OrLetterFam HasSyncMode HasNewCurrentFullScale HasMinMax HasTimeBands";
    v.push_back(f);

    // The Nm field is 0, so IsNmOneOrKdx7300OrKdx7140S must hold through the model. The closing W
    // satisfies HasReleaseSuffixMFWH.
    f = F("Kdx7140SCodeZJ", "KDX 7140S", "Z1AJ12345", "2.00xxxxxxxxxxW");
    f.expectTrue = COMMON "IsKdx7300OrKdx7140S IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300 "
        "IsKdx9200FamRel519OrKdx7110Fam IsKdx9200FamNoVRel530OrKdx7110Fam HasReleaseSuffixMFWH HasReleaseLetterX "
        "IsNmOneOrKdx7300OrKdx7140S IsWiringMode0Or6Or7 IsConnectedKdx7300Kdx7140SOrKdx9300 HasMemory "
        "IsHvl7100Kdx7110OrKdx9200Fam IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsNotSmallKdx8400Kdx52xOrLetterFam IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel IsIoModelSetRel434 "
        "IsIoModelSetRel441 IsNotKdx500SmallHvlKdx520OrLetterFam HasSyncMode HasMinMax HasHarmonicAnalysis";
    v.push_back(f);

    // A member of the small family without RAM or memory; the option TB is enough for
    // HasTimeBands.
    f = F("Hvl400WithTimeBandOption", "HVL 400", "U1AA12345", "1.00");
    f.options = "TB";
    f.expectTrue = COMMON "IsHvl400 IsSmallFam IsWiringMode0Or6Or7 "
        "IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam IsSmallOrLetterFamOrKdx52xNotVariantS "
        "HasNewCurrentFullScale HasTimeBands";
    v.push_back(f);

    f = F("Kdx530Release300", "KDX 530", "N1TA12345", "3.00");
    f.expectTrue = COMMON "IsKdx500Fam IsKdx530Rel300 IsWiringMode0Or6Or7 "
        "IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam IsNotSmallKdx8400Kdx52xOrLetterFam "
        "IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel IsIoModelSetRel434 HasNewCurrentFullScale HasMinMax";
    v.push_back(f);

    // Belongs to the KDX 500 family, yet release 3.00 must not satisfy the two 3.00 tests, which
    // are tied to the models KDX 500 and KDX 530.
    f = F("Rzv514Release300", "RZV 514", "E1TA12345", "3.00");
    f.expectTrue = COMMON "IsKdx500Fam IsWiringMode0Or6Or7 IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsNotSmallKdx8400Kdx52xOrLetterFam";
    v.push_back(f);

    return v;
}

class CapabilityTruthTable : public testing::TestWithParam<Fixture> {};

TEST_P(CapabilityTruthTable, EveryTestGivesItsValue)
{
    const Fixture& f = GetParam();
    std::set<std::string> expected = Words(f.expectTrue);
    // Calls every method of the table, so a true answer that the fixture does not list fails just
    // like a listed one that comes out false.
    for (const NamedTest& t : kTests) {
        auto inst = Make(f);
        BOOL value = (inst.get()->*t.method)();
        // BOOL can hold any integer, so this pins the result to 0 or 1; a masked bit such as 4
        // would pass a plain truth check.
        EXPECT_TRUE(value == 0 || value == 1) << t.name;
        EXPECT_EQ(value != 0, expected.count(t.name) == 1) << t.name;
        // Crosses off the names that have a method, so that only misspelled or unknown ones remain
        // after the loop.
        expected.erase(t.name);
    }
    // The message is evaluated only on failure, when the set has at least one entry, so begin()
    // can be dereferenced.
    EXPECT_TRUE(expected.empty()) << "unknown test name " << *expected.begin();
}

// The lambda turns the fixture name into part of the test name. GoogleTest needs these to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Models, CapabilityTruthTable, testing::ValuesIn(Fixtures()),
    [](const testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

// Which tests reach IsKdx507/IsKdx505 (and so rename the model) depends on
// the order of evaluation; each row lists the tests that rename.
struct RenameCase {
    const char* name;
    const char* model;
    const char* serial;
    const char* renamedTo;
    // Blank-separated method names, read by Words() like expectTrue. They state which calls change
    // the model, not which calls return true.
    const char* renaming;
};

// Pins side effects that depend on short-circuit evaluation. Reordering the operands of an "or"
// inside a capability method can leave its result unchanged and still break a row. With KDX 472 as
// the stored name, for instance, HasNewCurrentFullScale no longer gets as far as the rename,
// though it does with KDX 504.
const RenameCase kRenameCases[] = {
    {"CodeIY", "KDX 504", "I1AY12345", "KDX 507",
        "IsKdx507 IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300 HasValue98OnLetterFam "
        "IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam IsNotSmallKdx8400Kdx52xOrLetterFam "
        "IsSmallOrLetterFamOrKdx52xNotVariantS IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel IsIoModelSetRel434 "
        "IsIoModelSetRel441 IsNotKdx500SmallHvlKdx520OrLetterFam HasSyncMode HasNewCurrentFullScale "
        "HasHarmonicAnalysis"},
    {"CodeIW", "KDX 504", "I1AW12345", "KDX 505",
        "IsKdx505 IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300 HasValue98OnLetterFam "
        "IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam IsNotSmallKdx8400Kdx52xOrLetterFam "
        "IsSmallOrLetterFamOrKdx52xNotVariantS IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel IsIoModelSetRel434 "
        "IsIoModelSetRel441 IsNotKdx500SmallHvlKdx520OrLetterFam HasSyncMode HasNewCurrentFullScale"},
    // An earlier true member: groups still run every member, "or" chains
    // and the first part of IsIoModelSetRel434 stop.
    {"CodeIYOnSmallModel", "KDX 58X", "I1AY12345", "KDX 507",
        "IsKdx507 IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300 HasValue98OnLetterFam "
        "IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam IsNotSmallKdx8400Kdx52xOrLetterFam "
        "IsSmallOrLetterFamOrKdx52xNotVariantS IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel "
        "IsIoModelSetRel441 IsNotKdx500SmallHvlKdx520OrLetterFam HasSyncMode HasNewCurrentFullScale "
        "HasHarmonicAnalysis"},
    {"CodeIYNamedKdx472", "KDX 472", "I1AY12345", "KDX 507",
        "IsKdx507 IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam "
        "IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam IsNotSmallKdx8400Kdx52xOrLetterFam "
        "IsSmallOrLetterFamOrKdx52xNotVariantS IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel "
        "IsNotKdx500SmallHvlKdx520OrLetterFam HasSyncMode HasHarmonicAnalysis"},
};

class CapabilityRename : public testing::TestWithParam<RenameCase> {};

// Ignores what the methods return and looks only at the model name afterwards. The record is made
// anew for each method, since a rename by one would hide whether the next one renames as well.
TEST_P(CapabilityRename, OnlyTestsThatReachTheLetterTestRename)
{
    const RenameCase& c = GetParam();
    std::set<std::string> renaming = Words(c.renaming);
    for (const NamedTest& t : kTests) {
        Fixture f = F(c.name, c.model, c.serial, "2.00");
        auto inst = Make(f);
        (inst.get()->*t.method)();
        bool renamed = inst->m_strModel == c.renamedTo;
        EXPECT_EQ(renamed, renaming.count(t.name) == 1) << t.name;
        // Without a rename the model must be untouched, which also catches a change to some third
        // name, such as KDX 505 where KDX 507 is expected.
        if (!renamed) {
            EXPECT_EQ(inst->m_strModel, c.model) << t.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, CapabilityRename, testing::ValuesIn(kRenameCases),
    [](const testing::TestParamInfo<RenameCase>& info) { return std::string(info.param.name); });

TEST(CapabilityEdges, Kdx9200BelowRelease500IsNoFamilyMember)
{
    CInstrument inst;
    inst.m_strModel = "KDX 9200";
    inst.m_strRelease = "4.99";
    EXPECT_FALSE(inst.IsKdx9200Fam());
    EXPECT_FALSE(inst.IsKdx9201OrKdx9200Rel500());
    EXPECT_TRUE(inst.IsKdx9200());
    EXPECT_TRUE(inst.IsKdx9200Rel301());
}

TEST(CapabilityEdges, Kdx52xMinimumReleases)
{
    struct Case {
        const char* model;
        const char* release;
        bool atMin;
    };
    // The minimum depends on the first digit of the release: KDX 520 passes at 1.19, fails at 2.00
    // and 2.01 and passes again from 2.02. KDX 526 needs 1.10, and KDX 481 passes at 1.04. KDX 500
    // is outside the family, so even 9.99 fails.
    const Case cases[] = {
        {"KDX 520", "2.00", false}, {"KDX 520", "2.01", false}, {"KDX 520", "2.02", true},
        {"KDX 520", "1.19", true},  {"KDX 520", "1.18", false}, {"KDX 7160", "2.00", true},
        {"KDX 7160", "2.01", true}, {"KDX 7160", "1.18", false}, {"KDX 526", "1.10", true},
        {"KDX 526", "1.09", false}, {"KDX 7140", "1.10", true}, {"KDX 481", "1.04", true},
        {"RZV 6040", "1.09", false}, {"KDX 500", "9.99", false},
    };
    for (const Case& c : cases) {
        CInstrument inst;
        inst.m_strModel = c.model;
        inst.m_strRelease = c.release;
        EXPECT_EQ(inst.IsKdx52xFamAtMinRelease() != 0, c.atMin) << c.model << " " << c.release;
    }
}

// One record is changed step by step, so each check builds on the fields set before it. If
// character 10 of the release exists it decides; if not, RAM and memory types do.
TEST(CapabilityEdges, HarmonicsOfTenLetterReleaseFallToMemoryRules)
{
    CInstrument inst;
    inst.m_strModel = "KDX 7110";
    inst.m_strSerialNumber = "Z1AA12345";
    inst.m_strRelease = "2.00xxxxxN"; // letter 10 absent
    inst.m_bConnected = 1;
    EXPECT_FALSE(inst.HasHarmonicAnalysis()); // no memory
    inst.m_strRamSize = "1 M";
    inst.m_strMemoryTypes = "RN";
    EXPECT_TRUE(inst.HasHarmonicAnalysis());
    // Only the types change from RN to RD, and that alone turns the answer to false.
    inst.m_strMemoryTypes = "RD";
    EXPECT_FALSE(inst.HasHarmonicAnalysis());
    inst.m_strRelease = "2.00xxxxxxN";
    EXPECT_FALSE(inst.HasHarmonicAnalysis()); // letter 10 'N'
    // The types are still RD, which gave false while the letter was absent, so the true answer
    // comes from the A at character 10.
    inst.m_strRelease = "2.00xxxxxxA";
    EXPECT_TRUE(inst.HasHarmonicAnalysis());
}

// Characters are counted from 0 and include the release number, so the first letter after 4.34 is
// character 4. The H is accepted at character 13 or 14, and reading past the end must simply find
// no match.
TEST(CapabilityEdges, ReleaseLettersPastTheEndMatchNothing)
{
    CInstrument inst;
    inst.m_strModel = "KDX 7101";
    inst.m_strOutputs = "YES";
    inst.m_bConnected = 1;
    inst.m_strRelease = "4.34xxxxxxxxxx"; // 14 letters: letter 14 absent
    EXPECT_FALSE(inst.HasOutputsOnKdx7101H());
    inst.m_strRelease = "4.34xxxxxxxxxxH";
    EXPECT_TRUE(inst.HasOutputsOnKdx7101H());
    inst.m_strRelease = "4.34xxxxxxxxxH";
    EXPECT_TRUE(inst.HasOutputsOnKdx7101H());
    // The text still contains YES, but None beside it must win. The release keeps its matching H,
    // so the outputs text alone causes the change.
    inst.m_strOutputs = "YES None";
    EXPECT_FALSE(inst.HasOutputsOnKdx7101H());
}

TEST(ModeNames, ListFollowsTheModeFields)
{
    // The strings have to be set before the record is created, because the constructor already
    // loads the names, as the check on m_astrModeName[0] shows.
    SetLangString(62612, "Normal");
    SetLangString(62613, "Extended");
    SetLangString(62614, "Special");
    CInstrument inst;
    EXPECT_EQ(inst.m_astrModeName[0], "Normal");
    struct Case {
        const char* modes;
        const char* list;
    };
    // Mode 1 gives the first name, 2 the second, and 3, 4 and 5 all give the third, so "1,3,5;"
    // yields Special twice. Fields such as 0, 6, x or an empty one add nothing, and each name is
    // preceded by its comma.
    const Case cases[] = {
        {"1,3,5;", ",Normal,Special,Special"},
        {"2", ",Extended"},
        {"", ""},
        {"6,0,x", ""},
        {"4;;,1", ",Special,Normal"},
    };
    for (const Case& c : cases) {
        inst.m_strModeList = c.modes;
        EXPECT_EQ(inst.BuildModeNameList(), c.list) << c.modes;
    }
    // The names are reloaded from the current language.
    SetLangString(62612, "Base");
    inst.m_strModeList = "1";
    EXPECT_EQ(inst.BuildModeNameList(), ",Base");
    // Building the list also refreshes the stored names, which ModeNumberFromName compares with
    // afterwards.
    EXPECT_EQ(inst.m_astrModeName[0], "Base");

    // The result is the position of the name counted from 1, and 0 means not found. Normal gives 0
    // because Base has replaced it, and special gives 0 because case matters.
    EXPECT_EQ(inst.ModeNumberFromName("Base"), 1);
    EXPECT_EQ(inst.ModeNumberFromName("Extended"), 2);
    EXPECT_EQ(inst.ModeNumberFromName("Special"), 3);
    EXPECT_EQ(inst.ModeNumberFromName("Normal"), 0);
    EXPECT_EQ(inst.ModeNumberFromName("special"), 0);
}

} // namespace
