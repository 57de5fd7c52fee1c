// Language files, the log file, the desktop file type and the transfer
// parameters of the settings file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>
#include <regex>
#include <string>

#include "TessalyTestSupport.h"
#include "loaders/tessaly/FileType.h"
#include "loaders/tessaly/LanguageTexts.h"
#include "loaders/tessaly/LogFile.h"
#include "loaders/tessaly/Settings.h"
#include "platform/Profile.h"
#include "support/TestEnv.h"

using namespace tessaly;
using korvane::test::MakeTempDir;
using korvane::test::ReadFileBytes;
using korvane::test::RunProgram;
using korvane::test::WriteFileBytes;

TEST(TessalyLanguage, FileLinesAreParsedByPrefixAndId)
{
    const std::string path = MakeTempDir("lng") + "/Test_f.lng";
    // In the file "\\t" is a backslash and a t, not a tab. Each line covers one parsing rule, and
    // ids 1026 and 1001 also test a repeated id and blanks around an entry.
    WriteFileBytes(path,
        "; comment $1001$ \"never\"\r\n"
        "\r\n"
        "#1015# \"first\\tsecond\\tthird\"\r\n"
        "$12a$ \"not stored\"\r\n"
        "$1002$ \"no closing quote\r\n"
        "#1026# \"Load\"\r\n"
        "#1026# \"Herunterladen\"\r\n"
        "   $1001$ \"\xC3\x96" "ffnen\"   \r\n"
        "#7# \"holds *5* inside\"\r\n"
        "@3@ \"at\"\r\n");
    ASSERT_EQ(LoadLanguageFile(path.c_str()), 1);
    // Only the first backslash-t of a text becomes a tab; the second is kept as two characters.
    EXPECT_EQ(GetLanguageText(1015, '#'), "first\tsecond\\tthird");
    // When an id comes twice, the later line wins.
    EXPECT_EQ(GetLanguageText(1026, '#'), "Herunterladen");
    // The literal is split after \x96 because a hex escape takes in every hex digit that follows,
    // and the f's of the word are hex digits.
    EXPECT_EQ(GetLanguageText(1001, '$'), "\xC3\x96" "ffnen");
    EXPECT_EQ(GetLanguageText(1002, '$'), "");
    // Catches a parser that would read the digits of "12a" and stop at the letter, storing the
    // text under 12.
    EXPECT_EQ(g_LanguageTexts.m_dollar.count(12), 0u);
    EXPECT_EQ(g_LanguageTexts.m_dollar.size(), 1u) << "';' lines, '$12a$' and the unclosed quote store nothing";
    // An earlier prefix found twice in the text wins.
    EXPECT_EQ(g_LanguageTexts.m_star.at(5), "holds *5* inside");
    EXPECT_EQ(g_LanguageTexts.m_at.at(3), "at");

    // '#' falls back to the string table, '$' does not.
    EXPECT_EQ(GetLanguageText(1030, '#'), "Done!");
    EXPECT_EQ(GetLanguageText(1030, '$'), "");
    // This id is in neither the file nor the string table, so even '#' ends in an empty text.
    EXPECT_EQ(GetLanguageText(4242, '#'), "");
    EXPECT_EQ(GetLanguageText(1026, 'x'), "");

    // A file that cannot be opened keeps the texts loaded before.
    EXPECT_EQ(LoadLanguageFile("/nonexistent/x_f.lng"), 0);
    EXPECT_EQ(GetLanguageText(1026, '#'), "Herunterladen");
    // The texts live in a global object, so they are cleared to keep them out of the tests that
    // follow.
    g_LanguageTexts.Clear();
}

TEST(TessalyLanguage, LatinOneFilesAreReadAsLatinOne)
{
    const std::string path = MakeTempDir("lng") + "/Alt_f.lng";
    // A lone 0xD6 before an "f" cannot be UTF-8, as no continuation byte follows. Read as Latin-1
    // it is U+00D6, which is C3 96 in UTF-8.
    WriteFileBytes(path, "$1001$ \"\xD6" "ffnen\"\n");
    ASSERT_EQ(LoadLanguageFile(path.c_str()), 1);
    EXPECT_EQ(GetLanguageText(1001, '$'), "\xC3\x96" "ffnen");
    g_LanguageTexts.Clear();
}

// Byte runs that only look like UTF-8 (overlong forms, lead bytes past
// U+10FFFF, surrogates) are Latin-1 text; well-formed UTF-8 stays as it is.
TEST(TessalyLanguage, OnlyWellFormedUtf8IsTakenAsUtf8)
{
    struct Case {
        const char* bytes;
        const char* shown;
    };
    // In the Latin-1 reading each byte turns into two: 0x80 to 0xBF get C2 in front, and from 0xC0
    // on the byte becomes C3 and its value less 0x40, so C0 AF gives C3 80 C2 AF. ED A0 80 would
    // decode to the surrogate U+D800 and F4 90 80 80 to 0x110000, one past the last code point.
    // The last two rows are well formed and must come back unchanged.
    const Case cases[] = {
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"\xC1\xBF", "\xC3\x81\xC2\xBF"},
        {"\xE0\x80\xAF", "\xC3\xA0\xC2\x80\xC2\xAF"},
        {"\xF0\x80\x80\xAF", "\xC3\xB0\xC2\x80\xC2\x80\xC2\xAF"},
        {"\xF5\x80\x80\x80", "\xC3\xB5\xC2\x80\xC2\x80\xC2\x80"},
        {"\xF7\xBF\xBF\xBF", "\xC3\xB7\xC2\xBF\xC2\xBF\xC2\xBF"},
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},
    };
    const std::string path = MakeTempDir("lng") + "/Mix_f.lng";
    for (const Case& c : cases) {
        WriteFileBytes(path, std::string("$1001$ \"A") + c.bytes + "\"\n");
        ASSERT_EQ(LoadLanguageFile(path.c_str()), 1);
        EXPECT_EQ(GetLanguageText(1001, '$'), std::string("A") + c.shown) << c.bytes;
        // Without this, a case that stored nothing could be compared with the text of the case
        // before.
        g_LanguageTexts.Clear();
    }
}

TEST(TessalyLog, RecordsOfOneRunAndTheNext)
{
    const std::string dir = MakeTempDir("log");
    {
        // The inner scope ends the first run: the closing record must be in the file before the
        // second log opens and the text is read.
        CLogFile log(dir);
        // The log starts at level 3, so a record of level 4 is dropped, while the next one at
        // level 3 is written but cut to 1023 characters.
        log.Write(4, "never written");
        log.Write(3, "%s", std::string(2000, 'x').c_str());
    }
    { CLogFile again(dir); }
    const std::string text = ReadFileBytes(dir + "/TessalyGen.log");
    const std::string stamp = R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d:)";
    // regex_match has to cover the whole text, so an extra or missing record fails the test. Each
    // record begins with its line break instead of ending with it, and the second run must append
    // to the first.
    const std::regex shape("\r\n" + stamp + R"( INFO   :"#####Log file open#####")"
        "\r\n" + stamp + R"( INFO   :"Log: Log level changed to 3 -  INFO   :")"
        "\r\n" + stamp + R"( INFO   :"x{1023}")"
        "\r\n" + stamp + R"( INFO   :"#####Log file close#####")"
        "\r\n" + stamp + R"( INFO   :"#####Log file open#####")"
        "\r\n" + stamp + R"( INFO   :"Log: Log level changed to 3 -  INFO   :")"
        "\r\n" + stamp + R"( INFO   :"#####Log file close#####")");
    EXPECT_TRUE(std::regex_match(text, shape)) << text.substr(0, 400);
}

TEST(TessalyFileType, DesktopFilesAreValidAndBinaryRncGetsOurType)
{
    // Separate data and config folders keep the test away from the file associations of the user
    // who runs it.
    const std::string data = MakeTempDir("xdgdata");
    const std::string config = MakeTempDir("xdgconfig");
    ASSERT_EQ(RegisterFileType("Tessaly32.File.1", "Tessaly32 File", "Tessaly32 File", "Plantrix File", ".rnc", data,
                  config),
        1);
    std::string out;
    EXPECT_EQ(RunProgram({"/usr/bin/desktop-file-validate", data + "/applications/tessaly.desktop"}, &out), 0) << out;
    // The entry starts the program by its full path: a copy off PATH opens too.
    const std::string entry = ReadFileBytes(data + "/applications/tessaly.desktop");
    // The line break in front makes sure the key starts a line, so "TryExec=" does not match.
    const size_t exec = entry.find("\nExec=");
    ASSERT_NE(exec, std::string::npos) << entry;
    // "\nExec=" is six characters. With exec at 20 and the next line break at 50, the command
    // starts at 26 and is 24 characters long.
    const std::string command = entry.substr(exec + 6, entry.find('\n', exec + 1) - exec - 6);
    // Leaves at least one character for the program once " %f" is cut off, so program[0] below
    // exists.
    ASSERT_GE(command.size(), 4u);
    EXPECT_EQ(command.substr(command.size() - 3), " %f");
    const std::string program = command.substr(0, command.size() - 3);
    EXPECT_EQ(program[0], '/') << command;
    EXPECT_EQ(access(program.c_str(), X_OK), 0) << command;

    const std::string dir = MakeTempDir("files");
    // The length 8 is given because the fourth byte is zero; without it the string would end after
    // three bytes.
    WriteFileBytes(dir + "/fw.rnc", std::string("\x01\x9C\xFF\x00\x10\x80\xFE\x02", 8) + std::string(64, '\xEE'));
    WriteFileBytes(dir + "/schema.rnc", "element addressBook { element card { text }* }\n");
    // Set through env for the gio process only, so the test's own environment does not change.
    const std::string gio = "XDG_DATA_HOME=" + data;
    ASSERT_EQ(RunProgram({"/usr/bin/env", gio, "/usr/bin/gio", "info", "-a", "standard::content-type",
                  dir + "/fw.rnc"}, &out), 0) << out;
    EXPECT_NE(out.find(kRncMimeType), std::string::npos) << out;
    ASSERT_EQ(RunProgram({"/usr/bin/env", gio, "/usr/bin/gio", "info", "-a", "standard::content-type",
                  dir + "/schema.rnc"}, &out), 0) << out;
    EXPECT_EQ(out.find(kRncMimeType), std::string::npos) << "text .rnc files stay schemas: " << out;

    // Where the name alone decides, ours is the type: our glob outweighs every
    // other type's "*.rnc" in the system's database.
    auto rncWeights = [](const std::string& globs2) {
        std::map<std::string, int> weights; // type -> weight of its "*.rnc"
        std::istringstream lines(ReadFileBytes(globs2));
        for (std::string line; std::getline(lines, line);) {
            // Lines read weight:type:glob, with flags after a further colon at times, as in
            // "50:text/x-demo:*.rnc". In a line without a colon, a is npos and a + 1 wraps to 0,
            // so b is npos as well and the line is skipped.
            const size_t a = line.find(':'), b = line.find(':', a + 1);
            if (line.empty() || line[0] == '#' || b == std::string::npos)
                continue;
            // Takes the glob alone or followed by flags; a longer one such as "*.rncx" does not
            // count.
            if (line.compare(b + 1, std::string::npos, "*.rnc") == 0 ||
                line.compare(b + 1, 6, "*.rnc:") == 0)
                weights[line.substr(a + 1, b - a - 1)] = std::atoi(line.substr(0, a).c_str());
        }
        return weights;
    };
    const std::map<std::string, int> ours = rncWeights(data + "/mime/globs2");
    // Has to stop the test here, since ours.at() below throws if the type is absent.
    ASSERT_EQ(ours.count(kRncMimeType), 1u) << ReadFileBytes(data + "/mime/globs2");
    for (const auto& [type, weight] : rncWeights("/usr/share/mime/globs2"))
        EXPECT_GT(ours.at(kRncMimeType), weight) << type;
    // A firmware image as the maker's tool writes it (a kilobyte of records).
    std::vector<uint16_t> words;
    // 256 words of four bytes each make 1024 bytes. The values run from 0x5A00 to 0x60F9, so the
    // cast loses nothing.
    for (int i = 0; i < 256; ++i)
        words.push_back(static_cast<uint16_t>(0x5A00 + i * 7));
    const std::string image = tessaly::test::MakeRnc(tessaly::test::PlainRecords(words), "image.rnc");
    ASSERT_FALSE(image.empty());
    ASSERT_EQ(RunProgram({"/usr/bin/env", gio, "/usr/bin/gio", "info", "-a", "standard::content-type", image}, &out), 0)
        << out;
    EXPECT_NE(out.find(kRncMimeType), std::string::npos) << out;

    // A choice the user made is kept.
    WriteFileBytes(config + "/mimeapps.list", "[Default Applications]\napplication/x-tessaly-rnc=other.desktop\n");
    RegisterFileType("Tessaly32.File.1", "Tessaly32 File", "Tessaly32 File", "Plantrix File", ".rnc", data, config);
    // Registering again must leave the list byte for byte as the user had it, although it names
    // another program for our type.
    EXPECT_EQ(ReadFileBytes(config + "/mimeapps.list"),
        "[Default Applications]\napplication/x-tessaly-rnc=other.desktop\n");
    // A failure is no error for the caller: a data folder that cannot be made.
    EXPECT_EQ(RegisterFileType("P", "S", "L", "F", ".rnc", "/proc/none", config), 0);
}

TEST(TessalySettings, TransferParametersOutsideThePairingsAreRefused)
{
    TransferParameters p;
    std::string error;
    ASSERT_TRUE(LoadTransferParameters("Tessaly.INI", &p, &error)) << error;
    // The test has not written any of these keys yet, so these are the values taken for absent
    // ones.
    EXPECT_FALSE(p.modbusFamily);
    EXPECT_EQ(p.transferMode, 1);
    EXPECT_TRUE(p.step3ResendOnly);
    EXPECT_EQ(p.imageVariant, 1);
    // Agrees with the first pairing below, mode 1 with variant 1.
    EXPECT_EQ(p.blockWords, 128);

    const struct {
        int mode, variant, words;
    } pairs[] = {{1, 1, 128}, {1, 2, 512}, {2, 1, 48}, {2, 2, 64}};
    // The rows are in the order mode, variant, words; the transfer test lists the variant first.
    for (const auto& c : pairs)
        EXPECT_EQ(BlockWordsFor(c.mode, c.variant), c.words);

    // Covers numbers just outside the accepted ones, a negative number and a digit with text after
    // it, which must not pass as 1.
    const struct {
        const char* key;
        const char* value;
    } bad[] = {{"MODBUS_FAMILY", "2"}, {"TRANSFER_MODE", "3"}, {"TRANSFER_MODE", "1x"}, {"STEP3_RESEND_ONLY", "-1"},
        {"IMAGE_VARIANT", "0"}};
    for (const auto& c : bad) {
        WritePrivateProfileString("GENERAL", c.key, c.value, "Tessaly.INI");
        EXPECT_FALSE(LoadTransferParameters("Tessaly.INI", &p, &error)) << c.key;
        // The message has to name the key at fault, so that the user can find it in the settings
        // file.
        EXPECT_NE(error.find(c.key), std::string::npos) << error;
        // A null value deletes the key, so each case fails by its own entry and not by the one
        // before.
        WritePrivateProfileString("GENERAL", c.key, nullptr, "Tessaly.INI");
    }
}
