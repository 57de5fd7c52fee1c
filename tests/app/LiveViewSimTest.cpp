// The running program's live page against the simulator: the readings the
// instrument reports reach the page, and a changed reading shows on the next
// poll.
#include <gtest/gtest.h>

#include <algorithm>
#include <locale>
#include <memory>
#include <sstream>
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
    void DrawCaption(const CString& text, const SlideRect& rc) override { Keep(text, rc); }
    void DrawCaptionRight(const CString& text, const SlideRect& rc) override { Keep(text, rc); }
    void DrawValue(const CString& text, const SlideRect& rc) override { Keep(text, rc); }
    void DrawCentred(const CString& text, const SlideRect& rc) override { Keep(text, rc); }
    void Keep(const CString& text, const SlideRect& rc)
    {
        texts.push_back(text.c_str());
        rects.push_back(rc);
    }
    int GetMaxCharWidth() override { return 12; }
    int DrawSymbol(bool, int, int, int, int) override { return 0; }
    void GetTextExtent(const CString& text, int* cx, int* cy) override
    {
        *cx = 8 * text.GetLength();
        *cy = 14;
    }
    int GetClientHeight() override { return 700; }
    void SetScrollHeight(int) override {}

    // Texts drawn in a rectangle that begins at x = left and ends at
    // x = right (any right when right is 0), with their top edges.
    std::vector<std::pair<std::string, int>> At(int left, int right) const
    {
        std::vector<std::pair<std::string, int>> found;
        for (size_t i = 0; i < texts.size(); ++i)
            if (rects[i].left == left && (right == 0 || rects[i].right == right))
                found.emplace_back(texts[i], rects[i].top);
        return found;
    }
    bool Shows(const std::string& part) const
    {
        for (const std::string& t : texts)
            if (t.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> texts;
    std::vector<SlideRect> rects;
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

namespace {

// The HVL 2400 of the demo: the simulator started as the demo starts it,
// whose setup gives the twelve current inputs the coefficients 1 to 12.
class Hvl2400DemoLivePage : public LiveViewWithSim {
protected:
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", "KXXA12345"}; }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = "KXXA12345";
        options.release = "1.11";
        options.extraArgs = {"--drift", "1"};
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
    }
};

// The number a text begins with, read with a point whatever the locale.
double Number(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = -1;
    in >> value;
    return value;
}

// Field i of a run of 9-character energy fields, as a number.
double EnergyField(const CString& run, int i)
{
    return Number(run.Mid(9 * i, 9).str());
}

} // namespace

TEST_F(Hvl2400DemoLivePage, LineEnergiesFollowTheirCoefficientsAndBlocksAddUpTheirLines)
{
    if (!m_sim)
        FAIL() << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    // The energy table of the page: its row labels stand in (5, 45).
    auto energyRows = [this] {
        std::vector<std::pair<std::string, int>> rows;
        for (const auto& label : Page().At(5, 45))
            if (label.first.size() > 1 && label.first[0] == 'L')
                rows.push_back(label);
        return rows;
    };
    ASSERT_TRUE(PumpUntil([&] {
        return !g_bIdentityReadChain && g_pInstrument->m_bConnected && energyRows().size() == 12 &&
               g_pInstrument->m_astrValue[42].GetLength() >= 144;
    }, 60000)) << "the twelve line energies never reached the page";
    m_frame->Refresh();
    Screenshot("live-readings-hvl2400-demo.png");
    const TextRecorder page = Page();
    const CString active = g_pInstrument->m_astrValue[42], reactive = g_pInstrument->m_astrValue[43];
    // The first centred cell of each energy row is its active energy, the
    // second its inductive reactive energy.
    std::vector<double> lineActive;
    for (const auto& [label, top] : energyRows()) {
        std::vector<std::string> cells;
        for (size_t i = 0; i < page.texts.size(); ++i)
            if (page.rects[i].top == top && page.rects[i].left >= 40 && page.texts[i] != label)
                cells.push_back(page.texts[i]);
        ASSERT_GE(cells.size(), 2u) << label;
        lineActive.push_back(Number(cells[0]));
        std::printf("%s: %s | %s\n", label.c_str(), cells[0].c_str(), cells[1].c_str());
    }
    ASSERT_EQ(lineActive.size(), 12u);
    for (int p = 0; p < 3; ++p)
        ASSERT_GT(lineActive[static_cast<size_t>(p)], 0.0) << "L" << p + 1;
    // Lines L1, L2 and L3 measure the three phases with K-I1..K-I3 = 1, 2, 3;
    // line L(j + 1) measures phase j mod 3 with K-I(j + 1) = j + 1.
    for (const CString& run : {active, reactive})
        for (int j = 0; j < 12; ++j) {
            const int p = j % 3;
            EXPECT_NEAR(EnergyField(run, j), EnergyField(run, p) * (j + 1) / (p + 1), 0.002 * (j + 1))
                << "L" << j + 1;
        }
    for (int j = 0; j < 12; ++j)
        EXPECT_NEAR(lineActive[static_cast<size_t>(j)], EnergyField(active, j), 0.0005) << "L" << j + 1 << " on the page";
    // Each line's demand columns follow its own current and power: the
    // columns I, PF, P, Q, S, demand current, demand power of its row.
    const auto energyLabels = page.At(5, 45);
    int lineRows = 0;
    for (const auto& [label, top] : page.At(5, 0)) {
        const int y = top;
        const bool energyRow = std::any_of(energyLabels.begin(), energyLabels.end(), [y](const auto& e) {
            return e.second == y;
        });
        if (label.size() < 2 || label[0] != 'L' || energyRow)
            continue;
        std::vector<double> cells;
        for (size_t i = 0; i < page.texts.size(); ++i)
            if (page.rects[i].top == top && page.rects[i].left >= 50)
                cells.push_back(Number(page.texts[i]));
        ASSERT_EQ(cells.size(), 7u) << label;
        ++lineRows;
        EXPECT_NEAR(cells[5], cells[0], 0.06) << label << ": demand current against current";
        EXPECT_NEAR(cells[6], cells[2], 0.15) << label << ": demand power against power";
    }
    EXPECT_EQ(lineRows, 12);
    // After the twelve lines the four blocks A..D, each the sum of its three lines.
    for (const CString& run : {active, reactive})
        for (int b = 0; b < 4; ++b) {
            const double lines = EnergyField(run, 3 * b) + EnergyField(run, 3 * b + 1) + EnergyField(run, 3 * b + 2);
            EXPECT_NEAR(EnergyField(run, 12 + b), lines, 0.0015) << "block " << static_cast<char>('A' + b);
        }
    m_frame->GetLinkTimer().Stop();
}
