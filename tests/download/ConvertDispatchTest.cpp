// The conversion of a downloaded item: the save dialog, the header of the
// table, the converter of its type, the time ordering and the settings.
#include <gtest/gtest.h>

#include <filesystem>

#include "instrument/StampGate.h"
#include "ConvertFixture.h"
#include "download/ConvertCommon.h"
#include "download/ConvertHeader.h"
#include "download/ConvertTables.h"
#include "instrument/ArchiveSetup.h"
#include "instrument/Variables.h"
#include "platform/Profile.h"

namespace {

using korvane::test::ReadFileBytes;

// Answers the save dialog with a path (or Cancel) and records what it was
// asked.
class DispatchFrame : public ConvertTestFrame {
public:
    BOOL AskConversionOutputPath(const CString& folder, const CString& defaultName, const CString& extension,
                                 const CString& filter, BOOL confirmOverwrite, CString* path) override
    {
        asked.push_back({folder.str(), defaultName.str(), extension.str(), filter.str(), confirmOverwrite != FALSE});
        pausedWhileAsked = m_bLinkPaused != FALSE;
        if (answer.empty())
            return FALSE;
        *path = answer.c_str();
        return TRUE;
    }
    struct Question {
        std::string folder, defaultName, extension, filter;
        bool confirmOverwrite;
    };
    void ShowDownloadMessage(int, const CString& text, const CString&) override { notices.push_back(text.str()); }
    std::vector<Question> asked;
    std::vector<std::string> notices;
    std::string answer;
    bool pausedWhileAsked = false;
};

class ConvertDispatchTest : public ConvertTest {
protected:
    void SetUp() override
    {
        ConvertTest::SetUp();
        SetLangString(60666, "Energy files|*.enr;*.ENR|Flash files|*.fen;*.FEN|Minmax files|*.mmx;*.MMX|"
                             "Harmonic files|*.har|Periodic files|*.per|Vdrop files|*.vdr|Mam files|*.mam|"
                             "Event files|*.evl");
        SetLangString(60156, "E1\tE2\tE3\tE4\tE5\tE6\tE7\tE8");
        SetLangString(452, "W1\tW2\tW3\tW4\tW5\tW6\tW7\tW8\tW9\tW10");
        SetLangString(62611, "Event");
        SetLangString(60015, "Code");
        SetLangString(60016, "Value");
        SetLangString(61426, "None");
        SetLangString(60140, "Recording");
        // A pack of other words than the English one, in another order.
        SetLangString(63943, "Roh in @: ein Satz ohne Zeit");
        SetLangString(63944, "Roh in @: %d Sätze ohne Zeit");
        frame.reset();
        auto dispatch = std::make_unique<DispatchFrame>();
        d = dispatch.get();
        frame = std::move(dispatch);
        frame->m_chDecimalSep = '.';
        inst = g_pInstrument;
        frame->m_strDownloadPath = dir.c_str();
        frame->m_bLinkPaused = FALSE;
    }
    // Runs the conversion of a raw file of that kind into `output` (empty:
    // Cancel).
    void Convert(const std::string& kind, const std::string& raw, const std::string& output)
    {
        frame->m_strDownloadKind = kind.c_str();
        frame->m_strDownloadFile = Write("DLoad1.dat", raw).c_str();
        d->answer = output;
        frame->ConvertDownloadedFile();
    }
    std::string Header(const std::string& kind, const std::string& raw, const std::string& output)
    {
        return BuildConvertedFileHeader(kind.c_str(), Write("DLoad1.dat", raw).c_str(), output.c_str()).str();
    }
    static bool AllLinesEndCrLf(const std::string& text)
    {
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
                return false;
        return text.empty() || text.back() == '\n';
    }
    // A first line: 39 characters, then the code text.
    static std::string FirstLine(const std::string& codes, const std::string& code = "0000")
    {
        std::string line = "R84.001" + code;
        line.resize(39, '0');
        return line + codes + "\r\n";
    }
    // A periodic file of recording 000A and variables 01 and 02: its first
    // line (the variable list after its last comma), the block head, then
    // records of 12 characters of stamp and two samples.
    static std::string PeriodicRaw(const std::string& records)
    {
        std::string setup = "R84.001000A";
        setup.resize(38, '0');
        return setup + ",0102\r\n" + "B0K0" + std::string(44, 'h') + "29" + std::string(8, 'h')
            + std::string(8 * 41, 't') + records;
    }
    DispatchFrame* d = nullptr;
};

TEST_F(ConvertDispatchTest, TypeTwoIsSavedAsTypeThreeAndTheFolderIsRemembered)
{
    Identify("ZZZZ00000", "KDX 1000", "1.00");
    const std::string sub = dir + "/MixedCase Folder";
    std::filesystem::create_directories(sub);
    // One min/max record of the two quantities, 21/03/07 09:30:45.
    const std::string block = std::string(42, 'h') + "0002" + std::string(8, 'h') + std::string(16, 't')
        + "070315091E2D" "04D28000" "04D20000" "03B60000" "079E0000";
    Convert("fen", FirstLine("6466") + FormatC("%04X", static_cast<unsigned>(block.size() + 4)).str() + block + "\r\n",
            sub + "/table.mmx");
    ASSERT_EQ(d->asked.size(), 1u);
    EXPECT_EQ(d->asked[0].folder, dir);
    EXPECT_EQ(d->asked[0].extension, "MMX");
    EXPECT_EQ(d->asked[0].filter, "Minmax files|*.mmx;*.MMX|");
    EXPECT_TRUE(d->asked[0].confirmOverwrite);
    EXPECT_TRUE(d->pausedWhileAsked);
    EXPECT_FALSE(frame->m_bLinkPaused);
    EXPECT_EQ(frame->m_strDownloadKind, "MMX");
    const std::string table = ReadFileBytes(sub + "/table.mmx");
    EXPECT_NE(table.find("Date\tTime\t"), std::string::npos) << table;
    EXPECT_TRUE(AllLinesEndCrLf(table)) << table;
    EXPECT_EQ(g_pArchiveSetup->m_anQuantity[0], 0);
    EXPECT_EQ(g_pArchiveSetup->m_anQuantity[1], 2);
    // The settings as another reader of the INI file sees them.
    const std::string script = "import configparser,sys\nc=configparser.RawConfigParser()\nc.optionxform=str\n"
                               "c.read(sys.argv[1])\ns={n.lower():n for n in c.sections()}\n"
                               "print(c[s['general']]['DlPath'])\nprint(c[s['flash setup']]['MMX'])\n";
    const std::string py = Write("read.py", script);
    const std::string cmd = "python3 '" + py + "' '" + GetProfilePath().str() + "' > '" + Path("read.txt") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadFileBytes(GetProfilePath().str());
    EXPECT_EQ(ReadFileBytes(Path("read.txt")), sub + "\n" + sub + "/table.mmx\n");
    // The next save dialog opens there.
    Convert("FEN", FirstLine("6466"), "");
    ASSERT_EQ(d->asked.size(), 2u);
    EXPECT_EQ(d->asked[1].folder, sub);
}

TEST_F(ConvertDispatchTest, CancelMakesNoFileAndNoSetting)
{
    Identify("ZZZZ00000", "KDX 1000", "1.00");
    WriteProfileString("FLASH SETUP", "EVL", nullptr);
    Convert("EVL", FirstLine(""), "");
    EXPECT_EQ(d->asked.size(), 1u);
    EXPECT_EQ(GetProfileString("FLASH SETUP", "EVL", "none"), "none");
    EXPECT_EQ(frame->m_strDownloadPath, dir.c_str());
    EXPECT_FALSE(frame->m_bLinkPaused);
    EXPECT_TRUE(std::filesystem::exists(Path("DLoad1.dat")));
}

TEST_F(ConvertDispatchTest, EventsOfAModelWithoutRowsGetTheHeaderAlone)
{
    Identify("ZZZZ00000", "KDX 1000", "1.00");
    Convert("EVL", FirstLine("") + "B0K1" "0102030405060708\r\n", Path("events.evl"));
    EXPECT_EQ(ReadFileBytes(Path("events.evl")), "Date\tTime\tEvent\tCode\tValue\r\n");
    EXPECT_EQ(GetProfileString("FLASH SETUP", "EVL", ""), Path("events.evl"));
    EXPECT_FALSE(std::filesystem::exists(Path("disorder.tEVL")));
}

TEST_F(ConvertDispatchTest, MinAvgMaxRowsAreOrderedAndNoTemporaryFileRemains)
{
    Identify("XAAX00000", "KDX 526", "1.00");
    inst->m_fMsv = 400.0f;
    inst->m_fKtv = 1.0f;
    // Two records, the later one first.
    const std::string raw = "1\r\nHEAD0000" "28221530" "000000004000" "\r\nHEAD0000" "28211405" "000000004000\r\n";
    Convert("Mam", raw, Path("table.mam"));
    const std::string table = ReadFileBytes(Path("table.mam"));
    // Rows use the user's date and time separators.
    const char d = StampStyle::Frame().date, t = StampStyle::Frame().time;
    auto row = [&](const char* day, const char* month, const char* h, const char* m) {
        return std::string(day) + d + month + d + "05\t" + h + t + m + t + "00";
    };
    const size_t first = table.find(row("02", "02", "14", "05"));
    const size_t second = table.find(row("03", "02", "15", "30"));
    ASSERT_NE(first, std::string::npos) << table;
    ASSERT_NE(second, std::string::npos) << table;
    EXPECT_LT(first, second);
    EXPECT_EQ(table.rfind("Date\tTime\t", first), table.find("Date\tTime\t")) << table;
    EXPECT_LT(table.find(" FS="), first);
    EXPECT_TRUE(AllLinesEndCrLf(table)) << table;
    EXPECT_FALSE(std::filesystem::exists(Path("disorder.tMam")));
    EXPECT_FALSE(std::filesystem::exists(Path("disorder.tMAM")));
    EXPECT_FALSE(std::filesystem::exists(Path("disorder1.tmp")));
    EXPECT_EQ(GetProfileString("FLASH SETUP", "MAM", ""), Path("table.mam"));
}

// Records whose time stamp cannot be a date and time are no rows; the
// conversion says how many were left out and where the download is kept.
TEST_F(ConvertDispatchTest, RecordsWithImpossibleTimeStampsAreLeftOutAndCounted)
{
    Identify("XAAX00000", "KDX 526", "1.00");
    inst->m_fMsv = 400.0f;
    inst->m_fKtv = 1.0f;
    // Packed day, hours and minutes: 3 Feb 05 15:30 and 2 Feb 05 14:05 are
    // real; day 400 of the year, hour 24, "C3" minutes and minute 60 are not.
    const std::string raw = "1\r\nHEAD0000" "28221530" "000000004000"
                            "\r\nHEAD0000" "29901530" "000000004000"
                            "\r\nHEAD0000" "28222400" "000000004000"
                            "\r\nHEAD0000" "282200C3" "000000004000"
                            "\r\nHEAD0000" "28221260" "000000004000"
                            "\r\nHEAD0000" "28211405" "000000004000\r\n";
    Convert("Mam", raw, Path("table.mam"));
    const std::string table = ReadFileBytes(Path("table.mam"));
    // Rows use the user's date and time separators.
    const char ds = StampStyle::Frame().date, t = StampStyle::Frame().time;
    auto stamp = [&](const char* day, const char* month, const char* h, const char* m) {
        return std::string(day) + ds + month + ds + "05\t" + h + t + m + t + "00";
    };
    EXPECT_NE(table.find(stamp("03", "02", "15", "30")), std::string::npos) << table;
    EXPECT_NE(table.find(stamp("02", "02", "14", "05")), std::string::npos) << table;
    EXPECT_EQ(table.find(std::string("24") + t + "00" + t + "00"), std::string::npos) << table;
    EXPECT_EQ(table.find(std::string(1, t) + "C3" + t), std::string::npos) << table;
    EXPECT_EQ(table.find(std::string("12") + t + "60" + t), std::string::npos) << table;
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 5) << table; // scales, blank, titles, two rows
    // What the user is told is the pack's text with the count and the raw download.
    ASSERT_EQ(d->notices.size(), 1u);
    EXPECT_EQ(d->notices[0], "Roh in " + Path("DLoad1.dat") + ": 4 Sätze ohne Zeit");
}

TEST_F(ConvertDispatchTest, TheLeftOutMessageIsThePacksTextFilledIn)
{
    struct Case {
        int count;
        const char* raw;
        const char* text;
    };
    // A path with a percent sign or an "@" goes in as it stands.
    for (const Case& c : {Case {1, "/d/DLoad1.dat", "Roh in /d/DLoad1.dat: ein Satz ohne Zeit"},
                          Case {2, "/d/DLoad2.dat", "Roh in /d/DLoad2.dat: 2 Sätze ohne Zeit"},
                          Case {1500, "/d/%d@s/DLoad3.dat", "Roh in /d/%d@s/DLoad3.dat: 1500 Sätze ohne Zeit"}})
        EXPECT_EQ(RecordsLeftOutText(c.count, c.raw).str(), c.text) << c.count;
    // A pack text with a conversion it cannot fill is shown as it stands.
    SetLangString(63944, "Roh in @: %s Sätze");
    EXPECT_EQ(RecordsLeftOutText(3, "/d/x").str(), "Roh in /d/x: %s Sätze");
}

TEST(ConvertTimeStamps, HexStampsThatCannotBeADateAndTime)
{
    // YYMMDDhhmmss in hex pairs: "21/16/18 82:37:13" and "210/12/07" as a
    // table once showed them, a letter, a sign, hour 24, minute 60, month 0.
    for (const char* stamp : {"12101552250D", "070CD2001B00", "0C0C0G001B00", "-C0C01001B00", "0C031F183B00",
                              "0C031F173C00", "0C001F173B00", "0C031F173B3C", "640C1F173B00"})
        EXPECT_FALSE(StampGate::PassHex(stamp)) << stamp;
    for (const char* stamp : {"0C031F173B00", "630C1F173B3B", "18020100000a", "000000000000"})
        EXPECT_TRUE(StampGate::PassHex(stamp)) << stamp;
}

TEST_F(ConvertDispatchTest, PeriodicFilesAreAddedToWithoutAQuestion)
{
    Identify("ZZZZ00000", "KDX 1000", "1.00");
    const std::string out = Write("samples.per", "earlier\r\n");
    // One record, 21/03/07 09:30:45.
    const std::string raw = PeriodicRaw("070315091E2D" "000003B60000" "000030390000");
    Convert("PER", raw, out);
    ASSERT_EQ(d->asked.size(), 1u);
    EXPECT_FALSE(d->asked[0].confirmOverwrite);
    std::string table = ReadFileBytes(out);
    const std::string titles = "Date\tTime\t" + GetRecordVariableLabel(1).str() + "\t" + GetRecordVariableLabel(2).str()
        + "\r\n";
    EXPECT_EQ(table.substr(0, 28), "earlier\r\nRecording=0010\r\nDat");
    EXPECT_NE(table.find("Recording=0010\r\n" + titles), std::string::npos) << table;
    // The same recording again: no second header.
    Convert("PER", raw, out);
    table = ReadFileBytes(out);
    EXPECT_EQ(table.find("Recording", table.find("Recording") + 1), std::string::npos) << table;
    EXPECT_TRUE(AllLinesEndCrLf(table));
    // Another variable list, and a recording code of five digits: new
    // headers, the code whole.
    EXPECT_EQ(Header("PER", FirstLine("01", "000A"), out).substr(0, 16), "Recording=0010\r\n");
    EXPECT_EQ(Header("PER", FirstLine("0102", "2710"), out).substr(0, 17), "Recording=10000\r\n");
    Write("rec.per", "Recording=10000\r\n" + titles);
    EXPECT_EQ(Header("PER", FirstLine("0102", "2711"), Path("rec.per")).substr(0, 17), "Recording=10001\r\n");
    EXPECT_EQ(Header("PER", FirstLine("0102", "2710"), Path("rec.per")), "");
}

// A periodic download converted again into the table of the same recording:
// the records the table lacks are added under its header, the others not
// a second time.
TEST_F(ConvertDispatchTest, PeriodicRecordsNewerThanTheTableAreAppended)
{
    Identify("ZZZZ00000", "KDX 1000", "1.00");
    std::string setup = "R84.001000A";
    setup.resize(38, '0');
    setup += ",0102";
    auto raw = [&](const std::string& records) {
        return setup + "\r\n" + "B0K0" + std::string(44, 'h') + "29" + std::string(8, 'h') + std::string(8 * 41, 't')
            + records;
    };
    const std::string first = "070315091E2D" "000003B60000" "000030390000";   // 21/03/07 09:30:45
    const std::string second = "070315092D00" "000003B60000" "000030390000";  // 21/03/07 09:45:00
    const std::string third = "0703150A0000" "000003B60000" "000030390000";   // 21/03/07 10:00:00
    const std::string out = Path("samples.per");
    Convert("PER", raw(first + second), out);
    std::string table = ReadFileBytes(out);
    ASSERT_NE(table.find("Recording=0010\r\n"), std::string::npos) << table;
    ASSERT_NE(table.find("09:45:00"), std::string::npos) << table;
    WriteProfileString("FLASH SETUP", "PER", nullptr);

    Convert("PER", raw(first + second + third), out);
    table = ReadFileBytes(out);
    EXPECT_EQ(table.find("Recording", table.find("Recording") + 1), std::string::npos) << table;
    auto count = [&](const std::string& text) {
        int n = 0;
        for (size_t at = table.find(text); at != std::string::npos; at = table.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("09:30:45"), 1) << table;
    EXPECT_EQ(count("09:45:00"), 1) << table;
    EXPECT_EQ(count("10:00:00"), 1) << table;
    EXPECT_LT(table.find("09:45:00"), table.find("10:00:00"));
    EXPECT_TRUE(AllLinesEndCrLf(table)) << table;
    EXPECT_EQ(GetProfileString("FLASH SETUP", "PER", ""), out);
    EXPECT_FALSE(std::filesystem::exists(Path("disorder.tPER")));
}

// Instruments with the memory letters R and D put a periodic table in time
// order through a temporary file: converted again into the same table, it
// gets no second header and only the records it lacks, in time order.
class OrderedPeriodicTest : public ConvertDispatchTest {
protected:
    void SetUp() override
    {
        ConvertDispatchTest::SetUp();
        Identify("ZZZZ00000", "KDX 1000", "1.00");
        inst->m_strMemoryTypes = "RD";
        setup = "R84.001000A";
        setup.resize(38, '0');
        setup += ",0102";
    }
    void TearDown() override
    {
        inst->m_strMemoryTypes = "";
        ConvertDispatchTest::TearDown();
    }
    // A raw periodic file with these records (year, month, day, hour,
    // minute, second in hexadecimal pairs, then the two samples).
    std::string Raw(const std::vector<std::string>& stamps) const
    {
        std::string raw = setup + "\r\n" + "B0K0" + std::string(44, 'h') + "29" + std::string(8, 'h')
            + std::string(8 * 41, 't');
        for (const std::string& stamp : stamps)
            raw += stamp + "000003B60000" "000030390000";
        return raw;
    }
    static int Count(const std::string& table, const std::string& text)
    {
        int n = 0;
        for (size_t at = table.find(text); at != std::string::npos; at = table.find(text, at + 1))
            ++n;
        return n;
    }
    std::string setup;
    const std::string t0930 = "070315091E2D", t0945 = "070315092D00", t1000 = "0703150A0000",
                      t1015 = "0703150A0F00";
};

TEST_F(OrderedPeriodicTest, ConvertedAgainAddsOnlyTheNewerRowsInTimeOrder)
{
    const std::string out = Path("samples.per");
    Convert("PER", Raw({t0945, t0930}), out);
    std::string table = ReadFileBytes(out);
    ASSERT_EQ(Count(table, "Recording=0010\r\n"), 1) << table;
    ASSERT_LT(table.find("09:30:45"), table.find("09:45:00")) << table;

    Convert("PER", Raw({t1015, t0945, t1000, t0930}), out);
    table = ReadFileBytes(out);
    EXPECT_EQ(Count(table, "Recording"), 1) << table;
    EXPECT_EQ(Count(table, "Date\tTime"), 1) << table;
    for (const char* time : {"09:30:45", "09:45:00", "10:00:00", "10:15:00"})
        EXPECT_EQ(Count(table, time), 1) << time << "\n" << table;
    EXPECT_LT(table.find("09:45:00"), table.find("10:00:00"));
    EXPECT_LT(table.find("10:00:00"), table.find("10:15:00"));
    EXPECT_TRUE(AllLinesEndCrLf(table)) << table;
    EXPECT_TRUE(d->messages.empty());
    EXPECT_FALSE(std::filesystem::exists(Path("disorder.tPER")));
}

// A temporary table left by a conversion whose ordering failed is neither
// emptied nor taken for the table: it is kept aside, and the user told.
TEST_F(OrderedPeriodicTest, LeftoverTemporaryTableIsKeptAside)
{
    const std::string out = Path("samples.per");
    Convert("PER", Raw({t0930}), out);
    const std::string before = ReadFileBytes(out);
    // The same header as the table's, and a row found nowhere else.
    const std::string leftover = before + "21/03/07\t09:40:00\t1\t2\r\n";
    Write("disorder.tPER", leftover);

    Convert("PER", Raw({t0930, t0945}), out);
    const std::string table = ReadFileBytes(out);
    EXPECT_EQ(Count(table, "Recording"), 1) << table;
    EXPECT_EQ(Count(table, "09:30:45"), 1) << table;
    EXPECT_EQ(Count(table, "09:45:00"), 1) << table;
    EXPECT_EQ(table.substr(0, before.size()), before);
    EXPECT_EQ(ReadFileBytes(Path("disorder.tPER.1")), leftover);
    ASSERT_EQ(d->messages.size(), 1u);
    EXPECT_NE(d->messages[0].find(Path("disorder.tPER.1")), std::string::npos) << d->messages[0];
    EXPECT_FALSE(std::filesystem::exists(Path("disorder.tPER")));

    // A table given the temporary file's name is refused, not emptied.
    const std::string named = Write("disorder.tPER", before);
    Convert("PER", Raw({t0930}), named);
    EXPECT_EQ(ReadFileBytes(named), before);
    EXPECT_EQ(d->messages.size(), 2u);
}

// A conversion that brings no record leaves no table of titles alone: a
// new table is not made, a table it wrote over or added to is left as it
// was, and the user is told which.
TEST_F(ConvertDispatchTest, AConversionWithoutRecordsLeavesNoTableOfTitlesAlone)
{
    SetLangString(63942, "Unchanged:");
    SetLangString(63981, "No table.");
    SetLangString(63982, "As it was:");
    SetLangString(63985, "No @ records.");
    const std::string perRecord = "070315091E2D" "000003B60000" "000030390000"; // 21/03/07 09:30:45
    const std::string mamTable = "\t\tV FS=400.00\r\n\r\nDate\tTime\tV m\tV A\tV M\r\n01/02/05\t14:05:00\t1\t2\t3\r\n";
    const std::string type11 = std::string("HDR00000") + "453009210307" + "1388" + "24" + "00" + "40" + "01"
        + "800000000000" + "200000000000" + "0004" + "0000" + "0064" + "\r\n";
    struct Case {
        const char* what;
        const char* serial;
        const char* model;
        const char* kind;
        std::string before; // the table before; "-" none
        std::string raw;
        std::vector<std::string> notices; // what the user is told; the path follows a ':'
        bool tableAfter;                  // a table is there afterwards (the one before, when there was one)
    };
    auto FileNameOf = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
    const Case cases[] = {
        {"a new periodic table", "ZZZZ00000", "KDX 1000", "PER", "-", PeriodicRaw(""), {"No Periodic records.\nNo table."},
         false},
        {"the same recording, nothing newer", "ZZZZ00000", "KDX 1000", "PER",
         "Recording=0010\r\nDate\tTime\t" + GetRecordVariableLabel(1).str() + "\t" + GetRecordVariableLabel(2).str()
             + "\r\n21/03/07\t09:30:45\t1\t2\r\n",
         PeriodicRaw(perRecord), {"Unchanged:\n@"}, true},
        {"another recording: its header is taken off again", "ZZZZ00000", "KDX 1000", "PER",
         "Recording=0009\r\nDate\tTime\tx\r\n21/03/07\t09:30:45\t1\r\n", PeriodicRaw(""), {"Unchanged:\n@"}, true},
        {"a min/avg/max table written over", "XAAX00000", "KDX 526", "MAM", mamTable, "1\r\n", {"Unchanged:\n@"},
         true},
        {"a new min/avg/max table", "XAAX00000", "KDX 526", "MAM", "-", "1\r\n", {"No Mam records.\nNo table."},
         false},
        {"every record left out for its stamp", "XAAX00000", "KDX 526", "MAM", "-",
         "1\r\nHEAD0000" "29901530" "000000004000\r\n", {"Roh in " + Path("DLoad1.dat") + ": ein Satz ohne Zeit", "No table."},
         false},
        {"a whole table written over", "XAAX00000", "KDX 526", "WFC", "old samples\r\n01/01/01\t00:00:00\t1\r\n",
         type11, {"Unchanged:\n@"}, true},
        {"a new whole table", "XAAX00000", "KDX 526", "WFC", "-", type11, {"No Wave sample records.\nNo table."},
         false},
    };
    SetLangString(60666, "Energy files|*.enr|Flash files|*.fen|Minmax files|*.mmx|Harmonic files|*.har|"
                         "Periodic files|*.per|Vdrop files|*.vdr|Mam files|*.mam|Event files|*.evl|"
                         "Wc1 files|*.wc1|Wc2 files|*.wc2|Wave sample files|*.wfc");
    inst->m_fMsv = 400.0f;
    inst->m_fKtv = 1.0f;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Identify(c.serial, c.model, "1.00");
        const std::string out = Path("table" + std::to_string(++n) + "." + c.kind);
        if (c.before != "-")
            Write(FileNameOf(out), c.before);
        WriteProfileString("FLASH SETUP", c.kind, nullptr);
        d->notices.clear();
        d->messages.clear();
        Convert(c.kind, c.raw, out);
        std::vector<std::string> expected;
        for (std::string text : c.notices) {
            if (const size_t at = text.find('@'); at != std::string::npos)
                text.replace(at, 1, out);
            expected.push_back(text);
        }
        EXPECT_EQ(d->notices, expected);
        EXPECT_TRUE(d->messages.empty()) << ::testing::PrintToString(d->messages);
        EXPECT_EQ(std::filesystem::exists(out), c.tableAfter);
        if (c.before != "-") {
            EXPECT_EQ(ReadFileBytes(out), c.before);
        }
        // The setting names a table only where one is.
        EXPECT_EQ(GetProfileString("FLASH SETUP", c.kind, "none") != "none", c.tableAfter);
        for (const char* scratch : {"disorder1.tmp", "disorder.tPER", "disorder.tMAM", "disorder.tWFC"})
            EXPECT_FALSE(std::filesystem::exists(Path(scratch))) << scratch;
    }

    // A download whose first line does not say what its values are: no
    // converter runs, and no empty table is left.
    Identify("ZZZZ00000", "KDX 1000", "1.00");
    d->notices.clear();
    d->messages.clear();
    Convert("HAR", FirstLine(""), Path("none.har"));
    EXPECT_FALSE(std::filesystem::exists(Path("none.har")));
    ASSERT_EQ(d->messages.size(), 1u);
    EXPECT_NE(d->messages[0].find("does not describe its values"), std::string::npos) << d->messages[0];
    EXPECT_EQ(d->notices, std::vector<std::string>{"No table."});
    const std::string kept = Write("kept.har", "Date\tTime\r\n01/01/01\t00:00:00\t1\r\n");
    Convert("HAR", FirstLine(""), kept);
    EXPECT_EQ(ReadFileBytes(kept), "Date\tTime\r\n01/01/01\t00:00:00\t1\r\n");
    EXPECT_EQ(d->notices.back(), "As it was:\n" + kept);
}

// A converter that could not read its file leaves no "FLASH SETUP" entry
// pointing at a table that was not made.
TEST_F(ConvertDispatchTest, FailedWholeTableConversionRecordsNoTable)
{
    Identify("ZZZZ00000", "KDX 1000", "1.00");
    WriteProfileString("FLASH SETUP", "VDR", nullptr);
    frame->m_strDownloadKind = "VDR";
    frame->m_strDownloadFile = Path("missing.dat").c_str();
    d->answer = Path("drops.vdr");
    frame->ConvertDownloadedFile();
    EXPECT_EQ(GetProfileString("FLASH SETUP", "VDR", "none"), "none");
    EXPECT_FALSE(d->messages.empty());
}

TEST_F(ConvertDispatchTest, EnergyTitles)
{
    Identify("ZZZZ00000", "KDX 1000", "1.00");
    const std::string out = Path("energy.enr");
    // Exactly 8 codes: the whole title text, whatever the codes.
    EXPECT_EQ(Header("FEN", FirstLine("FFFFFFFFFFFFFFFF"), out), "Date\tTime\tE1\tE2\tE3\tE4\tE5\tE6\tE7\tE8\r\n");
    // Nine codes: one title each; unknown codes keep their characters.
    EXPECT_EQ(Header("FEN", FirstLine("3033311C322E2F1D99"), out),
              "Date\tTime\tE1\tE3\tE2\tE4\tE5\tE6\tE7\tE8\t99\r\n");
    // A lower-case pair ends the list.
    EXPECT_EQ(Header("FEN", FirstLine("30331e3131"), out), "Date\tTime\tE1\tE3\r\n");
    Identify("WAAH12345", "KDX 9300", "2.00");
    EXPECT_EQ(Header("FEN", FirstLine("30331E"), out), "Date\tTime\tW1\tW3\t1E\r\n");
    // A table that already holds titles gets none.
    Write("energy.enr", "Date\tTime\r\n");
    EXPECT_EQ(Header("FEN", FirstLine("30331E"), out), "");
}

TEST_F(ConvertDispatchTest, HarmonicsTitlesMatchTheRows)
{
    const std::string out = Path("none.har");
    auto columns = [](const std::string& header) {
        return static_cast<int>(std::count(header.begin(), header.end(), '\t')) + 1;
    };
    const int lead = 2; // date and time
    Identify("ZZZZ00000", "KDX 7110", "1.00 xxxxxC");
    EXPECT_EQ(columns(Header("HAR", FirstLine("7979"), out)), lead + 6 * 50);
    Identify("WAAH12345", "KDX 9300", "1.00 xxxxxD");
    EXPECT_EQ(columns(Header("HAR", FirstLine("7979"), out)), lead + 7 * 50);
    // Rows of 25 orders carry order 0 too: one more title per slot.
    Identify("XAAX00000", "KDX 526", "1.00");
    const std::string header = Header("HAR", FirstLine("7B79"), out);
    EXPECT_EQ(columns(header), lead + 6 * 26);
    const std::string v1 = GetVariableShortName(1).str();
    EXPECT_EQ(header.substr(0, 10 + 5 + v1.size() + 4), "Date\tTime\tNone\t" + v1 + "[1]\t");
    EXPECT_EQ(header.substr(header.size() - 6), "[25]\r\n");
    g_anHarmonicsSlotCode[6] = 55;
    Header("HAR", FirstLine("7B79"), out);
    EXPECT_EQ(std::vector<int>(g_anHarmonicsSlotCode, g_anHarmonicsSlotCode + 7),
              (std::vector<int>{100, -1, 102, -1, -1, -1, 55}));
}

TEST_F(ConvertDispatchTest, ArchiveFullScalesQuantitiesAndMasks)
{
    Identify("ZZZZ00000", "KDX 1000", "1.00");
    frame->m_chDecimalSep = ',';
    g_pArchiveSetup->m_nCtRatio = 1;
    g_pArchiveSetup->m_nVtRatio = 1;
    const std::string out = Path("arch.mmx");
    const std::string header = Header("MMX", FirstLine("6466"), out);
    EXPECT_EQ(std::vector<int>(g_pArchiveSetup->m_anQuantity, g_pArchiveSetup->m_anQuantity + 12),
              (std::vector<int>{0, 2, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99}));
    const float v0 = GetQuantityFullScale(0, 1.0f, 1.0f);
    const float v2 = GetQuantityFullScale(2, 1.0f, 1.0f);
    CString fs0 = FormatC("%.2f", static_cast<double>(v0));
    CString fs2 = FormatC("%.2f", static_cast<double>(v2));
    fs0.Replace('.', ',');
    fs2.Replace('.', ',');
    const std::string u0 = FormatPrefixedQuantityUnit(v0, 0).str();
    const std::string u2 = FormatPrefixedQuantityUnit(v2, 2).str();
    EXPECT_EQ(header, "\t\t" + u0 + " FS=" + fs0.str() + "\t\t" + u2 + " FS=" + fs2.str() + "\t\r\n\r\nDate\tTime\t" + u0
                  + " m\t" + u0 + " M\t" + u2 + " m\t" + u2 + " M\r\n");
    // The same archive again into a file ending in it: no header.
    Write("arch.mmx", header + "01/01/07\t00:00\t1\t2\r\n");
    EXPECT_EQ(Header("MMX", FirstLine("6466"), out), "");
    // No code pair: two empty lines and the leading titles.
    EXPECT_EQ(Header("MMX", FirstLine("6"), Path("x.mmx")), "\r\n\r\nDate\tTime\t\r\n");

    // Descriptors of the second line go to the pairs in order.
    inst->m_strNmField = "1";
    std::string second(58, '0');
    second.replace(46, 4, "0000");
    second += "0000" "2034" "0000" "3010" + std::string(32, '0');
    const std::string described = Header("MMX", FirstLine("6466") + second + "\r\n", Path("d.mmx"));
    const std::string lastLine = described.substr(described.rfind("Date\tTime\t"));
    EXPECT_EQ(lastLine, "Date\tTime\t" + FormatFieldQuantityUnit("2034", 0).str() + " m\t"
                  + FormatFieldQuantityUnit("2034", 0).str() + " M\t" + FormatFieldQuantityUnit("3010", 2).str()
                  + " m\t" + FormatFieldQuantityUnit("3010", 2).str() + " M\r\n");

    // The min/avg/max mask: b0 is event quantity 1, b25 quantity 25.
    inst->m_strNmField = "";
    auto mam = [&](const char* mask) {
        std::string line = "R81_00000000,1,0" + std::string(mask) + "\r\n";
        return Header("MAM", line, Path("m.mam"));
    };
    const std::string n1 = FormatPrefixedEventName(0, 1).str();
    const std::string n25 = FormatPrefixedEventName(0, 25).str();
    EXPECT_NE(mam("8000000").find("Date\tTime\t" + n1 + " m\t" + n1 + " A\t" + n1 + " M\r\n"), std::string::npos);
    EXPECT_NE(mam("0000004").find("Date\tTime\t" + n25 + " m\t" + n25 + " A\t" + n25 + " M\r\n"),
              std::string::npos);
}

TEST_F(ConvertDispatchTest, TablesFromTheFileStayInBounds)
{
    // Offsets far outside the second line, too many pairs, pairs that are
    // not numbers: nothing is read or written out of bounds (ASan).
    inst->m_strNmField = "1";
    for (const char* k : {"7FFF", "8000", "FFFF"}) {
        std::string second(46, '0');
        second += std::string(k) + std::string(60, '1');
        const std::string header = Header("MMX", FirstLine("6466") + second + "\r\n", Path("k.mmx"));
        EXPECT_NE(header.find("Date\tTime\t"), std::string::npos) << k;
    }
    std::string pairs;
    for (int i = 0; i < 20; ++i)
        pairs += "64";
    Header("MMX", FirstLine(pairs), Path("p.mmx"));
    EXPECT_EQ(g_pArchiveSetup->m_anQuantity[11], 0);
    pairs.clear();
    for (int i = 0; i < 60; ++i)
        pairs += "01";
    const std::string samples = Header("PER", FirstLine(pairs), Path("s.per"));
    EXPECT_EQ(std::count(samples.begin(), samples.end(), '\t'), 1 + 41);
    EXPECT_EQ(g_anSampleColumnCode[40], RecordVariableToVariableCode(1));
    EXPECT_EQ(Header("PER", FirstLine("01zz02"), Path("t.per")).find("zz"), std::string::npos);
    inst->m_strNmField = "";
    Header("HAR", FirstLine("zz7F7F7F7F7F7F7F7F"), Path("h.har"));
    EXPECT_EQ(g_anHarmonicsSlotCode[6], 106);
}

} // namespace
