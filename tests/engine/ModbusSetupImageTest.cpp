// Modbus setup images into native setup text.
#include "DispatchTestFrame.h"
#include "engine/ModbusSetupImage.h"

namespace korvane::test {
namespace {

class SetupImageTest : public DispatchTest {
protected:
    // The items between STX and ETX of the rebuilt frame.
    std::string Convert(const std::string& words, BOOL ioOnly = FALSE)
    {
        const std::string answer = std::string(1, STX) + words + std::string(1, ETX);
        int etx = -1;
        const CString frameText = ModbusSetupToNative(CString(answer), 0, &etx, ioOnly);
        EXPECT_EQ(etx, frameText.GetLength() - 1);
        EXPECT_EQ(frameText[etx], ETX);
        EXPECT_EQ(frameText[0], STX);
        EXPECT_EQ(g_strAnswer, frameText);
        return frameText.Mid(1, etx - 1).str();
    }
};

TEST_F(SetupImageTest, LetterFamilyItems)
{
    Select("IAAY00001", "1.05"); // KDX 507
    EXPECT_EQ(Convert("0005" "0000" "0001" "0064" "0001" "0001" "0001" "0000" "0001" "0002"),
        "W80=9600,N,8;W90=0100;WDB=05;W92=0001;WDA=1;W98=00;W9B=001;WDE=02");
    EXPECT_FLOAT_EQ(g_pInstrument->m_fKta, 100.0f);
    EXPECT_FLOAT_EQ(g_pInstrument->m_fFsa, 5.0f);
    EXPECT_FLOAT_EQ(g_pInstrument->m_fKtv, 1.0f);
    EXPECT_EQ(g_strJoinedAnswer.Left(8), "00050000");

    // Only the outputs: a digital block, then an analog one.
    g_pInstrument->m_strCsdo = "31";
    EXPECT_EQ(Convert("001A" "0002" "0002" "002D" "3039" "0021" "0003" "0000" "04D2" "0000", TRUE),
        "WA1=1A,H,000123,045,02;WB0=21,123.4150");
}

TEST_F(SetupImageTest, LetterFamilyVariantsByModel)
{
    // Release 1.99 of the IX group: no "WDB", its register is the "W92" value.
    Select("IAAX00001", "1.99");
    EXPECT_EQ(Convert("0005" "0000" "0001" "0064" "0007" "0001" "0000"), "W80=9600,N,8;W90=0100;W92=0007;WDA=1;W98=00");
    // The IZ series has no "W98".
    Select("IAAZ00001", "1.00");
    EXPECT_EQ(Convert("0006" "0001" "0001" "0001" "0002" "0001"), "W80=19200,E,8;W90=0001;W92=0002;WDA=1");
    // KDX 505: the analog value is shifted one digit.
    Select("IAAW00001", "1.00");
    g_pInstrument->m_strCsdo = "31";
    EXPECT_EQ(Convert("0021" "0003" "0000" "04D2" "0000", TRUE), "WA0=21,234.0150");
    // An output block of another kind adds no item.
    EXPECT_EQ(Convert("0001" "0004" "0002" "002D" "3039" "0000" "0000" "0000" "0000" "0000", TRUE), "");
}

TEST_F(SetupImageTest, TwoSectionFamilyItemsAndConstants)
{
    Select("PAAI00001", "2.10"); // KDX 520
    EXPECT_EQ(Convert("0011" "0006" "0018" "0002" "000E" "001E" "0000" "0006" "0000" "0001" "0064" "0000" "0001"
                      "01F4" "0001" "0000"),
        "W89=17/06/24,14:30:00,2;W80=19200,N,8;W90=0100;WDB=01;W92=0001.500;WDA=1;W98=00");
    EXPECT_FLOAT_EQ(g_pInstrument->m_fKta, 100.0f);
    EXPECT_FLOAT_EQ(g_pInstrument->m_fFsa, 1.0f);
    EXPECT_FLOAT_EQ(g_pInstrument->m_fKtv, 1.5f);

    // A KDX 7140 from 1.06 gets "W9B" and "WDE"; 1.05 does not.
    const std::string words = "0011" "0006" "0018" "000C" "000E" "001E" "0000" "0006" "0002" "0001" "0064" "0000"
                              "0001" "01F4" "0001" "0000" "0007" "0003";
    Select("ZAAI00001", "1.06");
    const std::string with = Convert(words);
    EXPECT_NE(with.find(";W9B=007;WDE=03"), std::string::npos) << with;
    EXPECT_NE(with.find("14:30:00,1;W80=19200,O,8"), std::string::npos) << with; // weekday 12: first digit
    Select("ZAAI00001", "1.05");
    EXPECT_EQ(Convert(words).find(";W9B="), std::string::npos);
    // Only the outputs asked for: no item at all.
    EXPECT_EQ(Convert(words, TRUE), "");
}

TEST_F(SetupImageTest, ClockFamilyItems)
{
    Select("ZAAH00001", "2.00"); // KDX 7300
    std::string words = "0011" "0006" "0018" "0002" "000E" "001E" "0000" "0006" "0000" "0001";
    words += "0005" "0001" "0017" "0123" "0045" "0001" "0456" "0001" "0003" "0910" "0001" "0002" "0002" "0004";
    EXPECT_EQ(Convert(words),
        "W89=17/06/24,14:30:00,2;W80=19200,N,8;W90=02:00,0000/00:01,0001/01:02,0005/05:03,0700/00"
        ";W92=23:00,000.00k/000:01,291.69k/110;WDA=1;W9C=3,23.20;W98=01;W9B=002;WDC=00;WDE=04");
    EXPECT_EQ(Convert(words, TRUE), "");
}

TEST_F(SetupImageTest, OtherModelsAreLeftAlone)
{
    Select("TXA000123", "2.15");
    g_strAnswer = "unchanged";
    int etx = 42;
    EXPECT_EQ(ModbusSetupToNative("\x02" "0005\x03", 0, &etx, FALSE), "\x02" "0005\x03");
    EXPECT_EQ(etx, 42);
    EXPECT_EQ(g_strAnswer, "unchanged");
}

} // namespace
} // namespace korvane::test
