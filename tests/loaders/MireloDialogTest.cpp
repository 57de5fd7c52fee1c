// The boot-mode loader's dialog and worker in this process: settings,
// language, and downloads against the fake boot ROM.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "EmptyLabels.h"
#include "MireloFake.h"
#include "loaders/mirelo/ui/MireloDlg.h"
#include "support/TestEnv.h"
#include "support/Toolkit.h"

namespace fs = std::filesystem;
using korvane::test::PumpPosted;
using korvane::test::ReadFileBytes;
using korvane::test::WriteFileBytes;

namespace {

class TestMireloDlg : public CMireloDlg {
public:
    using CMireloDlg::CMireloDlg;
    ~TestMireloDlg() override { WaitForWorker(); }
    int ShowBox(const CString& text, const CString& caption, long) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            boxes.push_back(caption.str() + ": " + text.str());
        }
        // The abort question stays open while the test looks.
        if (onQuestion && caption == Texts()[8])
            return onQuestion();
        return wxOK;
    }
    std::function<int()> onQuestion;
    std::vector<std::string> Boxes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return boxes;
    }
    void ClearBoxes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        boxes.clear();
    }
    std::mutex mutex;
    std::vector<std::string> boxes;
};

// Whether the fake's flash agrees with what a question said of it: the
// blocks up to the address it names are written, and beyond them nothing
// but perhaps the 32-byte block it names as under way.
::testing::AssertionResult FlashAgreesWithQuestion(const std::string& flash, const std::string& image,
                                                   const std::string& question)
{
    std::smatch m;
    size_t sureEnd = 0, perhapsAt = 0, perhapsEnd = 0;
    if (std::regex_search(question, m, std::regex("the first \\d+ of the image's blocks \\(0x0 to 0x([0-9A-F]+)")))
        sureEnd = std::stoul(m[1].str(), nullptr, 16) + 1;
    if (std::regex_search(question, m, std::regex("perhaps block \\d+ \\(address 0x([0-9A-F]+)\\)"))) {
        perhapsAt = std::stoul(m[1].str(), nullptr, 16);
        perhapsEnd = perhapsAt + 32;
    }
    if (flash.substr(0, sureEnd) != image.substr(0, sureEnd))
        return ::testing::AssertionFailure() << "the flash lacks blocks below " << FormatC("0x%zX", sureEnd).str();
    for (size_t at = sureEnd; at < flash.size(); ++at)
        if (static_cast<unsigned char>(flash[at]) != 0xFF && (at < perhapsAt || at >= perhapsEnd))
            return ::testing::AssertionFailure() << "the flash holds a byte at " << FormatC("0x%zX", at).str()
                                                 << " that the question did not name";
    return ::testing::AssertionSuccess();
}

// A transfer gets twenty seconds unless a test says otherwise.
bool PumpTransferUntil(const std::function<bool()>& done, int ms = 20000)
{
    return korvane::test::PumpUntil(done, ms);
}

class MireloWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        m_app = new wxApp;
        wxApp::SetInstance(m_app);
        static int argc = 1;
        static char name[] = "test_loaders";
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(wxEntryStart(argc, argv));
        m_started = true;
        m_dataHome = korvane::test::MakeTempDir("xdgdata");
        setenv("XDG_DATA_HOME", m_dataHome.c_str(), 1);
        m_paths.dataDir = korvane::test::MakeTempDir("mdata").c_str();
        m_paths.settingsDir = korvane::test::MakeTempDir("mcfg").c_str();
    }

    void TearDown() override
    {
        if (m_dlg) {
            if (g_bRunning)
                g_bAbort = true;
            PumpTransferUntil([] { return !g_bRunning; }, 10000);
            // The thread still shows its end through the window after the
            // run flag drops: the test's own class goes first when deleted.
            PumpTransferUntil([this] { return m_dlg->WorkerFinished(); }, 10000);
            delete m_dlg;
        }
        if (m_started)
            korvane::test::EndToolkit();
    }

    std::string Ini() const { return m_paths.settingsDir.str() + "/mrl50417_settings.ini"; }

    void Open(const CString& image = CString(), std::vector<CString> devices = {})
    {
        m_dlg = new TestMireloDlg(nullptr, m_paths, image);
        m_dlg->FindDevices = [devices] { return devices; };
        m_dlg->Loader().Sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds((ms + 9) / 10)); };
        m_dlg->OnInitDialog();
        // Not shown: the display belongs to the tests that look at real windows.
    }

    template <class T>
    T* Control(int id)
    {
        return dynamic_cast<T*>(m_dlg->FindWindow(id));
    }

    void Click(int id) { korvane::test::Click(m_dlg, id); }

    void Choose(int id, const wxString& text)
    {
        auto* list = Control<wxChoice>(id);
        ASSERT_TRUE(list->SetStringSelection(text)) << text;
        wxCommandEvent event(wxEVT_CHOICE, id);
        event.SetEventObject(list);
        event.SetInt(list->GetSelection());
        list->ProcessWindowEvent(event);
    }

    std::string StatusLine() { return std::string(Control<wxTextCtrl>(IDC_MR_STATUS_LINE)->GetValue().utf8_str()); }

    // A kernel and an image for CPU type 0 in the settings folder.
    std::string MakeFiles(size_t kernelBytes, size_t imageBytes)
    {
        std::string dir = m_paths.settingsDir.str();
        WriteFileBytes(dir + "/k.bin", TestBytes(kernelBytes, 3) + "\x5A");
        Tool({"srec_cat", dir + "/k.bin", "-binary", "-offset", "0xFBE0", "-address-length=2", "-execution-start-address=0", "-o", dir + "/3334.ker"});
        WriteFileBytes(dir + "/i.bin", TestBytes(imageBytes, 4, true));
        Tool({"srec_cat", dir + "/i.bin", "-binary", "-execution-start-address=0", "-o", dir + "/fw.a20"});
        return dir + "/fw.a20";
    }

    wxApp* m_app = nullptr;
    bool m_started = false;
    std::string m_dataHome;
    MireloPaths m_paths;
    TestMireloDlg* m_dlg = nullptr;
};

} // namespace

TEST_F(MireloWindow, FirstStartWritesTheFiveKeysInOrder)
{
    Open();
    const char* home = std::getenv("HOME");
    EXPECT_EQ(ReadFileBytes(Ini()), std::string("COM_PORT= \"COM1\"\n"
                                                 "COM_BAUD= \"9600\"\n"
                                                 "CPU_TYPE= \"0\"\n"
                                                 "LAST_UPLOAD= \"") +
                                         (home && *home ? home : "/") +
                                         "\"\n");
    EXPECT_EQ(Control<wxTextCtrl>(IDC_MR_IMAGE_LINE)->GetValue(), "ROM-IMAGE: none");
    EXPECT_FALSE(Control<wxButton>(IDC_MR_DOWNLOAD)->IsEnabled());
    EXPECT_EQ(Control<wxChoice>(IDC_MR_COM_LIST)->GetCount(), 0u);
    EXPECT_EQ(Control<wxChoice>(IDC_MR_BAUD_LIST)->GetStringSelection(), "9600");
    EXPECT_FALSE(Control<wxChoice>(IDC_MR_CPU_LIST)->IsShown());
    EXPECT_EQ(StatusLine(), "Idle...");
    EXPECT_EQ(m_dlg->GetTitle(), "Mirelo Loader v.2.00 client ");

    // The image association: a MIME type for both extensions and a launcher.
    std::string desktop = ReadFileBytes(m_dataHome + "/applications/mirelo.desktop");
    EXPECT_NE(desktop.find(" %f\n"), std::string::npos);
    EXPECT_NE(desktop.find("MimeType=application/x-mirelo-image;"), std::string::npos);
    std::string mime = ReadFileBytes(m_dataHome + "/mime/packages/mirelo.xml");
    EXPECT_NE(mime.find("<glob pattern=\"*.a20\"/>"), std::string::npos);
    EXPECT_NE(mime.find("<glob pattern=\"*.a37\"/>"), std::string::npos);
    if (fs::exists("/usr/bin/desktop-file-validate")) {
        std::string out;
        EXPECT_EQ(korvane::test::RunProgram({"/usr/bin/desktop-file-validate", m_dataHome + "/applications/mirelo.desktop"}, &out), 0)
            << out;
    }
}

// The first start stores the first language by its name (no number a file
// added later could take over); an empty entry keeps the built-in text.
TEST_F(MireloWindow, TheFirstStartStoresTheLanguageByName)
{
    WriteFileBytes(m_paths.dataDir.str() + "/english.lng", "#002#=Baud rate:\n#013#=\n");
    Open();
    EXPECT_NE(ReadFileBytes(Ini()).find("LANGUAGE= \"English\"\n"), std::string::npos) << ReadFileBytes(Ini());
    EXPECT_EQ(Control<wxStaticText>(IDC_MR_BAUD_LABEL)->GetLabel(), "Baud rate:");
    EXPECT_EQ(Control<wxButton>(IDC_MR_DOWNLOAD)->GetLabel(), "&Download");
    delete m_dlg;
    m_dlg = nullptr;
    WriteFileBytes(m_paths.dataDir.str() + "/deutsch.lng", "#002#=Baudrate:\n");
    Open();
    EXPECT_EQ(Control<wxStaticText>(IDC_MR_BAUD_LABEL)->GetLabel(), "Baud rate:");
    EXPECT_NE(ReadFileBytes(Ini()).find("LANGUAGE= \"English\"\n"), std::string::npos) << ReadFileBytes(Ini());
}

TEST_F(MireloWindow, BaudAbove9600FallsBackForTheSmallCpus)
{
    struct Case {
        int cpu;
        const char* stored;
    };
    for (Case c : {Case{0, "9600"}, Case{1, "9600"}, Case{2, "19200"}}) {
        WriteFileBytes(Ini(), "CPU_TYPE= \"" + std::to_string(c.cpu) + "\"\n");
        Open();
        Choose(IDC_MR_BAUD_LIST, "19200");
        EXPECT_EQ(Control<wxChoice>(IDC_MR_BAUD_LIST)->GetStringSelection(), c.stored) << c.cpu;
        EXPECT_NE(ReadFileBytes(Ini()).find(std::string("COM_BAUD= \"") + c.stored + "\""), std::string::npos) << c.cpu;
        delete m_dlg;
        m_dlg = nullptr;
    }
}

TEST_F(MireloWindow, LanguageByNumberAndOutOfRange)
{
    WriteFileBytes(m_paths.dataDir.str() + "/deutsch.lng", "#002#=Baudrate:\n#024#=Abbrechen\n");
    WriteFileBytes(Ini(), "LANGUAGE= \"5\"\n");
    Open();
    EXPECT_EQ(Control<wxStaticText>(IDC_MR_BAUD_LABEL)->GetLabel(), "Baud Rate:");
    std::unique_ptr<wxMenu> menu(m_dlg->BuildDialogMenu());
    ASSERT_NE(menu->FindItem(IDM_MR_LANGUAGE_BASE + 1), nullptr);
    EXPECT_EQ(menu->GetLabelText(IDM_MR_LANGUAGE_BASE + 1), "Deutsch");
    m_dlg->OnDialogMenu(IDM_MR_LANGUAGE_BASE + 1);
    EXPECT_EQ(Control<wxStaticText>(IDC_MR_BAUD_LABEL)->GetLabel(), "Baudrate:");
    // Stored by name: a language file added before it in the list changes nothing.
    EXPECT_NE(ReadFileBytes(Ini()).find("LANGUAGE= \"Deutsch\""), std::string::npos);
    delete m_dlg;
    m_dlg = nullptr;
    WriteFileBytes(m_paths.dataDir.str() + "/catala.lng", "#002#=Velocitat:\n");
    Open();
    EXPECT_EQ(Control<wxStaticText>(IDC_MR_BAUD_LABEL)->GetLabel(), "Baudrate:");
}

TEST_F(MireloWindow, DownloadsAndAbortsThroughTheWindow)
{
    std::string image = MakeFiles(40, 300);
    auto fake = std::make_unique<MireloFake>(std::vector<std::string>{"--cpu", "0"});
    WriteFileBytes(Ini(), "COM1= \"" + fake->Pty() + "\"\nCPU_TYPE= \"0\"\n");
    Open(image.c_str());
    EXPECT_EQ(Control<wxTextCtrl>(IDC_MR_IMAGE_LINE)->GetValue(), "ROM-IMAGE: fw.a20");
    EXPECT_NE(ReadFileBytes(Ini()).find("LAST_UPLOAD= \"" + image + "\""), std::string::npos);
    ASSERT_EQ(Control<wxChoice>(IDC_MR_COM_LIST)->GetStringSelection(), "COM1");
    Click(IDC_MR_DOWNLOAD);
    ASSERT_TRUE(PumpTransferUntil([&] { return !m_dlg->Boxes().empty(); }));
    EXPECT_EQ(m_dlg->Boxes()[0], "Done: Instrumment FROM upgrade OK. Please restart the instrumment.");
    EXPECT_EQ(StripTrailingFF(fake->Image()), SrecBinary(image, m_paths.settingsDir.str()));

    // Abort while the kernel goes out, each echo slowed down.
    m_dlg->ClearBoxes();
    MakeFiles(400, 300);
    fake = std::make_unique<MireloFake>(std::vector<std::string>{"--cpu", "0", "--echo-delay-ms", "5"});
    WriteFileBytes(Ini(), "COM1= \"" + fake->Pty() + "\"\nCPU_TYPE= \"0\"\n");
    Click(IDC_MR_DOWNLOAD);
    EXPECT_TRUE(PumpTransferUntil([&] { return !Control<wxButton>(IDC_MR_OPEN)->IsEnabled(); }));
    ASSERT_TRUE(PumpTransferUntil([&] { return StatusLine().rfind("Upload Boot Kernel", 0) == 0; }));
    Click(IDC_MR_DOWNLOAD);  // asks, and the test's box answers OK
    ASSERT_TRUE(PumpTransferUntil([&] { return !g_bRunning; }));
    ASSERT_TRUE(PumpPosted());
    // The question says what stopping leaves; the stop says it again.
    const std::string state = "The flash memory was erased and holds none of the image's blocks (to send: 6): start "
                              "the upgrade again (Download) before using the instrument.";
    EXPECT_EQ(m_dlg->Boxes(), (std::vector<std::string>{"Warning: Abort Upgrading Process?\n\n" + state,
                                  "ERROR: The upgrade was stopped.\n\n" + state}));
    EXPECT_EQ(StatusLine(), "Idle...");
    EXPECT_TRUE(Control<wxButton>(IDC_MR_OPEN)->IsEnabled());
    EXPECT_TRUE(Control<wxChoice>(IDC_MR_BAUD_LIST)->IsEnabled());
    EXPECT_EQ(Control<wxButton>(IDC_MR_DOWNLOAD)->GetLabel(), "&Download");
    EXPECT_EQ(m_dlg->GetTitle(), "Mirelo Loader v.2.00 client ");
    EXPECT_LT(fake->Kernel().size(), 400u);
}

// An image cut at a line end reads cleanly line by line: it is refused for
// its missing end record before a byte goes to the target, and the whole
// file still upgrades byte for byte.
TEST_F(MireloWindow, AnImageCutAtALineEndIsRefusedBeforeTheHandshake)
{
    std::string image = MakeFiles(40, 3000);
    const std::string text = ReadFileBytes(image);
    const std::string cut = m_paths.settingsDir.str() + "/cut.a20";
    WriteFileBytes(cut, text.substr(0, text.find('\n', text.size() / 2) + 1));
    auto fake = std::make_unique<MireloFake>(std::vector<std::string>{"--cpu", "0"});
    WriteFileBytes(Ini(), "COM1= \"" + fake->Pty() + "\"\nCPU_TYPE= \"0\"\n");
    Open(cut.c_str());
    Click(IDC_MR_DOWNLOAD);
    ASSERT_TRUE(PumpTransferUntil([&] { return !m_dlg->Boxes().empty(); }));
    ASSERT_TRUE(PumpTransferUntil([] { return !g_bRunning; }));
    EXPECT_EQ(m_dlg->Boxes(), std::vector<std::string>{"ERROR: " + cut +
                                  ": the file ends without its end record: is it complete?\n\n"
                                  "Nothing was sent to the instrument."});
    EXPECT_EQ(fake->Received(), "") << "the target heard something";

    delete m_dlg;
    m_dlg = nullptr;
    Open(image.c_str());
    Click(IDC_MR_DOWNLOAD);
    ASSERT_TRUE(PumpTransferUntil([&] { return !m_dlg->Boxes().empty(); }, 60000));
    EXPECT_EQ(m_dlg->Boxes()[0], "Done: Instrumment FROM upgrade OK. Please restart the instrumment.");
    EXPECT_EQ(StripTrailingFF(fake->Image()), SrecBinary(image, m_paths.settingsDir.str()));
}

// The adapter pulled while the image goes out (the target keeps still on a
// block, then its line is gone): the box names the port and device, says the
// device went, and that the flash is erased and partly programmed.
TEST_F(MireloWindow, AnAdapterPulledDuringTheImageIsNamed)
{
    std::string image = MakeFiles(40, 3000);
    auto fake = std::make_unique<MireloFake>(std::vector<std::string>{"--cpu", "0", "--answers", "3:silent"});
    const std::string pty = fake->Pty();
    WriteFileBytes(Ini(), "COM1= \"" + pty + "\"\nCPU_TYPE= \"0\"\n");
    Open(image.c_str());
    Click(IDC_MR_DOWNLOAD);
    // Three frames are in (the image reaches past its third 32-byte block);
    // the fourth waits for its answer.
    ASSERT_TRUE(PumpTransferUntil([&] { return fake->Image().size() >= 3 * 32; }));
    fake.reset();
    ASSERT_TRUE(PumpTransferUntil([&] { return !m_dlg->Boxes().empty(); }));
    ASSERT_TRUE(PumpTransferUntil([] { return !g_bRunning; }));
    ASSERT_EQ(m_dlg->Boxes().size(), 1u);
    const std::string box = m_dlg->Boxes()[0];
    const std::string head = "ERROR: Download Failure! Please check the target instrument and/or the program settings!"
                             "\n\n";
    EXPECT_EQ(box.rfind(head, 0), 0u) << box;
    EXPECT_NE(box.find("COM1 (" + pty + ")"), std::string::npos) << box;
    EXPECT_NE(box.find("the device is gone (was the adapter unplugged?)"), std::string::npos) << box;
    EXPECT_NE(box.find(" block "), std::string::npos) << box;
    // The fake keeps a block just before it acknowledges it: two or three.
    const std::string tail = " of the image's blocks (0x0 to 0x";
    EXPECT_TRUE(box.find("holds only the first 2" + tail + "3F; to send: 62)") != std::string::npos ||
                box.find("holds only the first 3" + tail + "9F; to send: 62)") != std::string::npos)
        << box;
}

// While "Abort Upgrading Process?" is open the transfer waits; answered
// No, it goes on to its end, and the end comes after the answer.
TEST_F(MireloWindow, TheAbortQuestionPausesTheTransfer)
{
    std::string image = MakeFiles(400, 300);
    auto fake = std::make_unique<MireloFake>(std::vector<std::string>{"--cpu", "0", "--echo-delay-ms", "2"});
    WriteFileBytes(Ini(), "COM1= \"" + fake->Pty() + "\"\nCPU_TYPE= \"0\"\n");
    Open(image.c_str());
    size_t atPause = 0;
    bool paused = false;
    m_dlg->onQuestion = [&] {
        paused = PumpTransferUntil([&] { return m_dlg->IsWaitingForAnswer(); });
        atPause = fake->Received().size();
        // Whatever the window still has to do, the transfer sends nothing more.
        EXPECT_TRUE(PumpPosted());
        EXPECT_EQ(fake->Received().size(), atPause);
        EXPECT_TRUE(g_bRunning);
        return wxCANCEL;
    };
    Click(IDC_MR_DOWNLOAD);
    ASSERT_TRUE(PumpTransferUntil([&] { return StatusLine().rfind("Upload Boot Kernel", 0) == 0; }));
    Click(IDC_MR_DOWNLOAD);  // asks; the test holds the question open
    EXPECT_TRUE(paused);
    EXPECT_GT(atPause, 0u);
    // The end comes after the answer, and its box is the only one after it.
    ASSERT_TRUE(PumpTransferUntil([&] { return m_dlg->Boxes().size() >= 2; }));
    ASSERT_TRUE(PumpTransferUntil([&] { return !g_bRunning; }));
    ASSERT_TRUE(PumpPosted());
    EXPECT_EQ(m_dlg->Boxes(), (std::vector<std::string>{"Warning: Abort Upgrading Process?\n\nThe flash memory was "
                                  "erased and holds none of the image's blocks (to send: 6): start the upgrade again "
                                  "(Download) before using the instrument.",
                                  "Done: Instrumment FROM upgrade OK. Please restart the instrumment."}));
    EXPECT_EQ(StripTrailingFF(fake->Image()), SrecBinary(image, m_paths.settingsDir.str()));
}

// A stray 0xAA where a block's answer was due and the target's refusal of
// the block later: after the last block (later than the old listening), or
// after the next block's acknowledgement. The window never says "upgrade
// OK"; its box names both blocks the refusal may answer, and the flash
// holds only the blocks before the earlier.
TEST_F(MireloWindow, ALateRefusalIsHeardAndNamesBothBlocks)
{
    std::string image = MakeFiles(40, 300);
    // The blocks that hold data, numbered from 1, in the order they go out.
    const std::string bytes = StripTrailingFF(ReadFileBytes(m_paths.settingsDir.str() + "/i.bin"));
    std::vector<int> blocks;
    for (size_t off = 0; off < bytes.size(); off += 32)
        if (bytes.substr(off, 32).find_first_not_of('\xFF') != std::string::npos)
            blocks.push_back(static_cast<int>(off / 32) + 1);
    ASSERT_GE(blocks.size(), 4u);
    const int last = static_cast<int>(blocks.size()) - 1;
    struct Case {
        int frame;
        std::string when;
        int earlier, later;  // indexes into blocks
    };
    const Case cases[] = {{last, "400", last - 1, last}, {1, "next", 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        auto fake = std::make_unique<MireloFake>(std::vector<std::string>{
            "--cpu", "0", "--answers", std::to_string(c.frame) + ":22", "--late", std::to_string(c.frame) + ":" + c.when});
        WriteFileBytes(Ini(), "COM1= \"" + fake->Pty() + "\"\nCPU_TYPE= \"0\"\n");
        Open(image.c_str());
        // The protocol's waits a tenth as long, but the two seconds the last
        // block's answer is awaited in full.
        m_dlg->Loader().Sleep = [](int ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms == kBlockAnswerMs ? ms : (ms + 9) / 10));
        };
        Click(IDC_MR_DOWNLOAD);
        ASSERT_TRUE(PumpTransferUntil([&] { return !m_dlg->Boxes().empty() && !g_bRunning; }));
        ASSERT_TRUE(PumpTransferUntil([this] { return m_dlg->WorkerFinished(); }));
        const std::vector<std::string> boxes = m_dlg->Boxes();
        ASSERT_EQ(boxes.size(), 1u) << boxes.back();
        const int earlier = blocks[static_cast<size_t>(c.earlier)];
        const int later = blocks[static_cast<size_t>(c.later)];
        EXPECT_EQ(boxes[0].rfind("Block rejected: Download Failure! Please check the target instrument and/or the "
                                 "program settings!\n\n",
                                 0),
                  0u)
            << boxes[0];
        EXPECT_NE(boxes[0].find(FormatC("refused block %d (address 0x%X) or block %d (address 0x%X) with 0x22", earlier,
                                        (earlier - 1) * 32, later, (later - 1) * 32).str()),
                  std::string::npos)
            << boxes[0];
        EXPECT_NE(boxes[0].find(FormatC("The flash memory was erased and holds only the first %d of the image's "
                                        "blocks (0x0 to 0x%X; to send: %zu)",
                                        c.earlier, blocks[static_cast<size_t>(c.earlier) - 1] * 32 - 1, blocks.size())
                                    .str()),
                  std::string::npos)
            << boxes[0];
        EXPECT_EQ(StatusLine(), "Idle...");
        delete m_dlg;
        m_dlg = nullptr;
    }
}

// No language file at all: every label still reads, the failure captions too.
TEST_F(MireloWindow, WithoutLanguageFilesNoLabelIsEmpty)
{
    Open();
    EXPECT_EQ(EmptyLabels(m_dlg), std::vector<std::string>()) << Joined(EmptyLabels(m_dlg));
    EXPECT_EQ(Control<wxButton>(IDC_MR_DOWNLOAD)->GetLabel(), "&Download");
    for (int n = 1; n <= 32; ++n) {
        if (n != 29) {  // not used
            EXPECT_NE(m_dlg->Texts()[n], "-") << n;
        }
    }
}

// A COM port whose device is missing: the failure names the port, the
// device and the cause.
TEST_F(MireloWindow, AMissingDeviceIsNamed)
{
    std::string image = MakeFiles(40, 300);
    WriteFileBytes(Ini(), "COM1= \"/dev/ttyNOPE\"\nCOM_PORT= \"COM1\"\nCPU_TYPE= \"0\"\n");
    Open(image.c_str());
    Click(IDC_MR_DOWNLOAD);
    ASSERT_TRUE(PumpTransferUntil([&] { return !m_dlg->Boxes().empty() && !g_bRunning; }));
    ASSERT_EQ(m_dlg->Boxes().size(), 1u);
    EXPECT_EQ(m_dlg->Boxes()[0].rfind("ERROR: Download Failure! Please check the target instrument and/or the "
                                      "program settings!\n\nCOM1 (/dev/ttyNOPE) cannot be opened: the device does "
                                      "not exist",
                                      0),
              0u)
        << m_dlg->Boxes()[0];
}

// Asked before the erase handshake, the question says nothing was erased
// yet, and the stop it leads to shows no further box: the flash is as it was.
TEST_F(MireloWindow, AnAbortBeforeTheEraseSaysNothingWasErased)
{
    std::string image = MakeFiles(40, 300);
    // The fake answers the bit-rate bytes only after many of them (well
    // within the three seconds the synchronisation may take).
    auto fake = std::make_unique<MireloFake>(std::vector<std::string>{"--cpu", "0", "--sync-bytes", "300"});
    WriteFileBytes(Ini(), "COM1= \"" + fake->Pty() + "\"\nCPU_TYPE= \"0\"\n");
    Open(image.c_str());
    Click(IDC_MR_DOWNLOAD);
    ASSERT_TRUE(PumpTransferUntil([&] { return StatusLine() == "Sincronising with CPU..."; }));
    Click(IDC_MR_DOWNLOAD);  // asks, and the test's box answers OK
    ASSERT_TRUE(PumpTransferUntil([&] { return !g_bRunning; }));
    ASSERT_TRUE(PumpPosted());
    EXPECT_EQ(m_dlg->Boxes(), std::vector<std::string>{"Warning: Abort Upgrading Process?\n\nNothing has been erased "
                                                       "yet: stopping now leaves the instrument's flash memory as it "
                                                       "was."});
    EXPECT_EQ(fake->Received().find('\x55'), std::string::npos) << "the erase handshake went out";
    EXPECT_EQ(StatusLine(), "Idle...");
}

// Asked in the boot program's pause before the erase handshake, the question
// says nothing was erased yet, and that stays true while it is open: the
// 0x55 waits for the answer. OK stops there with nothing more said; Cancel
// erases and upgrades.
TEST_F(MireloWindow, AQuestionInThePauseBeforeTheEraseHoldsTheEraseBack)
{
    std::string image = MakeFiles(40, 300);
    const std::string nothingErased = "Warning: Abort Upgrading Process?\n\nNothing has been erased yet: stopping now "
                                      "leaves the instrument's flash memory as it was.";
    for (int answer : {wxOK, wxCANCEL}) {
        SCOPED_TRACE(answer == wxOK ? "OK" : "Cancel");
        auto fake = std::make_unique<MireloFake>(std::vector<std::string>{"--cpu", "0"});
        WriteFileBytes(Ini(), "COM1= \"" + fake->Pty() + "\"\nCPU_TYPE= \"0\"\n");
        Open(image.c_str());
        // The pause lasts until the question lets it end.
        struct Pause {
            std::atomic<bool> in{false}, end{false};
        };
        auto pause = std::make_shared<Pause>();
        m_dlg->Loader().Sleep = [pause](int ms) {
            if (ms != kHandshakePauseMs) {
                std::this_thread::sleep_for(std::chrono::milliseconds((ms + 9) / 10));
                return;
            }
            pause->in = true;
            for (int i = 0; i < 20000 && !pause->end; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        std::string asked;
        bool erasedWhenAsked = true, moved = false, erasedWhileOpen = true;
        m_dlg->onQuestion = [&] {
            asked = m_dlg->Boxes().back();
            erasedWhenAsked = fake->Received().find('\x55') != std::string::npos;
            pause->end = true;
            // The worker goes on to its next safe point and waits there.
            moved = PumpTransferUntil([&] { return m_dlg->IsWaitingForAnswer(); });
            erasedWhileOpen = fake->Received().find('\x55') != std::string::npos;
            return answer;
        };
        Click(IDC_MR_DOWNLOAD);
        ASSERT_TRUE(PumpTransferUntil([&] { return pause->in.load(); }));
        Click(IDC_MR_DOWNLOAD);  // asks; the test's box answers
        ASSERT_TRUE(PumpTransferUntil([this] { return !g_bRunning && m_dlg->WorkerFinished(); }));
        ASSERT_TRUE(PumpPosted());
        EXPECT_EQ(asked, nothingErased);
        EXPECT_FALSE(erasedWhenAsked);
        EXPECT_TRUE(moved);
        EXPECT_FALSE(erasedWhileOpen) << "the erase handshake went out under the question";
        if (answer == wxOK) {
            EXPECT_EQ(m_dlg->Boxes(), std::vector<std::string>{nothingErased});
            EXPECT_EQ(fake->Received().find('\x55'), std::string::npos) << "the erase handshake went out";
        } else {
            EXPECT_EQ(m_dlg->Boxes(), (std::vector<std::string>{
                                          nothingErased, "Done: Instrumment FROM upgrade OK. Please restart the instrumment."}));
            EXPECT_EQ(StripTrailingFF(fake->Image()), SrecBinary(image, m_paths.settingsDir.str()));
        }
        EXPECT_EQ(StatusLine(), "Idle...");
        delete m_dlg;
        m_dlg = nullptr;
    }
}

// Asked while a block awaits its answer, the question comes at once (not
// after the answer) and says the flash may hold that block too: so it does,
// when asked and once the answer came. OK stops after that block and says
// it is held; Cancel goes on to the end.
TEST_F(MireloWindow, AQuestionWhileABlockAwaitsItsAnswerNamesThatBlock)
{
    std::string image = MakeFiles(40, 300);
    // The image's first 0x100 bytes: blocks 1, 2, 5 to 8 hold data, 3 and 4
    // only 0xFF. The third frame (block 5) is held.
    const std::string bytes = StripTrailingFF(ReadFileBytes(m_paths.settingsDir.str() + "/i.bin"));
    ASSERT_EQ(bytes.size(), 0x100u);
    ASSERT_EQ(bytes.substr(0x40, 0x40), std::string(0x40, '\xFF'));
    const std::string asked = "Warning: Abort Upgrading Process?\n\nThe flash memory was erased and holds the first 2 "
                              "of the image's blocks (0x0 to 0x3F; to send: 6) and perhaps block 5 (address 0x80), "
                              "which is being written. Start the upgrade again (Download) before using the instrument.";
    for (int answer : {wxOK, wxCANCEL}) {
        SCOPED_TRACE(answer == wxOK ? "OK" : "Cancel");
        const std::string release = korvane::test::MakeTempDir("hold") + "/release";
        auto fake = std::make_unique<MireloFake>(std::vector<std::string>{"--cpu", "0", "--hold", "2:" + release});
        WriteFileBytes(Ini(), "COM1= \"" + fake->Pty() + "\"\nCPU_TYPE= \"0\"\n");
        Open(image.c_str());
        std::string heldWhenAsked, heldWhenMoved;
        bool answeredWhenAsked = true, moved = false;
        m_dlg->onQuestion = [&] {
            answeredWhenAsked = fake->Log().find("released") != std::string::npos;
            heldWhenAsked = fake->Image();
            WriteFileBytes(release, "");
            // The block's answer comes; the worker waits at its next safe point.
            moved = PumpTransferUntil([&] { return m_dlg->IsWaitingForAnswer(); });
            heldWhenMoved = fake->Image();
            return answer;
        };
        Click(IDC_MR_DOWNLOAD);
        ASSERT_TRUE(PumpTransferUntil([&] { return fake->Log().find("held") != std::string::npos; }));
        Click(IDC_MR_DOWNLOAD);  // asks; the test's box answers
        ASSERT_TRUE(PumpTransferUntil([this] { return !g_bRunning && m_dlg->WorkerFinished(); }));
        ASSERT_TRUE(PumpPosted());
        const std::vector<std::string> boxes = m_dlg->Boxes();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0], asked);
        EXPECT_FALSE(answeredWhenAsked) << "the question waited for the block's answer";
        EXPECT_TRUE(moved);
        EXPECT_TRUE(FlashAgreesWithQuestion(heldWhenAsked, bytes, boxes[0]));
        EXPECT_TRUE(FlashAgreesWithQuestion(heldWhenMoved, bytes, boxes[0]));
        if (answer == wxOK) {
            EXPECT_EQ(boxes, (std::vector<std::string>{asked, "ERROR: The upgrade was stopped.\n\nThe flash memory was "
                                                              "erased and holds only the first 3 of the image's blocks "
                                                              "(0x0 to 0x9F; to send: 6): start the upgrade again "
                                                              "(Download) before using the instrument."}));
            EXPECT_EQ(fake->Image(), bytes.substr(0, 0xA0));
            EXPECT_TRUE(FlashAgreesWithQuestion(fake->Image(), bytes, boxes.back()));
        } else {
            EXPECT_EQ(boxes, (std::vector<std::string>{
                                 asked, "Done: Instrumment FROM upgrade OK. Please restart the instrumment."}));
            EXPECT_EQ(StripTrailingFF(fake->Image()), bytes);
        }
        delete m_dlg;
        m_dlg = nullptr;
    }
}
