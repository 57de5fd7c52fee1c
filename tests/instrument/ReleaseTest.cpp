#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

#include "state/Instrument.h"
#include "instrument/Release.h"

namespace {

struct ReleaseCase {
    const char* text;
    float release;
    bool atLeast;
    bool below;
    bool equal;
};

const ReleaseCase kReleaseCases[] = {
    // The number and its option letters.
    {"2.10", 2.00f, true, false, false},
    {"2.10", 2.10f, true, false, true},
    {"2.10", 2.13f, false, true, false},
    {"2.10AB", 2.00f, true, false, false},
    {"2.10AB", 2.10f, true, false, true},
    {"2.10AB", 2.13f, false, true, false},
    // Single precision on both sides: the text 1.16 is exactly the literal 1.16.
    {"1.16", 1.16f, true, false, true},
    {"1.16", 1.19f, false, true, false},
    {"4.34", 4.34f, true, false, true},
    {"3.01", 3.01f, true, false, true},
    {"5.30xARBTFAC", 5.30f, true, false, true},
    {"5.29", 5.30f, false, true, false},
    {"9.99", 10.00f, false, true, false},
    // Letters behind the number never take part, even "E" and digits.
    {"2.05E12", 2.05f, true, false, true},
    {"2.05E12", 2.06f, false, true, false},
    // Two digits before the point: at-least reads 10.05, the others 10.0.
    {"10.05", 10.05f, true, true, false},
    {"10.05", 10.00f, true, false, true},
    // Without a point at-least reads the first two characters only.
    {"1234", 12.00f, true, false, false},
    {"1234", 1234.0f, false, false, true},
    {"1234", 13.00f, false, false, false},
    // Leading blanks are skipped.
    {" 2.1", 2.10f, true, false, true},
    // Shorter than four characters: nothing holds.
    {"2.1", 1.00f, false, false, false},
    {"2.1", 3.00f, false, false, false},
    {"", 0.00f, false, false, false},
    {"", 1.00f, false, false, false},
    // Texts that do not start with a number compare as nothing.
    {"abcd", 0.00f, false, false, false},
    {"abcd", 1.00f, false, false, false},
    {"V2.10", 0.00f, false, false, false},
    {"....", 0.00f, false, false, false},
    {"x.10", 0.00f, false, false, false},
};

class ReleaseComparison : public testing::TestWithParam<ReleaseCase> {};

TEST_P(ReleaseComparison, ReadsTheNumberAtTheHeadOfTheText)
{
    const ReleaseCase& c = GetParam();
    EXPECT_EQ(IsReleaseAtLeast(c.release, c.text), c.atLeast ? TRUE : FALSE) << "at least " << c.release;
    EXPECT_EQ(IsReleaseBelow(c.release, c.text), c.below ? TRUE : FALSE) << "below " << c.release;
    EXPECT_EQ(IsReleaseEqual(c.release, c.text), c.equal ? TRUE : FALSE) << "equal " << c.release;
}

INSTANTIATE_TEST_SUITE_P(Texts, ReleaseComparison, testing::ValuesIn(kReleaseCases));

TEST(ReleaseComparisonLocale, IgnoresACommaDecimalLocale)
{
    std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        FAIL() << "de_DE.UTF-8 is not installed";
    BOOL equal = IsReleaseEqual(1.16f, "1.16");
    BOOL atLeast = IsReleaseAtLeast(2.10f, "2.10AB");
    BOOL below = IsReleaseBelow(2.13f, "2.10");
    // A comma is no decimal point in a release text.
    BOOL comma = IsReleaseAtLeast(2.10f, "2,10");
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_TRUE(equal);
    EXPECT_TRUE(atLeast);
    EXPECT_TRUE(below);
    EXPECT_FALSE(comma);
}

TEST(KnownModelName, AcceptsEveryListedNameExactly)
{
    const char* names[] = {
        "KDX 500", "KDX 530", "RZV 514", "KDX 7100", "KDX 7101", "KDX 9200", "KDX 9201", "KDX 7110",
        "KDX 8400", "KDX 520", "RZV 6040", "KDX 526", "KDX 7140", "KDX 481", "KDX 7160", "KDX 472",
        "KDX 504", "RZV 6030", "KDX 507", "KDX 505", "RZV 430", "KDX 503", "RZV 7102", "BQJ 7100",
        "RZV 7100", "HVL 7100", "HVL 2400", "KDX 58X", "KDX 50", "HVL 500", "KDX 40", "HVL 400",
    };
    for (const char* name : names)
        EXPECT_TRUE(IsKnownModelName(name)) << name;
    for (const char* name : {"kdx 500", "KDX 500 ", " KDX 500", "KDX 9300", "KDX 7300", "KDX 7140S", "", "KDX"})
        EXPECT_FALSE(IsKnownModelName(name)) << '"' << name << '"';
}

class SupportedIdCode : public testing::Test {
protected:
    void SetUp() override
    {
        m_inst = std::make_unique<CInstrument>();
        g_pInstrument = m_inst.get();
    }
    void TearDown() override { g_pInstrument = nullptr; }
    std::unique_ptr<CInstrument> m_inst;
};

TEST_F(SupportedIdCode, StoresTheCodeWhateverTheAnswer)
{
    struct Case {
        const char* code;
        bool supported;
    };
    const Case cases[] = {
        {"MA05512AB", true},  // KDX 7100
        {"Z1AH12345", true},  // KDX 7300, in no list
        {"Z1AJ12345", true},  // KDX 7140S, in no list
        {"W1AH12345", true},  // KDX 9300, in no list
        {"W1AA12345", true},  // KDX 9200
        {"I1AY12345", true},  // KDX 504
        {"G1AZ12345", true},  // KDX 472
        {"G1AA12345", false}, // no model
        {"H1AA12345", false},
        {"m1AA12345", false}, // letters are case-sensitive
        {"", false},
    };
    for (const Case& c : cases) {
        m_inst->m_strSerialNumber = "OLDSERIAL";
        EXPECT_EQ(IsSupportedIdCode(c.code), c.supported ? TRUE : FALSE) << c.code;
        EXPECT_EQ(m_inst->m_strSerialNumber, c.code);
    }
}

} // namespace
