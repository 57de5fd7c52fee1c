#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/Paths.h"
#include "platform/IniFile.h"
#include "platform/Profile.h"
#include "support/TestEnv.h"

using korvane::test::MakeTempDir;
using korvane::test::ReadFileBytes;
using korvane::test::WriteFileBytes;

namespace {

std::vector<std::string> Strings(const std::vector<CString>& v)
{
    std::vector<std::string> out;
    for (const CString& s : v)
        out.push_back(s.str());
    return out;
}

} // namespace

TEST(ProfileRead, WindowsSemantics)
{
    const std::string path = MakeTempDir("read") + "/read.ini";
    WriteFileBytes(path, "; leading comment\r\n"
                         "[General]\r\n"
                         "  Name = Value  \r\n"
                         "name=second\r\n"
                         "Quoted=\"  spaced  \"\r\n"
                         "Single='x'\r\n"
                         "Mixed=\"x'\r\n"
                         "Num1=12abc\r\n"
                         "Num2= -3\r\n"
                         "Num3=abc\r\n"
                         "Num4=\"+7\"\r\n"
                         "Num5=- 3\r\n"
                         "Empty=\r\n"
                         "malformed line\r\n"
                         "; Hidden=1\r\n"
                         "Serial Number=  A/B 12\r\n"
                         "Data/Type=5\r\n"
                         "[general]\r\n"
                         "Late=1\r\n"
                         "[ Other ]\r\n"
                         "k=v");
    struct Case {
        const char* section;
        const char* key;
        const char* text; // nullptr: missing, reads the default
        int number;       // 99: missing or empty, reads the default; text without digits reads 0
    };
    const Case cases[] = {
        {"GENERAL", "NAME", "Value", 0},    // case folding, trimming, first occurrence
        {" general ", " name ", "Value", 0}, // asked names are trimmed too
        {"General", "Quoted", "  spaced  ", 0},
        {"General", "Single", "x", 0},
        {"General", "Mixed", "\"x'", 0},
        {"General", "Num1", "12abc", 12},
        {"General", "Num2", "-3", -3},
        {"General", "Num3", "abc", 0},
        {"General", "Num4", "+7", 7},
        {"General", "Num5", "- 3", 0},
        {"General", "Empty", "", 99},
        {"General", "Serial Number", "A/B 12", 0},
        {"general", "data/type", "5", 5},
        {"General", "Late", nullptr, 99}, // in a later copy of the section
        {"General", "malformed line", nullptr, 99},
        {"General", "; Hidden", nullptr, 99},
        {"Other", "K", "v", 0},
        {"Missing", "k", nullptr, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "dflt", path.c_str()), c.text ? c.text : "dflt");
        EXPECT_EQ(GetPrivateProfileInt(c.section, c.key, 99, path.c_str()), c.number);
    }
    EXPECT_EQ(Strings(GetPrivateProfileKeyNames("general", path.c_str())),
              (std::vector<std::string>{"Name", "Quoted", "Single", "Mixed", "Num1", "Num2", "Num3", "Num4", "Num5",
                                        "Empty", "Serial Number", "Data/Type"}));
    EXPECT_EQ(Strings(GetPrivateProfileSectionNames(path.c_str())), (std::vector<std::string>{"General", "Other"}));
}

// Numbers are read as the Windows profile functions read them, so hand-edited
// and carried-over settings files mean the same thing here ("SERIAL=abc" is 0,
// a TCP link, not the default serial link).
TEST(ProfileRead, NumbersAsWindowsReadsThem)
{
    const std::string path = MakeTempDir("num") + "/n.ini";
    const std::pair<const char*, int> cases[] = {
        {"abc", 0},        {"---", 0},          {"0x10", 16},        {"0X1f", 31},       {"-0x10", -16},
        {"0x", 0},         {"0xg", 0},          {"  +12", 12},       {"12abc", 12},      {"-3", -3},
        {"4294967297", 1}, {"2147483648", INT_MIN}, {"-2147483649", INT_MAX}, {"0x100000005", 5},
        {"010", 10},       {"1e3", 1},
    };
    for (const auto& [text, number] : cases) {
        ASSERT_TRUE(WritePrivateProfileString("COM", "SERIAL", text, path.c_str()));
        EXPECT_EQ(GetPrivateProfileInt("COM", "SERIAL", 1, path.c_str()), number) << text;
    }
    // Only a missing key or an empty value gives the default.
    ASSERT_TRUE(WritePrivateProfileString("COM", "SERIAL", "", path.c_str()));
    EXPECT_EQ(GetPrivateProfileInt("COM", "SERIAL", 1, path.c_str()), 1);
    EXPECT_EQ(GetPrivateProfileInt("COM", "Missing", 1, path.c_str()), 1);
}

TEST(ProfileWrite, ChangesOnlyTheLineConcerned)
{
    struct Case {
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    };
    const Case cases[] = {
        // replace, keeping the line's spelling, comments and CR LF
        {"; c\r\n[A]\r\nx = 1\r\ny=2\r\n", "a", "X", "5", "; c\r\n[A]\r\nx = 5\r\ny=2\r\n"},
        // new key after the section's last key, before what leads into the next section
        {"[A]\nx=1\n\n; about B\n[B]\ny=2\n", "A", "z", "3", "[A]\nx=1\nz=3\n\n; about B\n[B]\ny=2\n"},
        // new section at the end, in the file's line-end style
        {"[A]\nx=1", "B", "Data Type", "v", "[A]\nx=1\n[B]\nData Type=v\n"},
        // a new file is written with CR LF
        {"", "A", "k", " v ", "[A]\r\nk= v \r\n"},
        {"junk\n[A]\nnot a key\nx=1\n", "A", "x", "2", "junk\n[A]\nnot a key\nx=2\n"},
        // deletions: every copy of the key in the section, every copy of the section
        {"[A]\r\nx=1\r\n;keep\r\nX=9\r\ny=2\r\n", "A", "x", nullptr, "[A]\r\n;keep\r\ny=2\r\n"},
        {"[A]\nx=1\n[B]\ny=2\n[a]\nz=3\n", "A", nullptr, nullptr, "[B]\ny=2\n"},
        {"[B]\ny=2\n", "A", "x", nullptr, "[B]\ny=2\n"},
    };
    const std::string dir = MakeTempDir("write");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        const std::string path = dir + "/w" + std::to_string(++n) + ".ini";
        if (*c.before)
            WriteFileBytes(path, c.before);
        EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, path.c_str()));
        EXPECT_EQ(ReadFileBytes(path), c.after);
        if (c.key) {
            EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "gone", path.c_str()),
                      c.value ? CString(c.value).Trim() : CString("gone"));
        }
    }
}

TEST(ProfileWrite, RefusesTextThatWouldBreakTheFile)
{
    const std::string path = MakeTempDir("refuse") + "/r.ini";
    const std::string original = "[A]\r\nk=1\r\n";
    WriteFileBytes(path, original);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"A", "k", "1\r\n[B]"}, {"A", "k", "1\n"}, {"A", "k", "1\r"}, {"A", "k\nx", "1"}, {"A\r\n", "k", "1"},
        {"A]x", "k", "1"},      {"A", "k=x", "1"}, {"A", ";k", "1"},  {"A", " [k", "1"}, {"A\n", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + (c.key ? c.key : "(null)"));
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, path.c_str()));
        CProfileBatch batch(path.c_str());
        EXPECT_FALSE(batch.WriteString(c.section, c.key, c.value));
    }
    EXPECT_EQ(ReadFileBytes(path), original);
}

TEST(ProfileFiles, LocationsAndMissingFiles)
{
    // A missing file reads as defaults and is never created, not even by a deletion.
    const std::string dir = MakeTempDir("files");
    const std::string missing = dir + "/missing.ini";
    EXPECT_EQ(GetPrivateProfileString("A", "k", "d", missing.c_str()), "d");
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 4, missing.c_str()), 4);
    EXPECT_TRUE(GetPrivateProfileSectionNames(missing.c_str()).empty());
    EXPECT_TRUE(WritePrivateProfileString("A", nullptr, nullptr, missing.c_str()));
    EXPECT_FALSE(FileExists(missing.c_str()));

    // Relative names live in the settings folder; a missing folder is created.
    EXPECT_TRUE(WritePrivateProfileInt("S", "n", -12, "sub/private.ini"));
    EXPECT_EQ(ReadFileBytes(JoinPath(GetSettingsDir(), "sub/private.ini").str()), "[S]\r\nn=-12\r\n");
    EXPECT_EQ(ResolveProfilePath("/abs/x.ini"), "/abs/x.ini");

    // The application profile follows XDG_CONFIG_HOME as it is when selected.
    const std::string oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string config = MakeTempDir("xdg");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    SetProfileFileName("kor_vane.ini");
    setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    EXPECT_EQ(GetProfilePath(), config + "/korvane/kor_vane.ini");
    EXPECT_TRUE(WriteProfileInt("GENERAL", "Count", 7));
    EXPECT_EQ(GetProfileInt("general", "count", 0), 7);
    EXPECT_EQ(ReadFileBytes(config + "/korvane/kor_vane.ini"), "[GENERAL]\r\nCount=7\r\n");
    SetProfileFileName("kor_vane.ini");
    EXPECT_EQ(GetProfilePath(), korvane::test::ProfilePath());

    // A link to the settings file stays a link.
    const std::string real = dir + "/real.ini";
    const std::string link = dir + "/link.ini";
    WriteFileBytes(real, "[A]\nk=1\n");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    EXPECT_TRUE(WritePrivateProfileString("A", "k", "2", link.c_str()));
    EXPECT_EQ(ReadFileBytes(real), "[A]\nk=2\n");
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A write that cannot create its folder fails.
    WriteFileBytes(dir + "/plain", "x");
    EXPECT_FALSE(WritePrivateProfileString("A", "k", "v", (dir + "/plain/x.ini").c_str()));
}

TEST(ProfileCache, SeesDirectEditsRightAfterAWrite)
{
    const std::string path = MakeTempDir("cache") + "/c.ini";
    ASSERT_TRUE(WritePrivateProfileString("A", "k", "1", path.c_str()));
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 0, path.c_str()), 1);
    // Same size, same inode, most likely the same time stamp.
    WriteFileBytes(path, "[A]\r\nk=2\r\n");
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 0, path.c_str()), 2);
    WriteFileBytes(path, "[A]\r\nk=345\r\n");
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 0, path.c_str()), 345);
    ASSERT_TRUE(WritePrivateProfileString("A", "j", "x", path.c_str()));
    EXPECT_EQ(ReadFileBytes(path), "[A]\r\nk=345\r\nj=x\r\n");
    std::filesystem::remove(path);
    EXPECT_EQ(GetPrivateProfileInt("A", "k", -1, path.c_str()), -1);
}

// Reads take the cached file while a watch on its folder reports nothing:
// whatever another program does to the file shows in the very next read.
TEST(ProfileCache, AnotherProgramsChangeShowsInTheNextRead)
{
    const std::string dir = MakeTempDir("watch");
    const std::string path = dir + "/w.ini";
    auto read = [&] { return GetPrivateProfileInt("A", "k", -1, path.c_str()); };
    for (int i = 0; i < 50; ++i) {
        // Rewritten in place, same size each time.
        WriteFileBytes(path, "[A]\r\nk=" + std::to_string(10 + i) + "\r\n");
        EXPECT_EQ(read(), 10 + i);
        // A new file renamed over it, as editors do.
        WriteFileBytes(dir + "/new", "[A]\r\nk=" + std::to_string(100 + i) + "\r\n");
        ASSERT_EQ(rename((dir + "/new").c_str(), path.c_str()), 0);
        EXPECT_EQ(read(), 100 + i);
    }
    // The folder goes and comes back.
    std::filesystem::remove_all(dir);
    EXPECT_EQ(read(), -1);
    std::filesystem::create_directories(dir);
    WriteFileBytes(path, "[A]\r\nk=7\r\n");
    EXPECT_EQ(read(), 7);
    // Through a link, the change is made in another folder.
    const std::string target = MakeTempDir("watch-target") + "/t.ini";
    WriteFileBytes(target, "[A]\r\nk=8\r\n");
    std::filesystem::remove(path);
    std::filesystem::create_symlink(target, path);
    EXPECT_EQ(read(), 8);
    WriteFileBytes(target, "[A]\r\nk=9\r\n");
    EXPECT_EQ(read(), 9);
}

// Another program rewrites the file in place at the same size and puts its
// old time back ("cp -p", "rsync -t --inplace"): the stamp is the old one, but
// the folder watch saw the change, so the next read and every write take the
// new bytes, and a write never puts the old values back.
TEST(ProfileCache, InPlaceChangeWithTheOldTimeIsReadAndKept)
{
    const std::string path = MakeTempDir("inplace") + "/p.ini";
    WriteFileBytes(path, "[A]\r\nk=1\r\n");
    // An old time, far from the moment of the write.
    const timespec old[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    auto rewriteInPlace = [&](const std::string& bytes) {
        const int fd = open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    };
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 0, path.c_str()), 1);
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 0, path.c_str()), 1);

    rewriteInPlace("[A]\r\nk=2\r\n");
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 0, path.c_str()), 2);
    ASSERT_TRUE(WritePrivateProfileString("A", "j", "x", path.c_str()));
    EXPECT_EQ(ReadFileBytes(path), "[A]\r\nk=2\r\nj=x\r\n");

    // A write with no read between the change and it.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 0, path.c_str()), 2);
    rewriteInPlace("[A]\r\nk=3\r\nj=y\r\n");
    ASSERT_TRUE(WritePrivateProfileString("A", "m", "z", path.c_str()));
    EXPECT_EQ(ReadFileBytes(path), "[A]\r\nk=3\r\nj=y\r\nm=z\r\n");
    EXPECT_EQ(GetPrivateProfileString("A", "j", "", path.c_str()), "y");
}

// A snapshot scope (one tick of the link) reads what the program writes in
// it; a write inside it starts from the file on disk, not from what the
// scope read; once it ends, reads see the disk again.
TEST(ProfileCache, SnapshotKeepsWritesWholeAndEndsWithItsScope)
{
    const std::string path = MakeTempDir("snapshot") + "/s.ini";
    WriteFileBytes(path, "[A]\r\nk=1\r\n");
    {
        CProfileSnapshot snapshot;
        EXPECT_EQ(GetPrivateProfileInt("A", "k", 0, path.c_str()), 1);
        ASSERT_TRUE(WritePrivateProfileString("A", "k", "2", path.c_str()));
        EXPECT_EQ(GetPrivateProfileInt("A", "k", 0, path.c_str()), 2);
        // Another program adds a key: a write made now keeps it.
        WriteFileBytes(path, "[A]\r\nk=2\r\nother=7\r\n");
        ASSERT_TRUE(WritePrivateProfileString("A", "j", "x", path.c_str()));
        EXPECT_EQ(ReadFileBytes(path), "[A]\r\nk=2\r\nother=7\r\nj=x\r\n");
        {
            CProfileSnapshot inner;
            EXPECT_EQ(GetPrivateProfileInt("A", "other", 0, path.c_str()), 7);
        }
        WriteFileBytes(path, "[A]\r\nk=3\r\n");
    }
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 0, path.c_str()), 3);
    EXPECT_EQ(GetPrivateProfileInt("A", "j", -1, path.c_str()), -1);
}

TEST(ProfileBatch, CommitsAllWritesAtOnce)
{
    const std::string path = MakeTempDir("batch") + "/b.ini";
    WriteFileBytes(path, "[Old]\nx=1\n[Keep]\ny=2\n");
    {
        CProfileBatch batch(path.c_str());
        for (int i = 0; i < 300; ++i)
            EXPECT_TRUE(batch.WriteInt("RAM SETUP", FormatC("Key%d", i), i));
        EXPECT_TRUE(batch.WriteString("Old", nullptr, nullptr));
        EXPECT_TRUE(batch.WriteString("Keep", "y", nullptr));
        EXPECT_TRUE(batch.WriteString("Keep", "z", "3"));
        EXPECT_EQ(ReadFileBytes(path), "[Old]\nx=1\n[Keep]\ny=2\n"); // nothing before the commit
        EXPECT_TRUE(batch.Commit());
        EXPECT_EQ(GetPrivateProfileKeyNames("RAM SETUP", path.c_str()).size(), 300u);
        EXPECT_TRUE(batch.WriteString("Keep", "last", "1"));
    } // the destructor commits the rest
    EXPECT_EQ(GetPrivateProfileInt("ram setup", "key299", 0, path.c_str()), 299);
    EXPECT_EQ(Strings(GetPrivateProfileSectionNames(path.c_str())), (std::vector<std::string>{"Keep", "RAM SETUP"}));
    EXPECT_EQ(Strings(GetPrivateProfileKeyNames("Keep", path.c_str())), (std::vector<std::string>{"z", "last"}));
}

TEST(ProfileThreads, ConcurrentWritersLoseNothing)
{
    const std::string path = MakeTempDir("threads") + "/t.ini";
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i)
                WritePrivateProfileInt(FormatC("T%d", t), FormatC("k%d", i), i, path.c_str());
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(GetPrivateProfileKeyNames(FormatC("T%d", t), path.c_str()).size(), 100u);
}

TEST(ProfileInterop, PythonConfigParserReadsOurFile)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        FAIL() << "no /usr/bin/python3";
    const std::string path = MakeTempDir("py") + "/p.ini";
    WritePrivateProfileString("GENERAL", "Serial Number", "A/B 12", path.c_str());
    WritePrivateProfileInt("GENERAL", "Data Type", 3, path.c_str());
    WritePrivateProfileString("NET SETUP", "IP", "192.168.0.1", path.c_str());
    WritePrivateProfileString("NET SETUP", "Gone", "x", path.c_str());
    WritePrivateProfileString("general", "data type", "4", path.c_str());
    WritePrivateProfileString("NET SETUP", "Gone", nullptr, path.c_str());
    const char* script = "import configparser, sys\n"
                         "cp = configparser.ConfigParser(interpolation=None)\n"
                         "cp.optionxform = str\n"
                         "cp.read(sys.argv[1])\n"
                         "for s in cp.sections():\n"
                         "    for k, v in cp.items(s):\n"
                         "        print(s + '|' + k + '|' + v)\n";
    std::string out;
    ASSERT_EQ(korvane::test::RunProgram({"/usr/bin/python3", "-c", script, path}, &out), 0) << out;
    EXPECT_EQ(out, "GENERAL|Serial Number|A/B 12\nGENERAL|Data Type|4\nNET SETUP|IP|192.168.0.1\n");
}

TEST(ProfileCrash, KilledWriterLeavesAWholeFile)
{
    const std::string path = MakeTempDir("crash") + "/crash.ini";
    {
        CProfileBatch seed(path.c_str());
        for (int i = 0; i < 300; ++i)
            seed.WriteInt("Data", FormatC("Key%03d", i), i);
    }
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    int killedMidway = 0;
    for (int round = 0; round < 20; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Values change length so that a torn file would lose or mangle keys.
            for (int n = 0; n < 5000; ++n)
                WritePrivateProfileInt("Data", FormatC("Key%03d", (n * 7) % 300), n * 37 % 100003, path.c_str());
            _exit(0);
        }
        usleep(1000 + rng() % 40000);
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        killedMidway += WIFSIGNALED(status) ? 1 : 0;

        SCOPED_TRACE("round " + std::to_string(round));
        const std::string bytes = ReadFileBytes(path);
        ASSERT_EQ(bytes.substr(0, 8), "[Data]\r\n");
        ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
        ASSERT_EQ(GetPrivateProfileKeyNames("Data", path.c_str()).size(), 300u);
        for (int i = 0; i < 300; ++i)
            ASSERT_GE(GetPrivateProfileInt("Data", FormatC("Key%03d", i), -1, path.c_str()), 0) << i;
    }
    EXPECT_GE(killedMidway, 15);
}

// A batch applies its edits as the single edits would, one after the other,
// on documents with repeated sections, comments, blank lines and both line
// ends.
TEST(IniBatch, GivesTheSameFileAsTheEditsOneByOne)
{
    using korvane::ini::IniDocument;
    std::mt19937 random(12345);
    auto pick = [&](const std::vector<const char*>& from) { return std::string(from[random() % from.size()]); };
    const std::vector<const char*> lines = {"[A]", "[ a ]", "[B]", "k=1", " K = 2", "j=3", "; c", "", "x", "m="};
    const std::vector<const char*> sections = {"A", " a", "B", "C"};
    const std::vector<const char*> keys = {"k", "K ", "j", "m", "n"};
    const std::vector<const char*> values = {"1", "2", "v w", ""};
    for (int round = 0; round < 1000; ++round) {
        std::string bytes;
        const int count = static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) {
            bytes += pick(lines);
            const unsigned end = random() % 5;
            if (i + 1 < count || end > 0)
                bytes += end % 2 ? "\r\n" : "\n";
        }
        IniDocument one(bytes);
        IniDocument batch(bytes);
        std::vector<IniDocument::Edit> edits;
        bool changed = false;
        const int editCount = 1 + static_cast<int>(random() % 10);
        for (int i = 0; i < editCount; ++i) {
            IniDocument::Edit e {pick(sections), std::nullopt, std::nullopt};
            const unsigned kind = random() % 6;
            if (kind == 0) {
                changed = one.DeleteSection(e.section) || changed;
            } else {
                e.key = pick(keys);
                if (kind == 1) {
                    changed = one.DeleteKey(e.section, *e.key) || changed;
                } else {
                    e.value = pick(values);
                    changed = one.Set(e.section, *e.key, *e.value) || changed;
                }
            }
            edits.push_back(e);
        }
        const bool batchChanged = batch.ApplyBatch(edits);
        ASSERT_EQ(batch.Serialize(), one.Serialize()) << "round " << round << " from:\n" << bytes;
        EXPECT_EQ(batchChanged, changed) << "round " << round;
    }
}

// Deleting a section takes every copy of it and nothing else, however many
// copies the file holds.
TEST(IniDocument, DeleteSectionTakesEveryCopyAndKeepsTheRest)
{
    using korvane::ini::IniDocument;
    std::string bytes = "; head\r\n[Keep]\r\na=1\r\n";
    for (int i = 0; i < 40000; ++i)
        bytes += i % 2 ? "[dup]\r\nk=" + std::to_string(i) + "\r\n" : "[ DUP ]\r\n; c\r\n";
    bytes += "[Other]\r\nb=2\r\n[dup]\r\nlast=1\r\n[Tail]\r\nc=3";
    IniDocument doc(bytes);
    EXPECT_TRUE(doc.DeleteSection("Dup"));
    EXPECT_EQ(doc.Serialize(), "; head\r\n[Keep]\r\na=1\r\n[Other]\r\nb=2\r\n[Tail]\r\nc=3");
    EXPECT_FALSE(doc.DeleteSection("dup"));

    // Through the profile functions, on a file.
    const std::string path = MakeTempDir("dupsections") + "/d.ini";
    WriteFileBytes(path, bytes);
    ASSERT_TRUE(WritePrivateProfileString("dup", nullptr, nullptr, path.c_str()));
    EXPECT_EQ(ReadFileBytes(path), "; head\r\n[Keep]\r\na=1\r\n[Other]\r\nb=2\r\n[Tail]\r\nc=3");
}

// A UTF-8 byte-order mark in front of the file is not part of the first
// section's header: the section is read, a write changes its key in place,
// and the mark stays in front.
TEST(IniDocument, ByteOrderMarkIsSkippedAndKept)
{
    const std::string bom = "\xEF\xBB\xBF";
    const std::string path = MakeTempDir("bom") + "/b.ini";
    WriteFileBytes(path, bom + "[COM]\r\nPort=2\r\n[General]\r\nLeft=5\r\n");
    EXPECT_EQ(GetPrivateProfileInt("COM", "Port", -1, path.c_str()), 2);
    EXPECT_EQ(Strings(GetPrivateProfileSectionNames(path.c_str())), (std::vector<std::string>{"COM", "General"}));
    ASSERT_TRUE(WritePrivateProfileInt("COM", "Port", 3, path.c_str()));
    EXPECT_EQ(ReadFileBytes(path), bom + "[COM]\r\nPort=3\r\n[General]\r\nLeft=5\r\n");
    {
        CProfileBatch batch(path.c_str());
        batch.WriteString("COM", "Baud", "5");
    }
    EXPECT_EQ(ReadFileBytes(path), bom + "[COM]\r\nPort=3\r\nBaud=5\r\n[General]\r\nLeft=5\r\n");
    // A file that is only the mark gets its first section behind it.
    WriteFileBytes(path, bom);
    ASSERT_TRUE(WritePrivateProfileString("A", "k", "v", path.c_str()));
    EXPECT_EQ(ReadFileBytes(path), bom + "[A]\r\nk=v\r\n");
}

// A flash file-list answer of 5,000 entries is 20,001 keys in one section,
// stored through one batch (how fast: BM_ProfileBatch20000 in bench/).
TEST(IniBatch, TwentyThousandKeysInOneSectionAreAllStored)
{
    const std::string path = MakeTempDir("batch") + "/big.ini";
    {
        CProfileBatch batch(path.c_str());
        batch.WriteString("FLASH SETUP", "Count", "5000");
        for (int n = 1; n <= 20000; ++n)
            batch.WriteString("FLASH SETUP", FormatC("File%d", n), "x");
        ASSERT_TRUE(batch.Commit());
    }
    EXPECT_EQ(GetPrivateProfileString("FLASH SETUP", "File1", "", path.c_str()), "x");
    EXPECT_EQ(GetPrivateProfileString("FLASH SETUP", "File20000", "", path.c_str()), "x");
    EXPECT_EQ(GetPrivateProfileInt("FLASH SETUP", "Count", 0, path.c_str()), 5000);
    EXPECT_EQ(GetPrivateProfileKeyNames("FLASH SETUP", path.c_str()).size(), 20001u);
}
