// The upgrader's main dialog under Xvfb, driven like a user, against the fake
// instrument on a pseudo-terminal mapped as COM1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>


#include "EmptyLabels.h"
#include "TessalyTestSupport.h"
#include "loaders/tessaly/LanguageTexts.h"
#include "loaders/tessaly/ui/Dialogs.h"
#include "loaders/tessaly/ui/ShadedProgressCtrl.h"
#include "loaders/tessaly/ui/TessalyDlg.h"
#include "platform/Profile.h"
#include "support/TestEnv.h"
#include "support/Toolkit.h"

using namespace tessaly;
using namespace tessaly::test;
using korvane::test::MakeTempDir;
using korvane::test::PumpPosted;
using korvane::test::PumpUntil;
using korvane::test::ReadFileBytes;
using korvane::test::WriteFileBytes;

namespace {

// Answers the program's modal boxes the way the test says.
class Answers : public wxModalDialogHook {
public:
    int confirm = 1; // 1 "Yes", 2 "No"
    std::string openPath; // the file the user would choose
    std::vector<std::string> confirmations;
    std::vector<std::string> messages;
    std::string fileDialogTitle;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* warning = dynamic_cast<CWarningDlg*>(dialog)) {
            confirmations.push_back(warning->GetText().utf8_string());
            return confirm;
        }
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            messages.push_back(box->GetMessage().utf8_string());
            return wxID_OK;
        }
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
            // GTK's chooser cannot be driven from here: it is cancelled, and
            // the test applies the chosen file as its OK would.
            fileDialogTitle = files->GetMessage().utf8_string();
            return wxID_CANCEL;
        }
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}

};

class TessalyDialogTest : public ::testing::Test {
protected:
    virtual FakeOptions Fake() const { return {}; }
    virtual void BeforeStart() {}

    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        m_programDir = MakeTempDir("tessaly");
        setenv("TESSALY_PROGRAM_DIR", m_programDir.c_str(), 1);
        setenv("XDG_DATA_HOME", MakeTempDir("xdgdata").c_str(), 1);
        // Only COM1 exists: the others lead nowhere.
        for (int n = 2; n <= 4; ++n)
            WritePrivateProfileString("COM PORTS", FormatC("COM%d", n), "/nonexistent/tessaly-tty", "Tessaly.INI");
        WriteTestConstants();
        for (const char* key : {"MODBUS_FAMILY", "TRANSFER_MODE", "IMAGE_VARIANT", "STEP3_RESEND_ONLY", "LANGUAGE",
                 "PATH", "FILE_NAME", "BAUD_RATE"})
            WritePrivateProfileString("GENERAL", key, nullptr, "Tessaly.INI");
        std::string why;
        m_fake = FakeInstrument::Start(Fake(), 1, &why);
        if (!m_fake)
            FAIL() << why;
        BeforeStart();

        wxApp::SetInstance(new wxApp);
        static char name[] = "test_loaders";
        static char* argv[] = {name, nullptr};
        m_argc = 1;
        ASSERT_TRUE(wxEntryStart(m_argc, argv));
        m_started = true;
        m_answers.Register();
        // Not shown: the display belongs to the tests that look at real windows.
        m_dlg = new CTessalyDlg(wxString::FromUTF8(m_commandLine));
        ASSERT_TRUE(PumpPosted());
    }

    void TearDown() override
    {
        if (!m_started)
            return;
        if (m_dlg)
            m_dlg->OnExit();
        EXPECT_TRUE(PumpPosted());
        m_answers.Unregister();
        g_LanguageTexts.Clear();
        korvane::test::EndToolkit();
        unsetenv("TESSALY_PROGRAM_DIR");
    }

    void Click(int id) { korvane::test::Click(m_dlg, id); }

    wxString Label(int id) { return m_dlg->FindWindow(id)->GetLabel(); }

    // An image with data from 0x4004 on: n blocks of 128 words.
    std::string MakeImage(int blocks)
    {
        m_words.assign(0x2002 + static_cast<size_t>(blocks) * 128, 0xFFFF);
        for (size_t i = 0x2002; i < m_words.size(); ++i)
            m_words[i] = static_cast<uint16_t>(0x3000 + i);
        return MakeRnc(PlainRecords(m_words), "fw.rnc");
    }

    // What the instrument holds after the upgrade of MakeImage's image.
    std::vector<uint8_t> ExpectedImage() const
    {
        std::vector<uint8_t> expected(0x80000, 0xFF);
        for (size_t w = 0x2002; w < m_words.size(); ++w) {
            expected[2 * w] = static_cast<uint8_t>(m_words[w] >> 8);
            expected[2 * w + 1] = static_cast<uint8_t>(m_words[w]);
        }
        const uint8_t step6[] = {0x0B, 0x1C, 0x2D, 0x10};
        std::copy(std::begin(step6), std::end(step6), expected.begin() + 0x4000);
        return expected;
    }

    void Download(const std::string& image, const char* release = "2.20")
    {
        m_dlg->ApplyChosenImage(wxString::FromUTF8(image));
        dynamic_cast<wxTextCtrl*>(m_dlg->FindWindow(3000))->ChangeValue(release);
        Click(1002);
    }

    std::string m_programDir;
    std::string m_commandLine;
    std::unique_ptr<FakeInstrument> m_fake;
    std::vector<uint16_t> m_words;
    Answers m_answers;
    CTessalyDlg* m_dlg = nullptr;
    int m_argc = 0;
    bool m_started = false;
};

const char* const kPartly = "The instrument is now partly programmed and must not be used as it is. "
                            "Start the upgrade again (Download) before using the instrument.";

std::string FrameText(const FakeInstrument::Frame& f) { return std::string(f.bytes.begin(), f.bytes.end()); }

std::vector<uint8_t> NativeFrame(const std::string& text)
{
    std::vector<uint8_t> out = {0x02};
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0x03);
    uint8_t x = 0;
    for (uint8_t b : out)
        x ^= b;
    out.push_back(x);
    return out;
}

} // namespace

TEST_F(TessalyDialogTest, NativeUpgradeAskedAndConfirmedEndsDone)
{
    Download(MakeImage(3));
    EXPECT_EQ(Label(1002), "Abort");
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsRunning(); }, 60000)) << "step " << m_dlg->GetStep();
    EXPECT_EQ(m_dlg->GetStatus(), "Done!");
    EXPECT_EQ(Label(1002), "Download");
    EXPECT_EQ(m_dlg->GetProgress()->GetPos(), 0);
    ASSERT_EQ(m_answers.confirmations.size(), 1u);
    EXPECT_NE(m_answers.confirmations[0].find("SN: TXA000123 will be upgraded with the new release 2.20!"),
        std::string::npos)
        << m_answers.confirmations[0];
    EXPECT_TRUE(m_answers.messages.empty());

    const auto frames = m_fake->Frames();
    ASSERT_GE(frames.size(), 11u);
    EXPECT_EQ(Hex(frames[0].bytes), "0230305236330356");
    EXPECT_EQ(frames[1].bytes, NativeFrame("00W80=19200,N,8,1"));
    EXPECT_EQ(frames[2].bytes, NativeFrame("00W2000"));
    EXPECT_EQ(frames[3].kind, "dle");
    EXPECT_EQ(Hex(frames[3].bytes), "1002311010A0100388") << "step 3: \"1\" and the two fixed bytes";
    size_t i = 4;
    while (i < frames.size() && frames[i].kind == "dle" && frames[i].bytes[2] == '2')
        ++i;
    EXPECT_EQ(i, 4u + 3 + 1) << "three data frames, then step 6 (also a \"2\" frame)";
    const char* tail[] = {nullptr, "00R63", "00W10=050", "00W9F=27182", "00W80=19200,N,8,1"};
    ASSERT_EQ(frames.size(), i + 5);
    EXPECT_EQ(Hex(frames[i].bytes), "100233100366") << "step 7";
    for (size_t k = 1; k < 5; ++k)
        EXPECT_EQ(frames[i + k].bytes, NativeFrame(tail[k]));

    EXPECT_TRUE(m_fake->Image() == ExpectedImage());
}

// Typed by the user into the shown window, the release reads as typed, and
// the confirmation names it. No to the confirmation: the rest of the upgrade
// (with its waits for the instrument) proves nothing more here.
TEST_F(TessalyDialogTest, TypedReleaseKeepsItsCharacterOrder)
{
    m_answers.confirm = 2;
    auto* release = dynamic_cast<wxTextCtrl*>(m_dlg->FindWindow(3000));
    ASSERT_NE(release, nullptr);
    m_dlg->Show();
    m_dlg->Raise();
    ASSERT_TRUE(PumpPosted());
    // A click before the server has put the window up lands nowhere: click
    // into the field until it has the focus.
    wxUIActionSimulator sim;
    ASSERT_TRUE(PumpUntil([&] {
        if (wxWindow::FindFocus() == release)
            return true;
        const wxRect field = release->GetScreenRect();
        sim.MouseMove(field.x + field.width / 2, field.y + field.height / 2);
        sim.MouseClick();
        release->SetFocus();
        return false;
    }, 20000));
    release->SelectAll();
    sim.Text("2.20");
    ASSERT_TRUE(PumpUntil([&] { return release->GetValue().length() >= 4; }, 20000)) << release->GetValue();
    ASSERT_TRUE(PumpPosted());
    EXPECT_EQ(release->GetValue(), "2.20");

    m_dlg->ApplyChosenImage(wxString::FromUTF8(MakeImage(1)));
    Click(1002);
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsRunning(); }, 60000)) << "step " << m_dlg->GetStep();
    ASSERT_EQ(m_answers.confirmations.size(), 1u);
    EXPECT_NE(m_answers.confirmations[0].find("with the new release 2.20!"), std::string::npos)
        << m_answers.confirmations[0];
}

TEST_F(TessalyDialogTest, NoAtTheConfirmationSendsNothingMore)
{
    m_answers.confirm = 2;
    Download(MakeImage(1));
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsRunning(); }, 10000));
    EXPECT_EQ(m_dlg->GetStatus(), "Ready");
    // Only the worker writes: once it has ended, nothing more goes out.
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsWorkerRunning(); }, 20000));
    ASSERT_TRUE(PumpPosted());
    EXPECT_EQ(m_fake->Frames().size(), 1u);
    EXPECT_EQ(m_answers.confirmations.size(), 1u);
}

class TessalyModbusTest : public TessalyDialogTest {
    void BeforeStart() override { WritePrivateProfileString("GENERAL", "MODBUS_FAMILY", "1", "Tessaly.INI"); }
};

TEST_F(TessalyModbusTest, PreambleThenNativeSteps)
{
    Download(MakeImage(1));
    ASSERT_TRUE(PumpUntil([&] { return m_fake->Frames().size() >= 3; }, 10000));
    Click(1002); // Abort
    EXPECT_FALSE(m_dlg->IsRunning());
    EXPECT_EQ(m_dlg->GetStatus(), "Ready");
    const auto frames = m_fake->Frames();
    EXPECT_EQ(FrameText(frames[0]), ":01100A380001020000AA\r\n");
    std::string out;
    ASSERT_EQ(korvane::test::RunProgram({kPython, SourcePath("tests/loaders/pymodbus_ascii_check.py"),
                  Hex(frames[0].bytes)}, &out),
        0);
    EXPECT_EQ(frames[1].bytes, NativeFrame("00W2000")) << "no step 1; the rest is native";
    EXPECT_EQ(frames[2].kind, "dle");
    EXPECT_TRUE(m_answers.confirmations.empty());
}

class TessalySilentStartTest : public TessalyDialogTest {
    FakeOptions Fake() const override
    {
        FakeOptions o;
        o.mute = "1-9";
        return o;
    }
};

TEST_F(TessalySilentStartTest, StepZeroGoesOutNineTimesThenStepOne)
{
    Download(MakeImage(1));
    ASSERT_TRUE(PumpUntil([&] { return m_fake->Frames().size() >= 10; }, 40000));
    const auto frames = m_fake->Frames();
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(Hex(frames[i].bytes), "0230305236330356") << i;
    EXPECT_EQ(frames[9].bytes, NativeFrame("00W80=19200,N,8,1"));
    EXPECT_TRUE(m_answers.confirmations.empty()) << "no serial number, no confirmation";
    Click(1002);
}

class TessalyShortSerialTest : public TessalyDialogTest {
    FakeOptions Fake() const override
    {
        FakeOptions o;
        o.shortSerial = true;
        return o;
    }
};

TEST_F(TessalyShortSerialTest, AReplyThatIsNoSerialNumberCountsAsNone)
{
    Download(MakeImage(1));
    ASSERT_TRUE(PumpUntil([&] { return m_fake->Frames().size() >= 2; }, 5000));
    Click(1002);
    const auto frames = m_fake->Frames();
    EXPECT_EQ(Hex(frames[1].bytes), "0230305236330356") << "step 0 again";
    EXPECT_TRUE(m_answers.confirmations.empty());
    // A report that comes in after the Abort changes nothing: the worker
    // has ended and what it posted is handled.
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsWorkerRunning(); }, 20000));
    ASSERT_TRUE(PumpPosted());
    EXPECT_EQ(m_dlg->GetStatus(), "Ready");
}

class TessalySilentDataTest : public TessalyDialogTest {
    FakeOptions Fake() const override
    {
        FakeOptions o;
        o.mute = "6-";
        return o;
    }
};

TEST_F(TessalySilentDataTest, UnansweredDataFrameEndsTheTransferAsFailed)
{
    Download(MakeImage(3));
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsRunning(); }, 60000));
    const auto frames = m_fake->Frames();
    ASSERT_EQ(frames.size(), 8u);
    EXPECT_EQ(frames[5].bytes, frames[6].bytes);
    EXPECT_EQ(frames[5].bytes, frames[7].bytes);
    EXPECT_EQ(frames[5].bytes[4], 0x41) << "the second data block, at 0x4104";
    EXPECT_EQ(m_dlg->GetStatus(), "Communication Between Pc And Instrument Failed !!!");
    ASSERT_EQ(m_answers.messages.size(), 1u);
    EXPECT_EQ(m_answers.messages[0], "Communication Between Pc And Instrument Failed !!!\n\nCOM1 (" + m_fake->LinkPath() +
                                         "): no answer to data block 2 in time, after three sends.\n\n" +
                                         kPartly);
}

TEST_F(TessalyDialogTest, RefusedImageIsToldAndNothingIsSent)
{
    Download(MakeRnc(PlainRecords({0x1234, 0x5678}), "short.rnc"));
    EXPECT_FALSE(m_dlg->IsRunning());
    ASSERT_EQ(m_answers.messages.size(), 1u);
    EXPECT_NE(m_answers.messages[0].find("no data to send"), std::string::npos) << m_answers.messages[0];

    WritePrivateProfileString("GENERAL", "TRANSFER_MODE", "3", "Tessaly.INI");
    Download(MakeImage(1));
    EXPECT_FALSE(m_dlg->IsRunning());
    ASSERT_EQ(m_answers.messages.size(), 2u);
    EXPECT_NE(m_answers.messages[1].find("TRANSFER_MODE"), std::string::npos);
    // Refused before anything is handed to the port's worker.
    ASSERT_TRUE(PumpPosted());
    EXPECT_TRUE(m_fake->Frames().empty());
}

class TessalyMinimisedTest : public TessalyDialogTest {
    FakeOptions Fake() const override
    {
        FakeOptions o;
        o.mute = "6-"; // the second data frame gets no answer
        return o;
    }
};

TEST_F(TessalyMinimisedTest, CaptionShowsThePercentageWhileMinimised)
{
    // Variant 1 sends from 0x4004 on: with 1382 bytes of data after it, the
    // second block (ending at 0x4204) is 512 of them, 37 %.
    std::vector<uint16_t> words((0x4004 + 1382) / 2, 0x0101);
    const std::string image = MakeRnc(PlainRecords(words), "big.rnc");
    const wxString caption = m_dlg->GetTitle();
    Download(image);
    ASSERT_TRUE(PumpUntil([&] { return m_fake->Frames().size() >= 6; }, 10000));
    EXPECT_TRUE(PumpUntil([&] { return m_dlg->GetProgress()->GetPos() == 37; }, 20000))
        << m_dlg->GetProgress()->GetPos();
    EXPECT_EQ(m_dlg->GetTitle(), caption);
    // The window manager says the window is minimised.
    wxIconizeEvent minimised(m_dlg->GetId(), true);
    minimised.SetEventObject(m_dlg);
    m_dlg->ProcessWindowEvent(minimised);
    EXPECT_EQ(m_dlg->GetTitle(), "Download 37 %");
    EXPECT_EQ(m_dlg->GetStatus(), "Downloading code to CPU 1");
    wxIconizeEvent restored(m_dlg->GetId(), false);
    restored.SetEventObject(m_dlg);
    m_dlg->ProcessWindowEvent(restored);
    EXPECT_EQ(m_dlg->GetTitle(), caption);
    Click(1002);
}

TEST_F(TessalyDialogTest, ProgressBarTextHasTwoColours)
{
    CShadedProgressCtrl* bar = m_dlg->GetProgress();
    bar->SetTextColours(*wxWHITE, *wxBLACK);
    bar->SetBarColours(wxColour(0, 0, 160), wxColour(0, 120, 255));
    bar->SetBackgroundColour2(wxColour(220, 220, 220));
    bar->SetPos(37);
    EXPECT_EQ(bar->GetDisplayText(), "37%");
    // Narrow enough that the centred text crosses the end of the bar.
    const wxSize size(60, 24);
    wxBitmap bitmap(size);
    {
        wxMemoryDC dc(bitmap);
        bar->Render(dc, size);
    }
    const std::string dir = std::string(KORVANE_TEST_BIN_DIR) + "/../screenshots";
    std::filesystem::create_directories(dir);
    bitmap.SaveFile(wxString::FromUTF8(dir + "/tessaly-progress-37.png"), wxBITMAP_TYPE_PNG);
    wxImage image = bitmap.ConvertToImage();
    const int filled = size.x * 37 / 100;
    int whiteOnBar = 0, blackOffBar = 0, whiteOffBar = 0;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            const bool white = image.GetRed(x, y) > 240 && image.GetGreen(x, y) > 240 && image.GetBlue(x, y) > 240;
            const bool black = image.GetRed(x, y) < 30 && image.GetGreen(x, y) < 30 && image.GetBlue(x, y) < 30;
            whiteOnBar += x < filled && white;
            blackOffBar += x >= filled && black;
            whiteOffBar += x >= filled && white;
        }
    // "37%" is centred across the bar's end: part over the bar, part beside it.
    EXPECT_GT(whiteOnBar, 5);
    EXPECT_GT(blackOffBar, 5);
    EXPECT_EQ(whiteOffBar, 0);
    // Gradient: the bar's first and last filled columns differ.
    EXPECT_NE(image.GetBlue(1, 1), image.GetBlue(filled - 2, 1));
}

TEST_F(TessalyDialogTest, OpenBaudAndExitLeaveTheSettings)
{
    WritePrivateProfileString("GENERAL", "LANGUAGE", "English_f", "Tessaly.INI");
    m_answers.openPath = MakeImage(1);
    Click(1001);
    EXPECT_EQ(m_answers.fileDialogTitle, "Open");
    EXPECT_EQ(Label(1011), "N/A") << "Cancel changes nothing";
    m_dlg->ApplyChosenImage(wxString::FromUTF8(m_answers.openPath));
    EXPECT_EQ(m_dlg->GetImageName(), "fw.rnc");
    EXPECT_EQ(Label(1011), "fw.rnc");
    EXPECT_TRUE(m_dlg->FindWindow(1002)->IsEnabled());
    auto* baud = dynamic_cast<wxComboBox*>(m_dlg->FindWindow(3003));
    baud->SetSelection(baud->FindString("9600"));
    wxCommandEvent change(wxEVT_COMBOBOX, 3003);
    change.SetEventObject(baud);
    baud->ProcessWindowEvent(change);
    m_dlg->OnExit();
    m_dlg = nullptr;
    ASSERT_TRUE(PumpPosted());
    std::string out;
    ASSERT_EQ(korvane::test::RunProgram({kPython, "-c",
                  "import configparser,sys; c=configparser.ConfigParser(); c.read(sys.argv[1]);"
                  " g=c['GENERAL']; print(g['PATH'], g['FILE_NAME'], g['BAUD_RATE'], g['LANGUAGE'])",
                  ResolveProfilePath("Tessaly.INI").str()}, &out),
        0) << out;
    // Without language files the stored choice is left as it was.
    EXPECT_EQ(out, m_answers.openPath + " fw.rnc 9600 English_f\n");
}

class TessalyLanguageFilesTest : public TessalyDialogTest {
    void BeforeStart() override
    {
        WriteFileBytes(m_programDir + "/Deutsch_f.lng", "$1001$ \"\xC3\x96" "ffnen\"\n#1028# \"&\xC3\x9C" "ber...\"\n");
        WriteFileBytes(m_programDir + "/englishf.lng", "$1001$ \"Open it\"\n");
        WriteFileBytes(m_programDir + "/Italiano_f.lng", "$1001$ \"Apri\"\n");
        WriteFileBytes(m_programDir + "/notes.lng", "$1001$ \"never listed\"\n");
        WritePrivateProfileString("GENERAL", "LANGUAGE", "5", "Tessaly.INI");
    }
};

TEST_F(TessalyLanguageFilesTest, MenuListsTheFilesAndAnIndexOutOfRangeLoadsNothing)
{
    wxMenu* menu = m_dlg->GetDialogMenu();
    EXPECT_EQ(Label(1001), "Open") << "LANGUAGE 5 of three files loads nothing";
    int deutsch = -1, english = -1;
    int items = 0;
    for (int id = 100; id < 110; ++id) {
        wxMenuItem* item = menu->FindItem(id);
        if (!item)
            continue;
        ++items;
        EXPECT_FALSE(item->IsChecked());
        if (item->GetItemLabelText() == "Deutsch")
            deutsch = id;
        if (item->GetItemLabelText().Trim().empty())
            english = id;
    }
    EXPECT_EQ(items, 3);
    ASSERT_NE(deutsch, -1);
    ASSERT_NE(english, -1) << "englishf.lng is an item without text";
    EXPECT_EQ(menu->FindItem(16)->GetItemLabel(), "&About Tessaly...");

    m_dlg->OnSysCommand(deutsch);
    EXPECT_EQ(Label(1001), wxString::FromUTF8("\xC3\x96" "ffnen"));
    EXPECT_TRUE(menu->IsChecked(deutsch));
    EXPECT_EQ(menu->FindItem(16)->GetItemLabel(), wxString::FromUTF8("&\xC3\x9C" "ber..."));
    m_dlg->OnSysCommand(english);
    EXPECT_EQ(Label(1001), "Open it");
    EXPECT_FALSE(menu->IsChecked(deutsch));
    EXPECT_TRUE(menu->IsChecked(english));
}

class TessalyCommandLineTest : public TessalyDialogTest {
    void BeforeStart() override
    {
        m_image = MakeRnc(PlainRecords({0x1234}), "new.rnc");
        m_commandLine = "\"" + m_image + "\"";
    }

protected:
    std::string m_image;
};

TEST_F(TessalyCommandLineTest, AQuotedPathSelectsTheImage)
{
    EXPECT_EQ(Label(1011), "new.rnc");
    EXPECT_TRUE(m_dlg->FindWindow(1002)->IsEnabled());
}

class TessalyBareCommandLineTest : public TessalyCommandLineTest {
    void BeforeStart() override
    {
        m_image = MakeRnc(PlainRecords({0x1234}), "bare.rnc");
        m_commandLine = m_image;
    }
};

TEST_F(TessalyBareCommandLineTest, AnUnquotedPathKeepsItsEnds)
{
    EXPECT_EQ(Label(1011), "bare.rnc");
    EXPECT_TRUE(m_dlg->FindWindow(1002)->IsEnabled());
}

// The adapter unplugged and plugged in again after the start: the next
// Download opens the new device and upgrades.
TEST_F(TessalyDialogTest, ARePluggedAdapterIsOpenedAnew)
{
    std::string why;
    ASSERT_TRUE(m_fake->Replug(&why)) << why;
    Download(MakeImage(1));
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsRunning(); }, 60000)) << "step " << m_dlg->GetStep();
    EXPECT_EQ(m_dlg->GetStatus(), "Done!");
    EXPECT_TRUE(m_answers.messages.empty()) << m_answers.messages[0];
    EXPECT_EQ(m_answers.confirmations.size(), 1u);
    EXPECT_EQ(m_fake->Frames().size(), 11u) << "the whole sequence went to the new device";
}

// Unplugged and not back: Download says which device cannot be used.
TEST_F(TessalyDialogTest, AnUnpluggedAdapterIsNamed)
{
    m_fake->Unplug();
    Download(MakeImage(1));
    EXPECT_FALSE(m_dlg->IsRunning());
    ASSERT_EQ(m_answers.messages.size(), 1u);
    const std::string& text = m_answers.messages[0];
    EXPECT_EQ(text.rfind("Unable to open connection!\n\nCOM1 (" + m_fake->LinkPath() + "): ", 0), 0u) << text;
    EXPECT_NE(text.find("does not exist"), std::string::npos) << text;
}

// A second copy finds its only port held by the first: it says so, keeps
// Open usable and never lets Download do nothing.
TEST_F(TessalyDialogTest, ASecondCopyNamesThePortInUse)
{
    auto* second = new CTessalyDlg(wxString());
    ASSERT_TRUE(PumpPosted());
    ASSERT_EQ(m_answers.messages.size(), 1u);
    const std::string inUse = "COM1 (" + m_fake->LinkPath() + "): the device is in use by another program";
    EXPECT_EQ(m_answers.messages[0].rfind("Unable to open connection!\n\nNo COM port can be used:\n", 0), 0u)
        << m_answers.messages[0];
    EXPECT_NE(m_answers.messages[0].find(inUse), std::string::npos) << m_answers.messages[0];
    EXPECT_TRUE(second->FindWindow(1001)->IsEnabled()) << "Open stays usable";

    second->ApplyChosenImage(wxString::FromUTF8(MakeImage(1)));
    korvane::test::Click(second, 1002);
    EXPECT_FALSE(second->IsRunning());
    ASSERT_EQ(m_answers.messages.size(), 2u);
    EXPECT_NE(m_answers.messages[1].find(inUse), std::string::npos) << m_answers.messages[1];
    second->OnExit();
    ASSERT_TRUE(PumpPosted());

    // The first copy still owns its port and upgrades.
    Download(MakeImage(1));
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsRunning(); }, 60000));
    EXPECT_EQ(m_dlg->GetStatus(), "Done!");
}

TEST_F(TessalyDialogTest, WithoutLanguageFilesNoLabelIsEmpty)
{
    EXPECT_EQ(EmptyLabels(m_dlg), std::vector<std::string>()) << Joined(EmptyLabels(m_dlg));
    CTessalyAboutDlg about(m_dlg);
    EXPECT_EQ(EmptyLabels(&about), std::vector<std::string>()) << Joined(EmptyLabels(&about));
}

class TessalySilentStep3Test : public TessalyDialogTest {
    FakeOptions Fake() const override
    {
        FakeOptions o;
        o.mute = "4-"; // from step 3 on
        return o;
    }
};

// Three sends of step 3 without a reply: one message, and the transfer ends
// as failed (no box coming back after every further time-out).
TEST_F(TessalySilentStep3Test, TheTransferEndsAfterTheMessage)
{
    Download(MakeImage(1));
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsRunning(); }, 120000)) << "step " << m_dlg->GetStep();
    EXPECT_EQ(m_dlg->GetStatus(), "Communication Between Pc And Instrument Failed !!!");
    // The text of the message, then the port and device, what went wrong,
    // and where the instrument stands.
    EXPECT_EQ(m_answers.messages, std::vector<std::string>{"Communication Between Pc And Instrument Failed !!!\n\nCOM1 (" +
                                      m_fake->LinkPath() + "): no answer to step 3 in time, after three sends.\n\n"
                                                           "No data block was sent."});
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsWorkerRunning(); }, 20000));
    ASSERT_TRUE(PumpPosted());
    const auto frames = m_fake->Frames();
    ASSERT_EQ(frames.size(), 6u) << "steps 0 to 2, then step 3 three times";
    EXPECT_EQ(frames[3].bytes, frames[4].bytes);
    EXPECT_EQ(frames[3].bytes, frames[5].bytes);
    EXPECT_EQ(m_answers.messages.size(), 1u);
}

class TessalyBadCheckTest : public TessalyDialogTest {
    FakeOptions Fake() const override
    {
        FakeOptions o;
        o.badCheck = "10"; // the reply to step 8, the serial-number question
        return o;
    }
};

// The reply to step 8 comes with a wrong check byte: it is not taken as OK
// but as no reply, and step 8 goes out again.
TEST_F(TessalyBadCheckTest, AReplyWithAWrongCheckCountsAsNone)
{
    Download(MakeImage(3));
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsRunning(); }, 60000)) << "step " << m_dlg->GetStep();
    EXPECT_EQ(m_dlg->GetStatus(), "Done!");
    const auto frames = m_fake->Frames();
    ASSERT_EQ(frames.size(), 14u);
    EXPECT_EQ(frames[9].bytes, NativeFrame("00R63"));
    EXPECT_EQ(frames[10].bytes, frames[9].bytes) << "step 8 again";
    EXPECT_EQ(frames[11].bytes, NativeFrame("00W10=050"));
}

class TessalyLanguageByNameTest : public TessalyDialogTest {
    void BeforeStart() override
    {
        WriteFileBytes(m_programDir + "/Italiano_f.lng", "$1001$ \"Apri\"\n");
        WriteFileBytes(m_programDir + "/Deutsch_f.lng", "$1001$ \"Oeffnen\"\n");
        WritePrivateProfileString("GENERAL", "LANGUAGE", "Italiano_f", "Tessaly.INI");
    }
};

// The language is kept by its file's name: a file that sorts before it
// (Deutsch_f) changes nothing, and the menu lists the files by name.
TEST_F(TessalyLanguageByNameTest, AnAddedFileDoesNotChangeTheLanguage)
{
    EXPECT_EQ(Label(1001), "Apri");
    wxMenu* menu = m_dlg->GetDialogMenu();
    ASSERT_NE(menu->FindItem(100), nullptr);
    EXPECT_EQ(menu->FindItem(100)->GetItemLabelText(), "Deutsch");
    EXPECT_EQ(menu->FindItem(101)->GetItemLabelText(), "Italiano");
    EXPECT_TRUE(menu->IsChecked(101));
    m_dlg->OnSysCommand(100);
    m_dlg->OnExit();
    m_dlg = nullptr;
    ASSERT_TRUE(PumpPosted());
    EXPECT_NE(ReadFileBytes(ResolveProfilePath("Tessaly.INI").str()).find("LANGUAGE=Deutsch_f"), std::string::npos);
}

// The file carries no length and no check sum: its size, shown before the
// upgrade, is what a user can compare with the release notes.
TEST_F(TessalyDialogTest, TheChosenImageShowsItsSize)
{
    m_dlg->ApplyChosenImage(wxString::FromUTF8(MakeImage(1)));
    // 0x2002 + 128 words of four bytes each.
    EXPECT_EQ(m_dlg->GetStatus(), "Ready - fw.rnc: 33288 bytes (8322 words)");
}

struct ErrorAnswerCase {
    const char* frame;      // the frame the fake answers with E001
    const char* status;
    const char* message;    // up to the port
    const char* standing;   // where the instrument stands
};

class TessalyErrorAnswerTest : public TessalyDialogTest, public ::testing::WithParamInterface<ErrorAnswerCase> {
    FakeOptions Fake() const override
    {
        FakeOptions o;
        o.errorReply = GetParam().frame;
        return o;
    }
};

// An error answer ends the transfer there as failed, naming the step and
// the code, and nothing more goes out.
TEST_P(TessalyErrorAnswerTest, EndsFailedNamingTheStep)
{
    const ErrorAnswerCase& c = GetParam();
    Download(MakeImage(3));
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsRunning(); }, 60000)) << "step " << m_dlg->GetStep();
    EXPECT_EQ(m_dlg->GetStatus(), c.status);
    EXPECT_NE(m_dlg->GetStatus(), "Done!");
    ASSERT_EQ(m_answers.messages.size(), 1u);
    EXPECT_EQ(m_answers.messages[0], std::string(c.message) + "\n\nCOM1 (" + m_fake->LinkPath() +
                                         "): the transfer was ended on the instrument's answer.\n\n" + c.standing);
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsWorkerRunning(); }, 20000));
    ASSERT_TRUE(PumpPosted());
    EXPECT_EQ(m_fake->Frames().size(), static_cast<size_t>(std::stoi(c.frame)));
}


// Frames: steps 0 to 3 are 1 to 4, the three data blocks 5 to 7, step 6 is
// 8 and step 7 is 9.
INSTANTIATE_TEST_SUITE_P(Steps, TessalyErrorAnswerTest,
    ::testing::Values(
        ErrorAnswerCase {"4", "Failed: E001 at step 3",
            "The instrument answered the error E001 to step 3: the upgrade has failed.", "No data block was sent."},
        ErrorAnswerCase {"6", "Failed: E001 at data block 2",
            "The instrument answered the error E001 to data block 2: the upgrade has failed.", kPartly},
        ErrorAnswerCase {"9", "Failed: E001 at step 7",
            "The instrument answered the error E001 to step 7: the upgrade has failed.", kPartly}));

// The adapter pulled while the data goes out: the box names the port and
// its device, says the device went, and that the instrument is partly
// programmed.
TEST_F(TessalyDialogTest, AnAdapterPulledDuringTheDataIsNamed)
{
    Download(MakeImage(400));
    ASSERT_TRUE(PumpUntil([&] { return m_fake->Frames().size() >= 10; }, 60000));
    m_fake->Unplug();
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsRunning(); }, 60000)) << "step " << m_dlg->GetStep();
    EXPECT_EQ(m_dlg->GetStatus(), "Communication Between Pc And Instrument Failed !!!");
    ASSERT_EQ(m_answers.messages.size(), 1u);
    const std::string& text = m_answers.messages[0];
    const std::string head = "Communication Between Pc And Instrument Failed !!!\n\nCOM1 (" + m_fake->LinkPath() +
        "): the device is gone (was the adapter unplugged?), during data block ";
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - std::string(kPartly).size()), kPartly) << text;
}

struct LineFaultCase {
    const char* name;
    const char* repeat; // frame:ms answered twice
    const char* late;   // frame:ms answered late
};

class TessalyLineFaultTest : public TessalyDialogTest, public ::testing::WithParamInterface<LineFaultCase> {
    FakeOptions Fake() const override
    {
        FakeOptions o;
        o.repeat = GetParam().repeat;
        o.late = GetParam().late;
        return o;
    }
};

// A reply the line repeats, or one that comes just after its time-out (the
// frame then goes out again and is answered twice): every block still goes
// out once answered, the instrument holds the image, and the end is "Done!".
TEST_P(TessalyLineFaultTest, TheInstrumentHoldsTheWholeImage)
{
    Download(MakeImage(6));
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsRunning(); }, 120000)) << "step " << m_dlg->GetStep();
    EXPECT_EQ(m_dlg->GetStatus(), "Done!");
    EXPECT_TRUE(m_answers.messages.empty()) << m_answers.messages[0];
    const auto image = m_fake->Image();
    const auto expected = ExpectedImage();
    size_t differ = 0;
    for (size_t i = 0; i < expected.size() && i < image.size(); ++i)
        differ += image[i] != expected[i];
    EXPECT_EQ(image.size(), expected.size());
    EXPECT_EQ(differ, 0u) << "bytes that differ from the image";
    const auto frames = m_fake->Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().bytes, NativeFrame("00W80=19200,N,8,1")) << "the last step went out";
}

// Frames: steps 0 to 3 are 1 to 4, the data blocks 5 on.
INSTANTIATE_TEST_SUITE_P(Replies, TessalyLineFaultTest,
    ::testing::Values(LineFaultCase {"DataBlockRepeatedSoon", "6:10", ""},
        LineFaultCase {"DataBlockRepeatedLater", "6:600", ""},
        LineFaultCase {"DataBlockRepeatedAfterASecond", "6:1000", ""},
        LineFaultCase {"Step3Repeated", "4:300", ""},
        LineFaultCase {"DataBlockAnsweredAfterItsTimeOut", "", "6:4300"}),
    [](const ::testing::TestParamInfo<LineFaultCase>& info) { return std::string(info.param.name); });

class TessalyNoiseTest : public TessalyDialogTest {
    FakeOptions Fake() const override
    {
        FakeOptions o;
        o.noise = "6-8"; // noise in place of every reply to the second block
        return o;
    }
};

// Noise in place of a reply holds nothing off: after three sends and
// time-outs the box names the replies as damaged.
TEST_F(TessalyNoiseTest, TheBoxNamesDamagedReplies)
{
    Download(MakeImage(3));
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsRunning(); }, 60000)) << "step " << m_dlg->GetStep();
    EXPECT_EQ(m_dlg->GetStatus(), "Communication Between Pc And Instrument Failed !!!");
    ASSERT_EQ(m_answers.messages.size(), 1u);
    EXPECT_EQ(m_answers.messages[0], "Communication Between Pc And Instrument Failed !!!\n\nCOM1 (" +
                                         m_fake->LinkPath() +
                                         "): the replies to data block 2 were damaged or incomplete, after three "
                                         "sends.\n\n" +
                                         kPartly);
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsWorkerRunning(); }, 20000));
    ASSERT_TRUE(PumpPosted());
    const auto frames = m_fake->Frames();
    ASSERT_EQ(frames.size(), 8u);
    EXPECT_EQ(frames[5].bytes, frames[7].bytes);
}

class TessalyNoiseThenAnswersTest : public TessalyDialogTest, public ::testing::WithParamInterface<int> {
    FakeOptions Fake() const override
    {
        FakeOptions o;
        o.noise = "6"; // noise in place of block 2's first reply only
        o.noiseEvery = GetParam();
        return o;
    }
};

// Noise that never makes a frame is dropped at the deadline; block 2 goes out
// again, its answer counts as a first send's would, and the upgrade ends done
// with the whole image in the instrument.
TEST_P(TessalyNoiseThenAnswersTest, TheTransferGoesOnAfterTheNoise)
{
    Download(MakeImage(3));
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsRunning(); }, 60000)) << "step " << m_dlg->GetStep();
    EXPECT_EQ(m_dlg->GetStatus(), "Done!");
    EXPECT_TRUE(m_answers.messages.empty()) << m_answers.messages[0];
    const auto frames = m_fake->Frames();
    ASSERT_GE(frames.size(), 7u);
    EXPECT_EQ(frames[5].bytes, frames[6].bytes) << "block 2 sent again";
    EXPECT_TRUE(m_fake->Image() == ExpectedImage());
}

INSTANTIATE_TEST_SUITE_P(Every, TessalyNoiseThenAnswersTest, ::testing::Values(50, 1000),
    [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "ms"; });

class TessalyJoinedErrorTest : public TessalyDialogTest {
    FakeOptions Fake() const override
    {
        FakeOptions o;
        o.join = "6"; // E000 and E001 in one write
        return o;
    }
};

TEST_F(TessalyJoinedErrorTest, AnErrorJoinedToAnAcknowledgementFails)
{
    Download(MakeImage(3));
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsRunning(); }, 60000)) << "step " << m_dlg->GetStep();
    EXPECT_EQ(m_dlg->GetStatus(), "Failed: E001 at data block 2");
    ASSERT_EQ(m_answers.messages.size(), 1u);
    EXPECT_EQ(m_answers.messages[0].rfind("The instrument answered the error E001 to data block 2: ", 0), 0u)
        << m_answers.messages[0];
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsWorkerRunning(); }, 20000));
    ASSERT_TRUE(PumpPosted());
    EXPECT_EQ(m_fake->Frames().size(), 6u) << "nothing after the second block";
}

// A file far larger than any image (sparse: it takes no disk) is refused at
// once with its size and the limit; the window goes on answering.
TEST_F(TessalyDialogTest, AHugeImageFileIsRefusedBeforeItIsRead)
{
    const std::string path = MakeTempDir("huge") + "/huge.rnc";
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(ftruncate(fileno(f), 3000000000LL), 0);
        std::fclose(f);
    }
    Download(path);
    EXPECT_FALSE(m_dlg->IsRunning());
    ASSERT_EQ(m_answers.messages.size(), 1u);
    EXPECT_NE(m_answers.messages[0].find("3000000000 bytes long; an image file holds at most 1048576 bytes"),
        std::string::npos)
        << m_answers.messages[0];
    ASSERT_TRUE(PumpPosted());
    EXPECT_TRUE(m_fake->Frames().empty());
    // Still usable: a good image upgrades.
    Download(MakeImage(1));
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsRunning(); }, 60000));
    EXPECT_EQ(m_dlg->GetStatus(), "Done!");
}

class TessalyMissingCommandLineTest : public TessalyDialogTest {
    void BeforeStart() override { m_commandLine = MakeTempDir("gone") + "/missing.rnc"; }
};

TEST_F(TessalyMissingCommandLineTest, AMissingImageIsSaid)
{
    ASSERT_EQ(m_answers.messages.size(), 1u);
    EXPECT_EQ(m_answers.messages[0],
        "The image \"" + m_commandLine + "\" given on the command line cannot be opened. The file does not exist.");
    EXPECT_EQ(Label(1011), "N/A");
    EXPECT_FALSE(m_dlg->FindWindow(1002)->IsEnabled());
}
