// The printer setup in the running program, against the simulator: the
// jobs of the printer dialogs reach the instrument in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <typeinfo>

#include <wx/choice.h>

#include "AppWindowFixture.h"
#include "app/FrameRules.h"
#include "platform/ui/ProgressDlg.h"
#include "setup/printer/ui/GraphicSetupDlg.h"
#include "setup/printer/ui/NumericSetupDlg.h"
#include "setup/printer/ui/PrinterSetupDlg.h"
#include "state/Instrument.h"
#include "support/SimHelper.h"
#include "variables/ComboCodeList.h"
#include "support/LayoutCheck.h"

namespace {

// Runs the program against a simulated instrument on a pseudo-terminal, works the printer dialogs
// through their controls and compares the writes the simulator logged with the expected ones. A
// derived class supplies the serial number and release; the serial goes to both the simulator and
// the program's command line, so the two ends agree. The link and the dialogs advance while events
// are pumped, so waiting goes through PumpUntil. The log keeps growing during a test, so later
// jobs are told apart by cumulative counts and positions.
class PrinterWithSim : public korvane::test::AppWindowTest {
protected:
    virtual const char* Serial() const = 0;
    virtual const char* Release() const = 0;
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", Serial()};
    }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = Serial();
        options.release = Release();
        std::string whyNot;
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &whyNot);
        m_whyNot = whyNot;
    }
    // The writes the simulator received, a retried step counted once.
    std::vector<std::string> Writes(const std::string& prefix) const
    {
        std::vector<std::string> w;
        // Only neighbouring equal lines collapse: A, A, B, A gives A, B, A. Two identical commands
        // in a row look like one, so an expected list must not hold such a pair.
        for (const std::string& line : m_sim->Requests())
            if (line.rfind(prefix, 0) == 0 && (w.empty() || w.back() != line))
                w.push_back(line);
        return w;
    }
    bool Requested(const std::string& line) const
    {
        std::vector<std::string> requests = m_sim->Requests();
        return std::find(requests.begin(), requests.end(), line) != requests.end();
    }
    bool Polled(const std::string& serial) const
    {
        const std::vector<std::string> requests = m_sim->Requests();
        // The search begins at the first R5F request, so polling logged before the identification
        // does not count. R3D and R40 are matched as prefixes because more text may follow the
        // register.
        auto setup = std::find(requests.begin(), requests.end(), "S" + serial + " R5F");
        return setup != requests.end() && std::any_of(setup, requests.end(), [&](const std::string& r) {
            return r.rfind("S" + serial + " R3D", 0) == 0 || r.rfind("S" + serial + " R40", 0) == 0;
        });
    }
    template <typename T>
    static T* Find()
    {
        // The type must match exactly, so a class derived from T is passed over. A closed dialog
        // can stay in wxTopLevelWindows until its delayed deletion, hence the further checks; with
        // no match the result is null.
        for (wxWindow* w : wxTopLevelWindows)
            if (typeid(*w) == typeid(T) && !w->IsBeingDeleted() && w->IsShown())
                return static_cast<T*>(w);
        return nullptr;
    }
    static void SelectCode(wxWindow* dlg, int id, int code)
    {
        auto* choice = FindControl<wxChoice>(dlg, id);
        ASSERT_NE(choice, nullptr) << id;
        for (unsigned i = 0; i < choice->GetCount(); ++i)
            if (GetComboVariableCode(static_cast<int>(i)) == code) {
                // SetSelection sends no event by itself, so the choice event is built and sent by
                // hand; without it the dialog's handler would not learn of the selection.
                choice->SetSelection(static_cast<int>(i));
                wxCommandEvent event(wxEVT_CHOICE, id);
                event.SetEventObject(choice);
                choice->ProcessWindowEvent(event);
                return;
            }
        FAIL() << "no item for code " << code;
    }
    // Waits for identification, then opens the printer dialog from the menu.
    CPrinterSetupDlg* OpenPrinterDialog(const std::string& serial)
    {
        // The ticks start once per test. On a second call the log already holds the identification
        // and the polling, so those two waits pass at once.
        if (!m_bTicking)
            m_frame->GetLinkTimer().StartTicks();
        m_bTicking = true;
        EXPECT_TRUE(PumpUntil([&] { return Requested("S" + serial + " R5F"); }, 20000))
            << "the program did not identify the instrument: " << ::testing::PrintToString(m_sim->Requests());
        // The read sequence after the identification ends in polling.
        EXPECT_TRUE(PumpUntil([&] { return Polled(serial); }, 20000));
        // A logged request does not show that its answer was handled, so the option flag is waited
        // for separately before the menu command.
        EXPECT_TRUE(PumpUntil([] { return g_pInstrument->IsPrinterOptionFitted() != 0; }, 10000));
        Command(ID_PRINTER_SETUP);
        return Find<CPrinterSetupDlg>();
    }
    // Waits until the job's progress window has gone and the simulator has
    // logged `count` writes.
    void WaitForJob(const std::string& prefix, size_t count)
    {
        EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pProgressDlg == nullptr; }, 20000));
        EXPECT_TRUE(PumpUntil([&] { return Writes(prefix).size() >= count; }, 5000));
    }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
    bool m_bTicking = false;
};

class Kdx8400PrinterWithSim : public PrinterWithSim {
protected:
    const char* Serial() const override { return "TXA000123"; }
    const char* Release() const override { return "2.15"; }
};

} // namespace

TEST_F(Kdx8400PrinterWithSim, PrintModeNumericAndGraphicJobsReachTheInstrument)
{
    if (!m_sim)
        FAIL() << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    CPrinterSetupDlg* printer = OpenPrinterDialog("TXA000123");
    ASSERT_NE(printer, nullptr);
    auto* mode = FindControl<wxChoice>(printer, 1039);
    ASSERT_NE(mode, nullptr);
    korvane::test::ExpectReadableLayout(printer);
    mode->SetSelection(0);
    Click(printer, 1);
    WaitForJob("STXA000123 WE", 1);
    EXPECT_EQ(Writes("STXA000123 WE"), (std::vector<std::string> {"STXA000123 WE0=00,0"}));

    // The numeric printout: the mode steps first, each with its own text.
    printer = OpenPrinterDialog("TXA000123");
    ASSERT_NE(printer, nullptr);
    Click(printer, 1040);
    auto* numeric = Find<CNumericSetupDlg2>();
    ASSERT_NE(numeric, nullptr);
    for (int id = 1001; id <= 1005; ++id)
        SelectCode(numeric, id, -1);
    korvane::test::ExpectReadableLayout(numeric);
    Screenshot("printer-numeric-8400.png");
    Click(numeric, 1);
    // One write from the print mode job plus three from this one make 4. WE0=00,0 and WE0=00 are
    // different lines, so both stay in the list.
    WaitForJob("STXA000123 WE", 4);
    EXPECT_EQ(Writes("STXA000123 WE"),
        (std::vector<std::string> {"STXA000123 WE0=00,0", "STXA000123 WE0=00", "STXA000123 WE0=01",
            "STXA000123 WE1=0FF,0FF,0FF,0FF,0FF,0015,0"}));
    EXPECT_TRUE(printer->IsEnabled()); // the job's end gave the printer dialog back

    // The graphic printout: mode 2 first.
    Click(printer, 1041);
    auto* graphic = Find<CGraphicSetupDlg2>();
    ASSERT_NE(graphic, nullptr);
    for (int id = 1007; id <= 1010; ++id)
        SelectCode(graphic, id, -1);
    Click(graphic, 1);
    WaitForJob("STXA000123 WE", 7);
    const std::vector<std::string> writes = Writes("STXA000123 WE");
    // The size is asserted first because begin() + 4 needs at least four entries. Those four
    // belong to the earlier jobs; WE0=00 counts again because WE1 stands between the two.
    ASSERT_EQ(writes.size(), 7u) << ::testing::PrintToString(writes);
    EXPECT_EQ(std::vector<std::string>(writes.begin() + 4, writes.end()),
        (std::vector<std::string> {"STXA000123 WE0=00", "STXA000123 WE0=02",
            "STXA000123 WE2=0FF,1,0FF,1,0FF,1,0FF,1,0001,0"}));
    Click(printer, 2);
    m_frame->GetLinkTimer().Stop();
}
