// The shared button-face brush and the circuit symbols, drawn for real.
#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/settings.h>

#include "instrument/SharedText.h"
#include "instrument/ui/SharedDraw.h"
#include "support/Toolkit.h"

namespace {

class SharedDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // FAIL leaves SetUp and keeps the test body from running, but TearDown still follows.
        if (!korvane::test::StartToolkit(&m_started))
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
    }
    void TearDown() override
    {
        // The brush goes before the toolkit it belongs to. The call must also cope with no brush:
        // one test has already deleted it and the other never creates it.
        DeleteButtonFaceBrush();
        if (m_started)
            korvane::test::EndToolkit();
    }
    // Filled in by StartToolkit; EndToolkit is due only when it is true.
    bool m_started = false;
};

TEST_F(SharedDrawTest, ButtonFaceBrushFollowsTheSystemColour)
{
    // Fatal, since the brush is dereferenced below.
    ASSERT_TRUE(CreateButtonFaceBrush());
    ASSERT_NE(GetButtonFaceBrush(), nullptr);
    EXPECT_EQ(GetButtonFaceColor(), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    EXPECT_EQ(GetViewBackColor(), GetButtonFaceColor());
    EXPECT_EQ(GetButtonFaceBrush()->GetColour(), GetButtonFaceColor());

    wxFrame* window = new wxFrame(nullptr, wxID_ANY, "t");
    SetClassBackgroundBrush(window);
    EXPECT_EQ(window->GetBackgroundColour(), GetButtonFaceColor());
    // wxWidgets top-level windows are released with Destroy, not delete.
    window->Destroy();

    DeleteButtonFaceBrush();
    EXPECT_EQ(GetButtonFaceBrush(), nullptr);
}

TEST_F(SharedDrawTest, SymbolsAreDrawnWithTheCurrentPen)
{
    wxBitmap bitmap(120, 60, 24);
    {
        // The inner scope ends the memory DC, which releases the bitmap before it is converted to
        // an image.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(*wxBLACK_PEN);
        DrawInductiveSymbol(&dc, 100, 10, 4, 28);
        DrawCapacitiveSymbol(&dc, 50, 10, 4, 30);
    }
    wxImage image = bitmap.ConvertToImage();
    // The background is 255 and the pen 0, so half way separates them.
    auto black = [&image](int x, int y) { return image.GetRed(x, y) < 128; };
    // A point inside each segment is painted; the space between the coil's
    // turns and between the plates is not.
    for (const SymbolSegment& s : InductiveSymbolSegments(100, 10, 4, 28))
        EXPECT_TRUE(black((s.x1 + s.x2) / 2, (s.y1 + s.y2) / 2)) << s.x1 << "," << s.y1;
    // Midpoints are tested because DrawLine does not paint the end point of a line.
    for (const SymbolSegment& s : CapacitiveSymbolSegments(50, 10, 4, 30))
        EXPECT_TRUE(black((s.x1 + s.x2) / 2, (s.y1 + s.y2) / 2)) << s.x1 << "," << s.y1;
    // Inside the first turn, whose left edge is at x 91 from y 15 to 20. The point below lies
    // between the plates at y 20 and 29.
    EXPECT_FALSE(black(94, 17));
    EXPECT_FALSE(black(43, 25));
}

} // namespace
