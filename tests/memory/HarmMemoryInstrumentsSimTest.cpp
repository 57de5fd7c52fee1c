// The harmonics memory setup of two instruments of one model from one
// settings folder: the program is started for each against the simulator as
// the demo starts it. The order A's setup named for a slot is never offered
// or sent as B's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/timer.h>

#include "app/InstrumentsInTurnFixture.h"
#include "link/LinkGlobals.h"
#include "memory/ui/HarmMemoryDlg.h"
#include "platform/ui/MessageDlg.h"
#include "state/Instrument.h"
#include "support/SimHelper.h"
#include "support/TestEnv.h"
#include "variables/ComboCodeList.h"
#include "variables/ui/HarmonicComponentDialog.h"

namespace {

// Confirms every question; presses OK in the order picker, noting the order
// it opened on.
class Answers : public korvane::test::ConfirmEveryQuestion {
public:
    bool OnTick() override
    {
        auto* picker = korvane::test::FindModal<CHarmonicComponentDialog>();
        if (!picker)
            return false;
        ++pickers;
        for (int i = 0; i < 64; ++i)
            if (auto* b = FindControl<wxRadioButton>(picker, kHarmonicRadioFirst + i); b && b->GetValue())
                pickerOpenedOn = i;
        korvane::test::Click(picker, IDOK);
        return true;
    }
    int pickers = 0;
    int pickerOpenedOn = -1;
};

class HarmMemoryInstruments : public korvane::test::InstrumentsInTurnTest {
protected:
    ::testing::AssertionResult Start(const char* serial) { return InstrumentsInTurnTest::Start({serial, "1.00"}); }

    // What the answer to the harmonics memory read opens.
    CHarmMemoryBase* Open(const char* answer)
    {
        m_frame->OpenHarmMemoryDialog(answer);
        CHarmMemoryBase* dlg = nullptr;
        PumpUntil([&] { return (dlg = FindShown<CHarmMemoryBase>()) != nullptr; }, 20000);
        PumpPosted();
        return dlg;
    }
    // Send, confirmed; the setup writes the instrument received.
    std::vector<std::string> Send(CHarmMemoryBase* dlg)
    {
        Answers answers;
        const size_t before = m_sim->Requests().size();
        Click(dlg, IDC_HARM_SEND);
        EXPECT_TRUE(PumpUntil([] { return FindShown<CHarmMemoryBase>() == nullptr; }, 20000)) << "the dialog stayed";
        EXPECT_EQ(answers.texts.size(), 1u);
        EXPECT_TRUE(PumpUntil([this] { return Ready() && m_frame->m_pProgressDlg == nullptr; }, 60000))
            << "the job never ended";
        std::vector<std::string> writes;
        for (const std::string& line : m_sim->Since(before, korvane::test::NativePrefix(m_now.serial)))
            if (line.rfind("W95", 0) == 0 && (writes.empty() || writes.back() != line))
                writes.push_back(line);
        return writes;
    }

};

using Writes = std::vector<std::string>;

} // namespace

TEST_F(HarmMemoryInstruments, AnotherInstrumentsOrderIsNotThisOnes)
{
    // A (KDX 520): its setup records the third order of the first harmonic
    // group in slot 2.
    ASSERT_TRUE(Start("PXXI12345"));
    CHarmMemoryBase* dlg = Open("01,43,FF,FF,FF,FF,FF,FF,1,15,0800,1800,0000,0000");
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Send(dlg), Writes {"W95=01,43,FF,FF,FF,FF,FF,FF,01,15,0800,1800,0000,0000"});

    // B, same model, same settings, no harmonic in slot 2: the user picks
    // one there. The picker opens on the first order, and B gets that.
    ASSERT_TRUE(Start("PXXI12346"));
    dlg = Open("01,07,FF,FF,FF,FF,FF,FF,1,15,0800,1800,0000,0000");
    ASSERT_NE(dlg, nullptr);
    wxComboBox* slot2 = dlg->m_acmbVariable[1];
    ASSERT_NE(slot2, nullptr);
    int harmonic = -1;
    for (unsigned i = 0; i < slot2->GetCount() && harmonic < 0; ++i)
        if (GetComboVariableCode(static_cast<int>(i)) == 100)
            harmonic = static_cast<int>(i);
    ASSERT_GT(harmonic, 0);
    slot2->SetSelection(harmonic);
    {
        Answers picker;
        dlg->OnCloseupVariable(2);
        EXPECT_EQ(picker.pickers, 1);
        EXPECT_EQ(picker.pickerOpenedOn, 0);
    }
    EXPECT_EQ(Send(dlg), Writes {"W95=01,40,FF,FF,FF,FF,FF,FF,01,15,0800,1800,0000,0000"});
}
