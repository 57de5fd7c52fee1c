// The Modbus request map: family choice, the rows of the four tables, the
// value rules, the shared writes and their side effects, the reset codes.
#include "ModbusTestSupport.h"

#include "platform/Profile.h"

using namespace modbus_test;

namespace {

// One expectation: the instrument to select, the command text to map and the body it must give.
// The same text can give different bodies on different instruments, so the preset is part of each
// case.
struct BodyCase {
    InstrumentPreset instrument;
    const char* text;
    const char* body; // expected ASCII body; "" for nothing to send
};

// This preset and the next differ in label and release text, AD against AX, and R3D then reads
// different registers: 24 from 0x010C for the first, 7 from 0xE005 for the second.
const InstrumentPreset kRzv430D = {"RZV430-D", "F0010001", "", "1.00AD00", MODBUS_MAP_LETTERFAM};
const InstrumentPreset kRzv430X = {"RZV430-X", "F0010001", "", "1.00AX00", MODBUS_MAP_LETTERFAM};
// With this preset R3D reads 0x14 registers, where kKdx507 reads 0x18.
const InstrumentPreset kKdx507Old = {"KDX507-104", "I00Y0001", "", "1.04", MODBUS_MAP_LETTERFAM};
// With this preset R5F_2 reads two registers, where kKdx472 reads one.
const InstrumentPreset kKdx472New = {"KDX472-200", "", "KDX 472", "2.00", MODBUS_MAP_LETTERFAM};
// With this preset R5F reads 0xE03F, where kKdx7140 reads 0xE03C.
const InstrumentPreset kKdx7140New = {"KDX7140-106", "", "KDX 7140", "1.06", MODBUS_MAP_KDX52X};
// Its period text has no day-8 flag between the days and the months, which the band write test
// relies on.
const InstrumentPreset kKdx7300Before200 = {"KDX7300-190", "Z00H0001", "", "1.90", MODBUS_MAP_KDX7300};

class ModbusTablesTest : public ModbusFixture {};

TEST_F(ModbusTablesTest, FamilyIsChosenByTheInstrumentTestsInOrder)
{
    for (const InstrumentPreset* p : {&kLetterIX, &kKdx507, &kKdx505, &kRzv430, &kRzv6030, &kKdx472, &kIZ, &kKdx520,
             &kKdx526, &kKdx7140, &kKdx7300, &kNoFamily}) {
        Use(*p);
        EXPECT_EQ(ModbusMapFamilyOfInstrument(), p->family) << p->label;
    }
    Use(kKdx507);
    ModbusMapFamilyOfInstrument();
    // The return value is not used here. What counts is that the model text reads "KDX 507" once
    // the family has been worked out.
    EXPECT_EQ(g_pInstrument->m_strModel, "KDX 507");
}

// A read body is function 03, start register and register count: 03E0050007 reads 7 registers from
// 0xE005. A write body is function 10, start, count, byte count and data, so 10E0320001020001
// writes the value 1 to 0xE032. "NONE" and "" are different results: the first comes back for R78
// when no family matches, the second when the chosen table has no row for the text.
TEST_F(ModbusTablesTest, RequestBodiesFollowTheTables)
{
    // Decimal values are scaled by 100 and cut, not rounded: 012.50 gives 1250 (04E2), 12.345
    // gives 1234 (04D2) and 000.29 gives 29 (001D), where plain floating-point truncation would
    // give 28. A k directly after the number multiplies by 1000, so 0.150k gives 15000 (3A98);
    // after a blank it has no effect, so "1.5 k " gives 150 (0096). The last field of the letter
    // family's WA1 is hexadecimal: 100 is sent as 0100.
    const BodyCase cases[] = {
        // identification, lower case, no family
        {kNoFamily, "R63", "03E0000005"},
        {kNoFamily, "R78", "NONE"},
        {kKdx7300, "R63", "03E0000005"},
        {kLetterIX, "r78", ""},
        // letter family
        {kLetterIX, "R78", "03E0050007"},
        {kLetterIX, "R5F_7", ""},
        {kLetterIX, "R3D.02", ""},
        {kRzv430, "R3D", "03E0050007"},
        {kRzv430D, "R3D", "03010C0018"},
        {kRzv430X, "R3D", "03E0050007"},
        {kKdx507Old, "R3D", "03010C0014"},
        {kKdx507, "R3D", "03010C0018"},
        {kLetterIX, "R3D", "03010C0014"},
        {kKdx507, "R3D_3", "03007C002C"},
        {kLetterIX, "R3D_3", "03007C0014"},
        {kKdx472, "R5F_2", "03E0310001"},
        {kKdx472New, "R5F_2", "03E0310002"},
        {kKdx507, "R5F_5", "03E03C0002"},
        {kLetterIX, "R5F_5", "03E03C0001"},
        {kLetterIX, "WDB=01", "10E0320001020000"},
        {kLetterIX, "WDB=05", "10E0320001020001"},
        {kLetterIX, "WDB=03", "10E0320001020003"},
        {kKdx507, "WA0=1A,12.34,100", "10E10000050A001A0003009604D20000"},
        {kKdx505, "WA0=1A,12.34,100", "10E10000050A001A00030096007B0000"},
        {kRzv430, "WB0=1A,12.34,100", "10E10800050A001A0003006404D20000"},
        {kLetterIX, "WA1=1A,H,012.50,010,100", "10E10000050A001A00020100000A04E2"},
        {kLetterIX, "WA1=1A,L,012.50,010,100", "10E10000050A001A00010100000A04E2"},
        {kLetterIX, "WA0=1A,12.34,WA1", "10E10000050A001A00030096007B0000"}, // "WA0" is tried first
        {kLetterIX, "W98=", "10E03C0001020000"},                              // no number gives 0
        // I-Z family
        {kIZ, "R3D", "0300CC0004"},
        {kIZ, "R3D_1", "030000002C"},
        {kIZ, "R3D_3", ""},
        {kIZ, "WA0=1A,12.34,100", ""},
        {kIZ, "WA1=1A,L,012.50,010,100", "10E10000050A001A00020100000A04E2"},
        // Kdx52x family
        {kKdx520, "R5F_5", ""},
        {kKdx526, "R5F_5", "03E03C0002"},
        {kKdx520, "R5F", "03E03C0001"},
        {kKdx526, "R5F", "03E03F0001"},
        {kKdx7140, "R5F", "03E03C0001"},
        {kKdx7140New, "R5F", "03E03F0001"},
        {kKdx526, "MODBUS_SPECIAL_SETUP_REQUEST=DO2", "03E1080005"},
        {kKdx526, "MODBUS_SPECIAL_SETUP_REQUEST=DO6", "03E1280005"},
        {kKdx526, "MODBUS_SPECIAL_SETUP_REQUEST=DO7", ""},
        {kKdx526, "MODBUS_SPECIAL_SETUP_REQUEST=AO4", "03E15C0004"},
        {kKdx526, "MODBUS_SPECIAL_SETUP_REQUEST=AO5", ""},
        {kKdx526, "MODBUS_SPECIAL_SETUP_REQUEST=DI2", "03E1680003"},
        {kKdx526, "R80.0", "03E0500013"},
        {kKdx526, "R80.7", "03E0500013"},
        {kKdx526, "W80=4800,E,8,1", "10E028000306000400010001"},
        {kKdx526, "W80=14400,N,8,1", "10E028000306000500000001"},
        {kKdx526, "W80=9600,N,7,1", "10E028000306000500000000"},
        {kKdx526, "W80=38400,O,8,1", "10E028000306000700020001"},
        {kKdx526, "W89=2403051407092", "10E02100070E0018000300050002000E00070009"},
        {kKdx526, kW95, "10E050000A14000100020003000400050006000700080009000A"},
        {kKdx526, kSpecialW95, "10E05A000810000B000C000D000E000F001000110012"},
        {kKdx526, "WA0=FE,12.34,100", "10E10000050A00FE0003006404D20000"},
        {kKdx526, "WB5=FE,L,012.50,010,100", "10E11800050A00FF00010064000104E2"},
        {kKdx526, "WB5=1A,L,1.5 k ,010,100", "10E11800050A001A0001006400010096"},
        {kKdx526, "WB5=1A,L,12.345,010,100", "10E11800050A001A00010064000104D2"},
        {kKdx526, "WB5=1A,L,000.29,010,100", "10E11800050A001A000100640001001D"},
        {kKdx526, "WA3=1A,4,010.00,020.00", "10E150000408001A000103E807D0"},
        {kKdx526, "WB7=FE,A,0.150k,020.00", "10E15C00040800FF00023A9807D0"},
        {kKdx526, "WB2=1,05,10", "10E16800030600010005000A"},
        {kKdx526, "W92=0100,050", "10E03400020400640032"},
        // Kdx7300 family
        {kKdx7300, "MODBUS_TB_SETUP_REQUEST=TB1", "03E200001A"},
        {kKdx7300, "MODBUS_TB_SETUP_REQUEST=TBA", "03E2EA001A"},
        {kKdx7300, "MODBUS_TB_SETUP_REQUEST=TB0", ""},
        {kKdx7300, "MODBUS_TB_SETUP_REQUEST=TBB", ""},
        {kKdx7300, kBandWrite,
         "10E200001A34"
         "000600000001"
         "0008001E0002"
         "000C00000003"
         "000D001E0004"
         "001100000001"
         "001300000002"
         "001500000003"
         "0017003B0004"
         "8200FFF0"},
        {kKdx7300, "WDC=00", "10E03E0001020002"},
        {kKdx7300, "WDC=07", "10E03E0001020001"},
        {kKdx7300, "W90=00,1234,05", "10E03100020404D20001"},
        {kKdx7300, "W90=00,1234,03", "10E03100020404D20000"},
        {kKdx7300, "W92=05,100,10k,100", "10E03300050A00050064000A00010064"},
        {kKdx7300, "W9C=1,08:30", "10E03A0002040001033E"},
        {kKdx7300, "WA2=1,005,010", "10E16000030600010005000A"},
        {kKdx7300, "R3D_4", ""},
        {kKdx7300, "WDB=01", ""},
        {kKdx7300, "WCE=00", ""},
        {kKdx7300, kW95, ""},
    };
    // Numbered setup requests step through equal blocks. TB1 starts at E200 and each table takes
    // 1A registers, so TBA, the tenth, starts at E200 + 9 * 1A = E2EA. DO blocks are 8 registers
    // apart and AO blocks 4. Numbers outside the range, such as TB0, TBB, DO7 and AO5, must give
    // nothing.
    for (const BodyCase& c : cases) {
        Use(c.instrument);
        // W89 reorders its digits: 2403051407092 is sent as 24, 3, 5, 2, 14, 7, 9, with the last
        // digit moved to the fourth register. W80 on the Kdx52x family sends 14400 with the same
        // code 5 as 9600.
        EXPECT_EQ(BuildModbusAsciiRequest(c.text), c.body) << c.instrument.label << " " << c.text;
    }
}

// One line per row of each family's table, with the body the table gives
// (rows with a computed body: one text each).
TEST_F(ModbusTablesTest, EveryRowOfEachTableGivesItsBody)
{
    // Texts that begin alike have separate rows, for example R7F.001_1 at E00F and R7F.001 at
    // E011, or R5F_6 and R5F. A table that took the shorter text first would fail here. W84 takes
    // its value as hexadecimal, while WDA, W90, W92, W98 and W9B take decimal: WDA=12 sends 000C.
    const BodyCase letter[] = {
        {kLetterIX, "R78", "03E0050007"},
        {kLetterIX, "R3D_1", "030000003C"},
        {kLetterIX, "R3D_2", "03004C0030"},
        {kKdx505, "R3D_3", "03007C002C"},
        {kRzv6030, "R3D_3", "03007C0014"},
        {kLetterIX, "R3D_4", "0300B00020"},
        {kRzv6030, "R3D", "03010C0014"},
        {kLetterIX, "R7F.001_1", "03E00F0001"},
        {kLetterIX, "R7F.001", "03E0110001"},
        {kLetterIX, "R7F.002", "03E1050002"},
        {kLetterIX, "R5F_1", "03E0280003"},
        {kRzv430, "R5F_2", "03E0310002"},
        {kRzv6030, "R5F_2", "03E0310002"},
        {kKdx505, "R5F_2", "03E0310002"},
        {kLetterIX, "R5F_2", "03E0310002"},
        {kLetterIX, "R5F_3", "03E0340001"},
        {kLetterIX, "R5F_4", "03E0380001"},
        {kLetterIX, "R5F_8", "03E03F0001"},
        {kLetterIX, "R5F_6", "03E1000005"},
        {kLetterIX, "R5F", "03E1080005"},
        {kLetterIX, "W84=07", "10E0200001020007"},
        {kLetterIX, "WDA=12", "10E038000102000C"},
        {kLetterIX, "W90=1234", "10E031000102" "04D2"},
        {kLetterIX, "W92=0100", "10E0340001020064"},
        {kLetterIX, "W98=10", "10E03C000102000A"},
        {kLetterIX, "W9B=100", "10E03D0001020064"},
        {kLetterIX, "WDE=02", "10E03F0001020002"},
        {kLetterIX, "WCE=00", "10E0A10001020001"},
    };
    // Much of this table equals the letter family's, but R3D_1 reads 2C registers instead of 3C,
    // R3D starts at 00CC and R5F_2 reads a single register. WB1 writes the same layout as WA1,
    // eight registers higher at E108.
    const BodyCase iz[] = {
        {kIZ, "R78", "03E0050007"},
        {kIZ, "R3D_1", "030000002C"},
        {kIZ, "R3D_2", "03004C0030"},
        {kIZ, "R3D", "0300CC0004"},
        {kIZ, "R7F.001_1", "03E00F0001"},
        {kIZ, "R7F.001", "03E0110001"},
        {kIZ, "R5F_1", "03E0280003"},
        {kIZ, "R5F_2", "03E0310001"},
        {kIZ, "R5F_3", "03E0340001"},
        {kIZ, "R5F_4", "03E0380001"},
        {kIZ, "R5F_6", "03E1000005"},
        {kIZ, "R5F", "03E1080005"},
        {kIZ, "W84=07", "10E0200001020007"},
        {kIZ, "WDA=12", "10E038000102000C"},
        {kIZ, "W90=1234", "10E03100010204D2"},
        {kIZ, "W92=0100", "10E0340001020064"},
        {kIZ, "WCE=00", "10E0A10001020001"},
        {kIZ, "WB1=1A,L,012.50,010,100", "10E10800050A001A00020100000A04E2"},
    };
    // The reading rows join without a gap: three blocks of 3C registers from 0000, 003C and 0078,
    // then R3D with 10 from 00B4 and R61 from 00C4. R70 and R71 read parts of the range that R5F_1
    // covers, E021 to E02A. WCE sends its number plus one, so 00, 01 and 02 become 1, 2 and 3.
    const BodyCase kdx52x[] = {
        {kKdx526, "R78", "03E0050007"},
        {kKdx526, "R3D_1", "030000003C"},
        {kKdx526, "R3D_2", "03003C003C"},
        {kKdx526, "R3D_3", "030078003C"},
        {kKdx526, "R3D", "0300B40010"},
        {kKdx526, "R61", "0300C40024"},
        {kKdx526, "R7F.001", "03E00F0007"},
        {kKdx526, "R7F.002", "03E1050002"},
        {kKdx526, "R5F_1", "03E021000A"},
        {kKdx526, "R5F_2", "03E0310002"},
        {kKdx526, "R5F_3", "03E0340002"},
        {kKdx526, "R5F_4", "03E0380001"},
        {kKdx526, "R5F", "03E03F0001"},
        {kKdx526, "R5F_5", "03E03C0002"},
        {kKdx520, "R5F", "03E03C0001"},
        {kKdx526, "R70", "03E0210003"},
        {kKdx526, "R71", "03E0250003"},
        {kKdx526, "MODBUS_SPECIAL_SETUP_REQUEST=DO1", "03E1000005"},
        {kKdx526, "MODBUS_SPECIAL_SETUP_REQUEST=AO1", "03E1500004"},
        {kKdx526, "MODBUS_SPECIAL_SETUP_REQUEST=DI4", "03E1780003"},
        {kKdx526, "W84=07", "10E0200001020007"},
        {kKdx526, "WDA=12", "10E038000102000C"},
        {kKdx526, "W90=1234", "10E03100010204D2"},
        {kKdx526, "WDB=01", "10E0320001020000"},
        {kKdx526, "W98=10", "10E03C000102000A"},
        {kKdx526, "W9B=100", "10E03D0001020064"},
        {kKdx526, "WDE=02", "10E03F0001020002"},
        {kKdx526, "WCE=00", "10E0A10001020001"},
        {kKdx526, "WCE=01", "10E0A10001020002"},
        {kKdx526, "WCE=02", "10E0A10001020003"},
    };
    // The reading rows match those of the Kdx52x table, but the setup rows differ: R5F_2 reads 8
    // registers from E031 and R5F reads 6 from E03A.
    const BodyCase kdx7300[] = {
        {kKdx7300, "R78", "03E0050007"},
        {kKdx7300, "R3D_1", "030000003C"},
        {kKdx7300, "R3D_2", "03003C003C"},
        {kKdx7300, "R3D_3", "030078003C"},
        {kKdx7300, "R3D", "0300B40010"},
        {kKdx7300, "R61", "0300C40024"},
        {kKdx7300, "R7F.001", "03E00F0007"},
        {kKdx7300, "R7F.002", "03E1050002"},
        {kKdx7300, "R5F_1", "03E021000A"},
        {kKdx7300, "R5F_2", "03E0310008"},
        {kKdx7300, "R5F", "03E03A0006"},
        {kKdx7300, "R70", "03E0210003"},
        {kKdx7300, "R71", "03E0250003"},
        {kKdx7300, "MODBUS_SPECIAL_SETUP_REQUEST=DO6", "03E1280005"},
        {kKdx7300, "W89=2403051407092", "10E02100070E0018000300050002000E00070009"},
        {kKdx7300, "W84=07", "10E0200001020007"},
        {kKdx7300, "WDA=12", "10E038000102000C"},
        {kKdx7300, "W98=10", "10E03C000102000A"},
        {kKdx7300, "W9B=100", "10E03D0001020064"},
        {kKdx7300, "WDE=02", "10E03F0001020002"},
        {kKdx7300, "WB2=1,005,010", "10E16800030600010005000A"},
    };
    // The table parameter is a reference to an array, so each call keeps that array's own length
    // and the loop covers all its rows. The family name goes into the failure text because the
    // same command appears in several tables.
    auto check = [this](const auto& table, const char* family) {
        for (const BodyCase& c : table) {
            Use(c.instrument);
            EXPECT_EQ(BuildModbusAsciiRequest(c.text), c.body) << family << ": " << c.instrument.label << " " << c.text;
        }
    };
    check(letter, "letter family");
    check(iz, "I-Z family");
    check(kdx52x, "KDX 52x family");
    check(kdx7300, "KDX 7300 family");
}

// Nothing is sent with a value the register cannot carry, or a parity the
// table cannot express; the reason is kept for the capture log.
TEST_F(ModbusTablesTest, RequestsThatCannotBeCarriedAreRefused)
{
    // A register holds 0 to 65535 after scaling. 70000 is too large as it stands, and 001.5k
    // becomes 1500 * 100 = 150000. The letter and I-Z rows can express only the parities N and E,
    // so O is refused there, although the Kdx52x row sends it as 2.
    const struct {
        InstrumentPreset instrument;
        const char* text;
        const char* reason;
    } cases[] = {
        {kKdx507, "WA0=1A,70000,100", "\"70000\" does not fit"},
        {kKdx526, "WA1=1A,L,001.5k,010,100", "\"001.5k\" does not fit"},
        {kLetterIX, "W90=-1", "\"-1\" does not fit"},
        {kKdx526, "WA3=1A,4,-10.00,020.00", "\"-10.00\" does not fit"},
        {kLetterIX, "W80=9600,O,8,1", "parity"},
        {kIZ, "W80=9600,8,1", "parity"},
        {kKdx7300, "W80=9600,X,8,1", "parity"},
        {kKdx7300, "WD1=006001", "band number"},
        {kLetterIX, "W84=ZZ", "not a hexadecimal byte"},
        {kLetterIX, "W84=", "not a hexadecimal byte"},
        {kKdx526, "WA1=G1,L,012.50,010,100", "not a hexadecimal byte"},
        {kLetterIX, "WA1=1A,L,012.50,010,1x0", "not a 16-bit hexadecimal value"},
    };
    for (const auto& c : cases) {
        Use(c.instrument);
        // Both values are set to a known state first. The refused W84 texts would otherwise change
        // the address and the refused W80 texts would mark the port for reopening, so the checks
        // after the loop can detect either.
        g_pInstrument->m_strLogicAddress = "01";
        frame->m_bPortReopenPending = FALSE;
        // The refusal is decided while mapping, before any rendering, so it must be the same for
        // both framings.
        for (ModbusFraming framing : {MODBUS_FRAMING_ASCII, MODBUS_FRAMING_RTU}) {
            ModbusRequest r = ModbusMapRequest(c.text, framing);
            EXPECT_EQ(r.nStatus, MODBUS_REQUEST_REFUSED) << c.text;
            EXPECT_NE(r.strRefusal.Find(c.reason), -1) << c.text << ": " << r.strRefusal.c_str();
            // A refused request renders to an empty body, and to 0 bytes in RTU, so a caller that
            // looks only at the rendered result also has nothing to send.
            EXPECT_EQ(ModbusRenderAsciiBody(r), "");
            BYTE pdu[MODBUS_PDU_ROOM];
            EXPECT_EQ(ModbusRenderRtuBody(r, pdu), 0);
        }
        // A refused request has no side effect.
        EXPECT_EQ(g_pInstrument->m_strLogicAddress, "01") << c.text;
        EXPECT_FALSE(frame->m_bPortReopenPending) << c.text;
    }
}

// One model renders both framings: the RTU bytes are the ASCII body for
// every row, except register 0xE029 of the letter and I-Z serial-parameter
// row, which each framing's own table sets (1 in ASCII, 0 in RTU).
TEST_F(ModbusTablesTest, RtuBytesEqualTheAsciiBodyForEveryRow)
{
    using AsciiFn = CString (*)(CString);
    using RtuFn = int (*)(CString, BYTE*);
    // The family functions are called directly, past the choice of family, so the comparison
    // covers the tables alone.
    const struct {
        ModbusMapFamily family;
        AsciiFn ascii;
        RtuFn rtu;
    } tables[] = {
        {MODBUS_MAP_LETTERFAM, ModbusAsciiRequestLetterFam, ModbusRtuRequestLetterFam},
        {MODBUS_MAP_IZ, ModbusAsciiRequestIZ, ModbusRtuRequestIZ},
        {MODBUS_MAP_KDX52X, ModbusAsciiRequestKdx52x, ModbusRtuRequestKdx52x},
        {MODBUS_MAP_KDX7300, ModbusAsciiRequestKdx7300, ModbusRtuRequestKdx7300},
    };
    int rows = 0;
    for (const FamilySamples& s : AllSamples()) {
        Use(*s.instrument);
        for (const auto& t : tables) {
            // A sample set goes only through the table of its own family; the other tables need
            // not know its texts.
            if (t.family != s.instrument->family)
                continue;
            for (const char* text : s.texts) {
                CString ascii = t.ascii(text);
                BYTE pdu[MODBUS_PDU_ROOM] = {};
                int n = t.rtu(text, pdu);
                // Checked before the comparison, because two empty results would count as equal.
                ASSERT_FALSE(ascii.IsEmpty()) << s.instrument->label << " " << text;
                std::string rtu = Hex(pdu, n);
                // Only W80 on these two families has a register that depends on the framing; every
                // other row must match completely.
                bool letterSerial = (t.family == MODBUS_MAP_LETTERFAM || t.family == MODBUS_MAP_IZ)
                    && CString(text).Find("W80") == 0;
                if (letterSerial) {
                    // The body starts with 12 digits for function, start, count and byte count.
                    // The four digits of 0xE028 follow, so 0xE029 occupies digits 16 to 19.
                    EXPECT_EQ(ascii.Mid(16, 4), "0001") << text;
                    EXPECT_EQ(rtu.substr(16, 4), "0000") << text;
                    // With those four digits cut from both texts, the rest must be identical.
                    EXPECT_EQ(ascii.Left(16) + ascii.Mid(20), CString(rtu.substr(0, 16) + rtu.substr(20)));
                } else {
                    EXPECT_EQ(rtu, ascii.c_str()) << s.instrument->label << " " << text;
                }
                ++rows;
            }
        }
    }
    EXPECT_GT(rows, 100);
}

TEST_F(ModbusTablesTest, BandWriteFlagsFillBitsFromTheTop)
{
    Use(kKdx7300Before200);
    // The 40 digits describe the switching points and fill 24 registers, which is why 96 zeros are
    // expected in the body. The day and month masks follow as the last two of the 26 (1A)
    // registers.
    const std::string points(40, '0');
    // The first flag goes to bit 15 and the others follow downwards. Days 1000001 set bits 15 and
    // 9, giving 8200. Twelve month flags fill bits 15 to 4, giving FFF0, and the last month alone
    // is bit 4, giving 0010.
    const struct {
        const char* days;
        const char* months;
        const char* registers;
    } cases[] = {
        {"1111111", "000000000000", "FE000000"},
        {"1000001", "111111111111", "8200FFF0"},
        {"0000000", "000000000001", "00000010"},
    };
    for (const auto& c : cases) {
        // The digit after the equals sign selects the table: 2 starts at E200 + 1A = E21A.
        CString text = CString("WD1=2") + points.c_str() + c.days + c.months;
        EXPECT_EQ(BuildModbusAsciiRequest(text), "10E21A001A34" + CString(std::string(96, '0')) + c.registers)
            << c.days << " " << c.months;
    }

    // From release 2.00 the period text carries the day-8 flag before the
    // months; it is not sent (bits 8-0 of the day mask stay 0).
    Use(kKdx7300);
    for (const auto& c : cases) {
        // Both values of the flag must give the same registers. If the flag were taken for the
        // first month, all the month bits would shift by one.
        for (const char* day8 : {"0", "1"}) {
            CString text = CString("WD1=2") + points.c_str() + c.days + day8 + c.months;
            EXPECT_EQ(BuildModbusAsciiRequest(text), "10E21A001A34" + CString(std::string(96, '0')) + c.registers)
                << c.days << " " << day8 << " " << c.months;
        }
    }
}

TEST_F(ModbusTablesTest, SerialParameterRowsOfTheLetterTables)
{
    // 0xE028 takes the code for the speed, 0xE029 a value set by the framing, and 0xE02A the
    // parity, 1 for N and 0 for E. The speed codes run from 0 for 300 to 9 for 115200.
    const struct {
        const char* text;
        ModbusFraming framing;
        const char* registers; // 0xE028..0xE02A
    } cases[] = {
        {"W80=9600,N,8,1", MODBUS_FRAMING_RTU, "000500000001"},
        {"W80=9600,E,8,1", MODBUS_FRAMING_RTU, "000500000000"},
        {"W80=9600,N,8,1", MODBUS_FRAMING_ASCII, "000500010001"},
        {"W80=9600,E,8,1", MODBUS_FRAMING_ASCII, "000500010000"},
        {"W80=115200,N,8,1", MODBUS_FRAMING_ASCII, "000900010001"},
        {"W80=300,N,8,1", MODBUS_FRAMING_ASCII, "000000010001"},
        {"W80=9600,NE", MODBUS_FRAMING_ASCII, "000500010000"}, // both letters: "E" wins
    };
    for (const InstrumentPreset* p : {&kLetterIX, &kIZ}) {
        Use(*p);
        for (const auto& c : cases) {
            // The RTU request is rendered as ASCII text too. The framing passed to the map decides
            // the register values, not the renderer, so both variants can be compared in one form.
            ModbusRequest r = ModbusMapRequest(c.text, c.framing);
            EXPECT_EQ(ModbusRenderAsciiBody(r), CString("10E028000306") + c.registers) << p->label << " " << c.text;
        }
    }
}

// Building a request changes program state before anything is sent: W84 switches the address that
// later requests use, and W80 marks the port for reopening. Code that builds such a request only
// to look at it has these effects as well.
TEST_F(ModbusTablesTest, AddressAndSerialWritesHaveTheirSideEffects)
{
    for (const InstrumentPreset* p : {&kLetterIX, &kIZ, &kKdx526, &kKdx7300}) {
        Use(*p);
        g_pInstrument->m_strLogicAddress = "01";
        EXPECT_EQ(BuildModbusAsciiRequest("W84=07"), "10E0200001020007") << p->label;
        EXPECT_EQ(g_pInstrument->m_strLogicAddress, "07");

        frame->m_bPortReopenPending = FALSE;
        BYTE pdu[MODBUS_PDU_ROOM];
        // Twelve bytes are one for the function, two for the start, two for the count, one for the
        // byte count and six for three registers.
        EXPECT_EQ(BuildModbusRtuRequest("W80=9600,E,8,1", pdu), 12) << p->label;
        EXPECT_TRUE(frame->m_bPortReopenPending);
    }
}

TEST_F(ModbusTablesTest, ResetCodesComeFromTheSettings)
{
    // A reset is a write to 0xE0A0 whose value selects the kind. The code in the text and the
    // selector need not agree: on the Kdx7300 family 00013 gives selector 3, while 00003 is
    // unknown there. On the Kdx52x family it is the other way round.
    const struct {
        InstrumentPreset instrument;
        const char* code;
        const char* selector; // "" when the table does not know the code
    } defaults[] = {
        {kLetterIX, "00001", "0001"}, {kLetterIX, "00005", "0005"}, {kLetterIX, "00002", ""},
        {kLetterIX, "00004", ""},     {kIZ, "00005", "0005"},       {kIZ, "00001", ""},
        {kKdx526, "00001", "0001"},   {kKdx526, "00003", "0003"},   {kKdx526, "00004", "0004"},
        {kKdx526, "00013", ""},       {kKdx526, "00005", ""},       {kKdx7300, "00001", "0001"},
        {kKdx7300, "00002", "0002"},  {kKdx7300, "00013", "0003"},  {kKdx7300, "00003", ""},
        {kKdx7300, "00004", "0004"},
    };
    for (const auto& c : defaults) {
        Use(c.instrument);
        // For an unknown code the expected text is empty, meaning that no request is built.
        CString expected = *c.selector ? CString("10E0A0000102") + c.selector : CString();
        EXPECT_EQ(BuildModbusAsciiRequest(CString("W9F=") + c.code), expected) << c.instrument.label << " " << c.code;
    }

    Use(kKdx526);
    // A code from the settings replaces the default and is not added to it. 54321 now gives
    // selector 4, and the former 00004 no longer matches a row.
    ASSERT_TRUE(WriteProfileString(RESET_CODES_SECTION, "Full", "54321"));
    EXPECT_EQ(GetResetCode(RESET_CODE_FULL), "54321");
    EXPECT_EQ(BuildModbusAsciiRequest("W9F=54321"), "10E0A00001020004");
    EXPECT_EQ(BuildModbusAsciiRequest("W9F=00004"), "");

    // A code that is not five digits would match other codes' texts: it
    // disables its row instead.
    for (const char* bad : {"", "0", "1234", "123456", "12a45"}) {
        ASSERT_TRUE(WriteProfileString(RESET_CODES_SECTION, "InitEn", bad));
        // A malformed entry does not fall back to the default either, so W9F=00001, which gave
        // selector 1 before, must now build nothing.
        EXPECT_EQ(GetResetCode(RESET_CODE_INIT_EN), "") << bad;
        EXPECT_EQ(BuildModbusAsciiRequest("W9F=00001"), "") << bad;
    }
}

} // namespace
