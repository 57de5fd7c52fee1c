// Protocol texts keep "." whatever the user's locale and decimal separator.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "HelpersTestFrame.h"
#include "instrument/DateTimeText.h"
#include "instrument/ValueFormat.h"
#include "instrument/ValueParse.h"
#include "instrument/Variables.h"
#include "platform/Profile.h"

namespace {

// Switches the whole process to a German locale for one test.
class GermanLocaleTest : public HelpersTest {
protected:
    // The separators are written before the base fixture builds the frame, whose separator members
    // the tests check.
    void SetUp() override
    {
        // A null locale only queries. The name is copied because later setlocale calls may
        // overwrite the returned buffer.
        m_old = std::setlocale(LC_ALL, nullptr);
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            FAIL() << "locale de_DE.UTF-8 is not installed";
        // The user's separators, as the settings file may give them.
        WriteProfileString("intl", "sDecimal", ",");
        WriteProfileString("intl", "sDate", ".");
        WriteProfileString("intl", "sTime", "-");
        HelpersTest::SetUp();
    }
    // Runs even when SetUp failed, so the other tests of the process get their locale back.
    void TearDown() override
    {
        HelpersTest::TearDown();
        std::setlocale(LC_ALL, m_old.c_str());
    }
    std::string m_old;
};

TEST_F(GermanLocaleTest, NumbersInAndOutOfProtocolTextsKeepThePoint)
{
    // Fatal, because the later texts mean little if plain formatting already follows the locale.
    ASSERT_EQ(FormatC("%.1f", 1.5), "1.5");
    EXPECT_EQ(frame->m_chDecimalSep, ',');

    CString number, prefix;
    FormatValueSiPrefix(1500.0, number, prefix, 2, TRUE);
    EXPECT_EQ(number, "+1.50");
    CString text;
    // Five digits with three before the point: 1234.5 is 1.2345k, so "001.23k".
    FormatValueFixedWidth(1234.5, text, 5, 3, 'k');
    EXPECT_EQ(text, "001.23k");
    // Four digits are cut, not rounded: 123.456 gives "123.4", not "123.5".
    FormatFloatSiPrefix(123.456f, number, prefix, 3, TRUE, 4, TRUE);
    EXPECT_EQ(number, "123.4");
    EXPECT_EQ(FormatRawSample(2305, 1), "230.5");

    double d = 0;
    TextToScaledValue("1.5k", &d);
    EXPECT_DOUBLE_EQ(d, 1500.0);
    float f = 0;
    ParseValueText("12.5", &f);
    EXPECT_FLOAT_EQ(f, 12.5f);
    // The comma makes the whole text count as 0; it is not read as 12 up to the comma.
    ParseValueText("12,5", &f);
    EXPECT_FLOAT_EQ(f, 0.0f);
    ScanValueText("2.25", "%f", &f);
    EXPECT_FLOAT_EQ(f, 2.25f);
    EXPECT_FLOAT_EQ(ParseValueWithSuffix("2.5k", 3), 2500.0f);
}

TEST_F(GermanLocaleTest, DatesAndTimesUseTheUsersSeparators)
{
    EXPECT_EQ(frame->m_chDateSep, '.');
    // "-" is not the German time separator, so it can only come from the settings.
    EXPECT_EQ(frame->m_chTimeSep, '-');
    EXPECT_EQ(HexTimestampToText("0C031F173B00"), "31.03.12\t23-59-00");
    CTime t(2012, 3, 31, 23, 59, 0);
    EXPECT_EQ(FormatDateDMY(&t, frame->m_chDateSep), "31.03.12");
}

} // namespace
