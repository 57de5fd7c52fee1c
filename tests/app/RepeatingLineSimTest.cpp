// The program on a line that repeats packets (a TCP converter or a radio
// modem): the simulator sends the answer to each request once more, late,
// just before the answer to the next request. The program connects to the
// same instrument on a clean line first and on the repeating line after;
// the identity chain and the setup read must leave the same settings, and
// polling must go on.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "AppWindowFixture.h"
#include "link/CaptureLog.h"
#include "link/LinkGlobals.h"
#include "platform/Profile.h"
#include "state/Instrument.h"
#include "support/SimHelper.h"
#include "support/TestEnv.h"

namespace {

// The sections the identity chain and the setup read write.
const char* const kInstrumentSections[] = {"VELMORO", "PROGR INSTR", "RAM SETUP"};

std::map<std::string, std::string> InstrumentSettings()
{
    const CString file = GetProfilePath();
    std::map<std::string, std::string> settings;
    for (const char* section : kInstrumentSections)
        for (const CString& key : GetPrivateProfileKeyNames(section, file.c_str()))
            settings[std::string(section) + "/" + key.str()] =
                GetPrivateProfileString(section, key.c_str(), "", file.c_str()).str();
    return settings;
}

void ForgetInstrumentSettings()
{
    const CString file = GetProfilePath();
    for (const char* section : kInstrumentSections)
        WritePrivateProfileString(section, nullptr, nullptr, file.c_str());
}

struct Line {
    const char* name;
    const char* serial;
    const char* release;
    const char* modbus; // "" native, "rtu"
    // What the clean connection must have stored (so the comparison is not
    // one of two empty files).
    const char* storedKey;
};

class RepeatingLine : public korvane::test::AppWindowTest, public ::testing::WithParamInterface<Line> {
protected:
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", GetParam().serial};
    }
    void BeforeStart() override
    {
        const Line& line = GetParam();
        korvane::test::SimOptions options;
        options.serial = line.serial;
        options.release = line.release;
        options.modbus = line.modbus;
        if (*line.modbus) {
            WriteProfileInt("NET SETUP", "Modbus", 1);
            WriteProfileInt("NET SETUP", "AsciiModbus", 0);
        }
        m_clean = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
        options.extraArgs = {"--repeat-answers"};
        if (m_clean)
            m_repeating = korvane::test::SimProcess::StartPty(options, 2, &m_whyNot);
    }
    // The connection set-up (identity chain, read sequence) has ended.
    bool Connected() const { return LinkIdle() && g_pInstrument && g_pInstrument->m_bConnected; }

    std::unique_ptr<korvane::test::SimProcess> m_clean;
    std::unique_ptr<korvane::test::SimProcess> m_repeating;
    std::string m_whyNot;
};

} // namespace

TEST_P(RepeatingLine, ConnectionStoresWhatACleanLineStoresAndPollingGoesOn)
{
    ASSERT_NE(m_clean, nullptr) << m_whyNot;
    ASSERT_NE(m_repeating, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    const std::string serial = GetParam().serial;
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] { return Connected() && !GetProfileString("PROGR INSTR", GetParam().storedKey, "").IsEmpty(); }, 60000))
        << (m_clean->Dump(), "no connection on the clean line");
    const std::map<std::string, std::string> clean = InstrumentSettings();

    // The same instrument on the repeating line (COM2), from nothing stored.
    g_bCaptureOn = TRUE;
    ResetCaptureFile();
    ForgetInstrumentSettings();
    m_frame->m_nComPort += 1;
    m_frame->SaveSerialSettings();
    m_frame->SelectInstrument(serial.c_str(), nullptr);
    ASSERT_TRUE(PumpUntil([this] { return m_repeating->Requests().size() > 0; }, 20000)) << "COM2 was never used";
    ASSERT_TRUE(PumpUntil([this] { return Connected() && !GetProfileString("PROGR INSTR", GetParam().storedKey, "").IsEmpty(); }, 60000))
        << (m_repeating->Dump(), "no connection on the repeating line");
    // Polling goes on after the setup read.
    const size_t polled = m_repeating->Requests().size();
    EXPECT_TRUE(PumpUntil([&] { return m_repeating->Requests().size() >= polled + 5; }, 60000)) << "polling stopped";
    EXPECT_TRUE(g_pInstrument && g_pInstrument->m_bConnected);

    const std::map<std::string, std::string> repeated = InstrumentSettings();
    for (const auto& [key, value] : clean) {
        auto found = repeated.find(key);
        EXPECT_TRUE(found != repeated.end() && found->second == value)
            << key << ": clean line " << value << ", repeating line "
            << (found == repeated.end() ? std::string("(missing)") : found->second);
    }
    for (const auto& [key, value] : repeated)
        EXPECT_TRUE(clean.count(key)) << key << "=" << value << " only on the repeating line";
    // The capture log shows what the line repeated.
    const std::string capture = korvane::test::ReadFileBytes(GetCaptureFilePath().str());
    EXPECT_NE(capture.find("Dropped, not the answer to "), std::string::npos) << capture;
    m_frame->GetLinkTimer().Stop();
    g_bCaptureOn = FALSE;
    if (HasFailure())
        m_repeating->Dump();
}

INSTANTIATE_TEST_SUITE_P(Families, RepeatingLine,
    ::testing::Values(Line {"kdx9300", "W00H00001", "1.00", "", "Light On Time"},
        Line {"kdx7300_rtu", "Z00H00001", "1.00", "rtu", "Light On Time"}),
    [](const ::testing::TestParamInfo<Line>& info) { return std::string(info.param.name); });
