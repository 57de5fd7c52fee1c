// The running program's live page against the simulator: the readings the
// instrument reports reach the page, and a changed reading shows on the next
// poll.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/docview.h>

#include "AppWindowFixture.h"
#include "liveview/ui/Slide.h"
#include "state/Instrument.h"
#include "support/SimHelper.h"
#include "support/TestEnv.h"

namespace {

// Keeps the texts a page draws.
class TextRecorder : public ISlideTarget {
public:
    void SetTextColour(int) override {}
    void DrawCaption(const CString& text, const SlideRect&) override { texts.push_back(text.c_str()); }
    void DrawCaptionRight(const CString& text, const SlideRect&) override { texts.push_back(text.c_str()); }
    void DrawValue(const CString& text, const SlideRect&) override { texts.push_back(text.c_str()); }
    void DrawCentred(const CString& text, const SlideRect&) override { texts.push_back(text.c_str()); }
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
        for (const std::string& t : texts)
            if (t.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> texts;
};

struct SimModel {
    const char* serial;
    const char* release;
    const char* name;
};

class LiveViewWithSim : public korvane::test::AppWindowTest, public ::testing::WithParamInterface<SimModel> {
protected:
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,115200,n", "-s", GetParam().serial};
    }
    void BeforeStart() override
    {
        m_values = korvane::test::MakeTempDir("values") + "/values.txt";
        korvane::test::WriteFileBytes(m_values, "1=231.4\n");
        korvane::test::SimOptions options;
        options.serial = GetParam().serial;
        options.release = GetParam().release;
        options.values = m_values;
        // The reads of the poll cycle it has no data for are answered too.
        options.answers["*"] = "E000";
        std::string whyNot;
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &whyNot);
        m_whyNot = whyNot;
    }
    // What the live page draws now.
    TextRecorder Page()
    {
        TextRecorder page;
        wxDocManager* manager = m_frame->GetDocumentManager();
        wxDocument* doc = manager ? manager->GetCurrentDocument() : nullptr;
        CSlide* view = doc ? wxDynamicCast(doc->GetFirstView(), CSlide) : nullptr;
        if (view && g_pInstrument)
            view->DrawTablePage(page, *g_pInstrument, m_frame->m_bModbus, m_frame->m_bShowReadings, 1000, 700, 14);
        return page;
    }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
    std::string m_values;
};

} // namespace

TEST_P(LiveViewWithSim, PageShowsTheReportedReadingAndItsChange)
{
    if (!m_sim)
        FAIL() << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    EXPECT_TRUE(PumpUntil([this] { return Page().Shows("231.4"); }, 30000))
        << "the simulator's L1 voltage never reached the page";
    Screenshot(std::string("live-readings-simulator-") + GetParam().name + ".png");
    korvane::test::WriteFileBytes(m_values, "1=229.8\n");
    EXPECT_TRUE(PumpUntil([this] { return Page().Shows("229.8"); }, 30000))
        << "the changed reading never reached the page";
    EXPECT_FALSE(Page().Shows("231.4"));
    m_frame->GetLinkTimer().Stop();
}

INSTANTIATE_TEST_SUITE_P(Models, LiveViewWithSim,
    ::testing::Values(SimModel{"TXA000123", "2.15", "kdx8400"}, SimModel{"P00I00001", "1.00", "kdx520"},
        SimModel{"KXXA12345", "1.11", "hvl2400"}),
    [](const ::testing::TestParamInfo<SimModel>& info) { return std::string(info.param.name); });
