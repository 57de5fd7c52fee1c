// Each modelled instrument family in the running program against the
// simulator, with no answers given in its place: the program identifies
// it, reads its setup, shows its readings, keeps polling without losing or
// re-identifying it, and a setting changed in the programming dialog comes
// back on the read-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/docview.h>
#include <wx/timer.h>

#include "AppWindowFixture.h"
#include "app/FrameRules.h"
#include "link/LinkGlobals.h"
#include "liveview/ui/Slide.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/MessageDlg.h"
#include "setup/ui/ProgrInstrDlg.h"
#include "state/Instrument.h"
#include "support/QuickSettle.h"
#include "support/SimHelper.h"
#include "support/TestEnv.h"

namespace {

// Keeps the value texts a page draws.
class ValueRecorder : public ISlideTarget {
public:
    void SetTextColour(int) override {}
    void DrawCaption(const CString&, const SlideRect&) override {}
    void DrawCaptionRight(const CString&, const SlideRect&) override {}
    void DrawValue(const CString& text, const SlideRect&) override { texts.push_back(text.c_str()); }
    void DrawCentred(const CString&, const SlideRect&) override {}
    int GetMaxCharWidth() override { return 12; }
    int DrawSymbol(bool, int, int, int, int) override { return 0; }
    void GetTextExtent(const CString& text, int* cx, int* cy) override
    {
        *cx = 8 * text.GetLength();
        *cy = 14;
    }
    int GetClientHeight() override { return 700; }
    void SetScrollHeight(int) override {}

    bool Shows(const std::string& part) const
    {
        return std::any_of(texts.begin(), texts.end(),
            [&part](const std::string& t) { return t.find(part) != std::string::npos; });
    }
    std::vector<std::string> texts;
};

// What the live page of the program draws now.
ValueRecorder PageOf(CMainFrame* frame)
{
    ValueRecorder page;
    wxDocManager* manager = frame->GetDocumentManager();
    wxDocument* doc = manager ? manager->GetCurrentDocument() : nullptr;
    CSlide* view = doc ? wxDynamicCast(doc->GetFirstView(), CSlide) : nullptr;
    if (view && g_pInstrument)
        view->DrawTablePage(page, *g_pInstrument, frame->m_bModbus, frame->m_bShowReadings, 1000, 700, 14);
    return page;
}

// A setting the setup read leaves in the settings file.
struct SetupCheck {
    const char* section;
    const char* key;
    const char* value;
};

// The setting a family's programming test changes: where the setup read
// stores it, the dialog's member (a text, or a list position) and field for
// it, and the value sent as the settings file holds it.
struct Setting {
    const char* section;
    const char* key;
    CString CProgrInstrModel::*text;
    int CProgrInstrModel::*position;
    int field; // 0 when the field's id depends on the model
    const char* wanted;
    // For a text that is one entry of a member array.
    CString& (*entry)(CProgrInstrModel&) = nullptr;

    std::string In(const CProgrInstrModel& dlg) const
    {
        if (entry)
            return entry(const_cast<CProgrInstrModel&>(dlg)).str();
        return text ? (dlg.*text).str() : std::to_string(dlg.*position);
    }
    void Set(CProgrInstrModel& dlg) const
    {
        if (entry)
            entry(dlg) = wanted;
        else if (text)
            dlg.*text = wanted;
        else
            dlg.*position = std::stoi(wanted);
    }
};

Setting CtRatio(const char* wanted)
{
    return {"PROGR INSTR", "CT Ratio", &CProgrInstrModel::m_strCtRatio, nullptr, 0, wanted};
}
const Setting kLightOnTime {"PROGR INSTR", "Light On Time", &CProgrInstrModel::m_strLightOnTime, nullptr, 1038, "120"};
// Eight counters, the third entry of the list.
const Setting kCounters {"PROGR INSTR", "Nr. counters", nullptr, &CProgrInstrModel::m_nCounters, 1392, "2"};
// The first of the twelve current-input coefficients: sent and read back in
// one list of the whole twelve.
const Setting kFirstCurrentInput {"PROGR INSTR", "K-I1", nullptr, nullptr, 1052, "0007",
    [](CProgrInstrModel& dlg) -> CString& { return dlg.m_astrKI[0]; }};

struct Family {
    const char* name;
    const char* serial;
    const char* release;
    const char* modbus; // "" native, "rtu" or "ascii"
    // The identification read as the simulator logs it.
    const char* identification;
    // The setting changed through the programming dialog: by default a CT
    // ratio of 200 as the instrument's setup holds it; none for a family
    // whose form holds no setting the instrument keeps.
    std::optional<Setting> change = CtRatio("0200");
    // What the setup read stores from the simulator's starting setup.
    std::vector<SetupCheck> readBack = {};
};

class FamilyWithSim : public korvane::test::AppWindowTest, public ::testing::WithParamInterface<Family> {
protected:
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", GetParam().serial};
    }
    void BeforeStart() override
    {
        const Family& family = GetParam();
        m_values = korvane::test::MakeTempDir("values") + "/values.txt";
        korvane::test::WriteFileBytes(m_values, "0=231.4\n1=231.4\n");
        korvane::test::SimOptions options;
        options.serial = family.serial;
        options.release = family.release;
        options.modbus = family.modbus;
        options.values = m_values;
        if (*family.modbus) {
            WriteProfileInt("NET SETUP", "Modbus", 1);
            const bool ascii = std::string(family.modbus) == "ascii";
            WriteProfileInt("NET SETUP", "AsciiModbus", ascii ? 1 : 0);
            WriteProfileInt("NET SETUP", "RTUModbus", ascii ? 0 : 1);
        }
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
    }
    ValueRecorder Page() { return PageOf(m_frame); }
    bool Idle() const
    {
        return !g_bQueuedJob && !m_frame->m_bPendingActive && !g_bIdentityReadChain && !m_frame->m_pProgressDlg &&
               m_frame->IsEnabled() && g_pInstrument && g_pInstrument->m_bConnected;
    }
    // The settings one instrument's setup read stores, section by section.
    using Settings = std::map<std::string, std::map<std::string, std::string>>;
    static Settings InstrumentSettings()
    {
        Settings settings;
        for (const char* section : {"PROGR INSTR", "VELMORO", "NET SETUP"})
            for (const CString& key : GetPrivateProfileKeyNames(section, GetProfilePath().c_str()))
                settings[section][key.str()] = GetProfileString(section, key.c_str(), "").str();
        return settings;
    }
    static void ExpectSameSettings(const Settings& before, const Settings& after, const char* when)
    {
        for (const auto& [section, keys] : before) {
            const auto found = after.find(section);
            for (const auto& [key, value] : keys) {
                const bool kept = found != after.end() && found->second.count(key);
                EXPECT_TRUE(kept) << "[" << section << "] " << key << " lost " << when;
                if (kept)
                    EXPECT_EQ(found->second.at(key), value) << "[" << section << "] " << key << " changed " << when;
            }
        }
        for (const auto& [section, keys] : after)
            for (const auto& [key, value] : keys)
                EXPECT_TRUE(before.count(section) && before.at(section).count(key))
                    << "[" << section << "] " << key << "=" << value << " gained " << when;
    }
    size_t Identifications() const { return m_sim->Count(GetParam().identification); }
    std::string Stored() const
    {
        const Setting& setting = *GetParam().change;
        return GetProfileString(setting.section, setting.key, "").str();
    }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
    std::string m_values;
    // The simulator answers each request in one write.
    korvane::test::QuickSettle m_quickSettle;
};

} // namespace

TEST_P(FamilyWithSim, IdentifiesReadsTheSetupShowsReadingsKeepsPollingAndTakesAChangedSetting)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    EXPECT_TRUE(PumpUntil([this] { return Page().Shows("231.4"); }, 30000))
        << "the simulator's L1 voltage never reached the live page";
    const bool programs = GetParam().change.has_value();
    if (programs) {
        EXPECT_TRUE(PumpUntil([this] { return !Stored().empty(); }, 30000))
            << "the setup read stored no " << GetParam().change->key;
    }
    for (const SetupCheck& check : GetParam().readBack)
        EXPECT_TRUE(PumpUntil([&check] { return GetProfileString(check.section, check.key, "") == check.value; }, 30000))
            << "[" << check.section << "] " << check.key << " never became " << check.value;
    ASSERT_FALSE(HasFailure()) << (m_sim->Dump(), "");
    Screenshot(std::string("family-") + GetParam().name + ".png");
    if (*GetParam().modbus) {
        // No memory request has a Modbus form: no memory download is offered.
        wxUpdateUIEvent memoryData(ID_RAM_DATA);
        m_frame->ProcessWindowEvent(memoryData);
        EXPECT_FALSE(memoryData.GetEnabled()) << "memory data offered over Modbus";
    }

    // The connection set-up ends after the setup reads.
    ASSERT_TRUE(PumpUntil([] { return g_pInstrument && g_pInstrument->m_bConnected; }, 30000))
        << (m_sim->Dump(), "the connection set-up never ended");
    // Polling for a set number of requests: more than twice the longest poll
    // rotation (seven reads) together with the tries of one read the
    // simulator would leave unanswered (five), so such a read drops the link
    // well within it. The instrument stays identified and connected, and a
    // changed reading still arrives at the end.
    const size_t kPolledRequests = 30;
    const size_t identified = Identifications();
    const size_t before = m_sim->Requests().size();
    // Sampled all along: a read the simulator leaves unanswered is retried,
    // then drops the link for a moment and sends the program back to its
    // setup reads.
    bool dropped = false;
    PumpUntil([&] {
        dropped = dropped || !(g_pInstrument && g_pInstrument->m_bConnected);
        return dropped || Identifications() != identified || m_sim->Requests().size() >= before + kPolledRequests;
    }, 90000);
    EXPECT_EQ(Identifications(), identified) << "the program identified the instrument again while polling";
    EXPECT_FALSE(dropped) << "the link was lost while polling";
    EXPECT_GE(m_sim->Requests().size(), before + kPolledRequests) << "polling stalled";
    EXPECT_TRUE(g_pInstrument && g_pInstrument->m_bConnected);
    korvane::test::WriteFileBytes(m_values, "0=229.8\n1=229.8\n");
    EXPECT_TRUE(PumpUntil([this] { return Page().Shows("229.8"); }, 30000)) << "the link no longer brings readings";

    // "Send all" with nothing typed leaves the instrument as it was: the
    // read after it stores the same settings, and so does a read into
    // emptied settings.
    ASSERT_TRUE(PumpUntil([this] { return Idle(); }, 30000)) << "the program did not settle";
    const Settings settingsBefore = InstrumentSettings();
    const size_t sendFrom = m_sim->Requests().size();
    m_frame->OpenProgrammingDialog();
    ASSERT_NE(m_frame->m_pProgrInstrDlg, nullptr);
    {
        korvane::test::QuestionConfirmer confirm(m_frame);
        Click(m_frame->m_pProgrInstrDlg, 1042); // Send all
        EXPECT_TRUE(g_bQueuedJob) << "no job was started";
        EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pProgrInstrDlg == nullptr && Idle(); }, 90000))
            << "the job and the read after it did not end";
    }
    ::testing::Test::RecordProperty("send_all", ::testing::PrintToString(m_sim->Since(sendFrom)));
    ExpectSameSettings(settingsBefore, InstrumentSettings(), "after \"Send all\" and its read");
    if (programs) {
        // The identification fills [VELMORO]; the setup read only its
        // leakage full scale.
        WritePrivateProfileString("PROGR INSTR", nullptr, nullptr, GetProfilePath().c_str());
        WritePrivateProfileString("VELMORO", "FS_Leackage", nullptr, GetProfilePath().c_str());
        // The small family's setup is its read-back registers.
        if (g_pInstrument->IsSmallFam()) {
            m_frame->ClearPendingCodes();
            for (int code : {113, 114, 115, 116, 117, 124, 125})
                m_frame->AddPendingCode(code);
            m_frame->m_bPendingActive = TRUE;
        } else {
            m_frame->BuildReadSequence();
        }
        EXPECT_TRUE(PumpUntil([this] { return Idle(); }, 60000)) << "the read into emptied settings did not end";
        ExpectSameSettings(settingsBefore, InstrumentSettings(), "read again into emptied settings");
    }
    ASSERT_FALSE(HasFailure()) << (m_sim->Dump(), "");

    if (!programs) {
        m_frame->GetLinkTimer().Stop();
        if (HasFailure())
            m_sim->Dump();
        return;
    }

    // One setting through the programming dialog, and back.
    m_frame->OpenProgrammingDialog();
    CProgrInstrDlg* dlg = m_frame->m_pProgrInstrDlg;
    ASSERT_NE(dlg, nullptr);
    const Setting& setting = *GetParam().change;
    const std::string wanted = setting.wanted;
    if (setting.field) {
        wxWindow* field = FindControlWindow(dlg, setting.field);
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->IsShown() && field->IsEnabled()) << "the form offers no " << setting.key;
    }
    ASSERT_NE(setting.In(*dlg), wanted);
    setting.Set(*dlg);
    dlg->UpdateData(FALSE);
    korvane::test::QuestionConfirmer confirm(m_frame);
    Click(dlg, 1043); // Send Changes
    confirm.Stop();
    // The job's end reads the setup again; the settings then hold what the
    // instrument answered, not what was typed.
    WriteProfileString(setting.section, setting.key, "");
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pProgrInstrDlg == nullptr; }, 20000));
    EXPECT_TRUE(PumpUntil([this] { return !Stored().empty(); }, 60000)) << "no read-back after the job";
    EXPECT_EQ(Stored(), wanted);
    m_frame->OpenProgrammingDialog();
    dlg = m_frame->m_pProgrInstrDlg;
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(setting.In(*dlg), wanted);
    EnableParentAndDestroy(dlg);
    m_frame->GetLinkTimer().Stop();
    if (HasFailure())
        m_sim->Dump();
}

namespace {

const Family kFamilies[] = {Family {"kdx8400", "TXA000123", "2.15", "", "STXA000123 R63"},
        Family {"kdx520", "P00I00001", "1.00", "", "SP00I00001 R63"},
        Family {"kdx526", "R00I00001", "1.90", "", "SR00I00001 R63"},
        Family {"kdx520_210", "P00I00002", "2.10", "", "SP00I00002 R63"},
        Family {"kdx526_210", "R00I00002", "2.10", "", "SR00I00002 R63"},
        // Counters one-way, six of them.
        Family {"hvl7100", "D00A00001", "3.00", "", "SD00A00001 R63", kCounters,
            {{"PROGR INSTR", "Monodirectional", "1"}, {"PROGR INSTR", "Nr. counters", "1"}}},
        Family {"kdx9300", "W00H00001", "1.00", "", "SW00H00001 R63", kLightOnTime,
            {{"RAM SETUP", "IntegrationTime", "15"}}},
        Family {"kdx9300_200", "W00H00002", "2.00", "", "SW00H00002 R63", kLightOnTime,
            {{"RAM SETUP", "IntegrationTime", "15"}}},
        Family {"kdx7110", "Z00A00001", "1.00", "", "SZ00A00001 R63", kLightOnTime,
            {{"RAM SETUP", "IntegrationTime", "15"}}},
        // Polled without a setup read: nothing the dialog sends comes back.
        Family {"kdx9200_old", "W00A00001", "3.00", "", "SW00A00001 R63", std::nullopt},
        Family {"kdx500", "P00A00001", "2.00", "", "SP00A00001 R63", std::nullopt},
        // Its setup arrives as a fixed-position record.
        Family {"kdx530_300", "N00A00001", "3.00", "", "SN00A00001 R63"},
        Family {"kdx58x", "J00A00001", "1.00", "", "SJ00A00001 R63", CtRatio("0200.00")},
        Family {"hvl500", "F00A00001", "1.14B", "", "SF00A00001 R63", CtRatio("0200.00")},
        // Current-input coefficients as one list of twelve.
        Family {"hvl2400", "KXXA12345", "1.11", "", "SKXXA12345 R63", kFirstCurrentInput,
            {{"PROGR INSTR", "K-I12", "0012"}, {"PROGR INSTR", "K-U", "0001"}}},
        Family {"kdx40", "R00A00001", "1.00", "", "SR00A00001 R63", CtRatio("0200.00")},
        Family {"kdx50", "Q00A00001", "1.00", "", "SQ00A00001 R63", CtRatio("0200.00")},
        Family {"kdx7300", "Z00H00001", "2.00", "", "SZ00H00001 R63", kLightOnTime},
        Family {"kdx7140s", "Z00J00001", "2.00", "", "SZ00J00001 R63", kLightOnTime},
        Family {"kdx526_rtu", "R00I00001", "2.10", "rtu", "modbus 01 03E0000005"},
        Family {"kdx520_ascii", "P00I00001", "1.00", "ascii", "modbus 01 03E0000005"},
        // Integration time 15 and synchronisation at 50.00 Hz from its
        // setup blocks.
        Family {"kdx7300_rtu", "Z00H00001", "1.00", "rtu", "modbus 01 03E0000005", kLightOnTime,
            {{"RAM SETUP", "IntegrationTime", "15"}, {"PROGR INSTR", "SyncLeft", "50"}, {"PROGR INSTR", "SyncRight", "00"}}},
        Family {"letter_rtu", "I00Z12345", "1.00", "rtu", "modbus 01 03E0000005"},
        Family {"letter_ascii", "I00Z12345", "1.00", "ascii", "modbus 01 03E0000005"},
        Family {"kdx9201", "WXAA00123", "5.30", "", "SWXAA00123 R63", kLightOnTime,
            {{"RAM SETUP", "IntegrationTime", "15"}}},
        Family {"kdx9200_400", "WXAA00123", "4.00", "", "SWXAA00123 R63", std::nullopt},
        Family {"kdx7140", "ZXAI00123", "2.00", "", "SZXAI00123 R63"},
        Family {"kdx7160", "NXXI12345", "1.00", "", "SNXXI12345 R63"},
        Family {"kdx481", "QXXI12345", "1.10", "", "SQXXI12345 R63"},
        Family {"rzv6040", "QXXJ12345", "1.10", "", "SQXXJ12345 R63"},
        Family {"rzv514", "EXXA12345", "2.00", "", "SEXXA12345 R63", std::nullopt},
        Family {"kdx505_rtu", "IAAW00001", "1.10", "rtu", "modbus 01 03E0000005"}};

} // namespace

INSTANTIATE_TEST_SUITE_P(Families, FamilyWithSim, ::testing::ValuesIn(kFamilies),
    [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

// A model the simulator plays that the list above leaves out would go
// untested: the list must hold every one.
TEST(SimFamilyList, HoldsEveryModelTheSimulatorPlays)
{
    EXPECT_EQ(korvane::test::SimModelsNotPlayedBy(kFamilies), std::vector<std::string> {});
}

namespace {

// The demo's instrument: readings that drift from a seed.
class DriftWithSim : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,115200,n", "-s", "TXA000123"};
    }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = "TXA000123";
        options.release = "2.15";
        options.extraArgs = {"--drift", "1"};
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
    }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

} // namespace

TEST_F(DriftWithSim, LiveValuesChangeFromPollToPoll)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    // The phase voltages on the page (values around 230 V).
    auto voltages = [this] {
        std::vector<std::string> found;
        for (const std::string& text : PageOf(m_frame).texts)
            if (text.find("22") != std::string::npos || text.find("23") != std::string::npos)
                found.push_back(text);
        return found;
    };
    m_frame->GetLinkTimer().StartTicks();
    std::vector<std::string> first;
    ASSERT_TRUE(PumpUntil([&] { return !(first = voltages()).empty(); }, 30000)) << "no readings reached the page";
    EXPECT_TRUE(PumpUntil([&] { return voltages() != first; }, 30000)) << "the live values stood still";
    m_frame->GetLinkTimer().Stop();
}
