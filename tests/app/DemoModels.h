#pragma once
// The models the demo offers (as tests/sim/demo-sim.sh --list prints them)
// and what the demo window tests do with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <wx/radiobut.h>
#include <wx/uiaction.h>

#include "memory/ui/RamDownloadDlg.h"
#include "support/Toolkit.h"

namespace korvane::test {

struct DemoModel {
    const char* model;
    const char* serial;
    const char* release;
    // How many records its memory table holds.
    size_t rows;
    // The days before the instrument's clock its records lie in.
    int days;
    // Fields of the programming form that this model's reads never fill,
    // and that stay empty until the user types a value: the form shows the
    // display light-on time to the HVL models too, but their setup has none;
    // the HVL 2400 reports no integration time, and the HVL 7100's read
    // brings its counters alone, not its ratios.
    std::vector<int> notOfTheModel = {};
};

inline const DemoModel kDemoModels[] = {
    {"KDX 9300", "WXAH00123", "2.00", 20, 1},
    {"KDX 520", "PXXI12345", "1.00", 30, 31},
    {"KDX 526", "RXXI12345", "2.00", 30, 31},
    {"HVL 7100", "DXXA12345", "2.00", 20, 1, {1038, 1035, 1056}},
    {"HVL 2400", "KXXA12345", "1.11", 20, 21, {1038, 1037}},
};

// The model's name without blanks, for parametrised test names.
inline std::string DemoModelTestName(const ::testing::TestParamInfo<DemoModel>& info)
{
    std::string name = info.param.model;
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name;
}

// The radio of each RAM area, by its data type (1 energy, 2 min/max,
// 3 harmonics, 4 samples).
inline int RamAreaRadio(int type)
{
    static const int kRadios[5] = {0, IDC_RAM_ENERGY, IDC_RAM_MINMAX, IDC_RAM_HARMONICS, IDC_RAM_SAMPLES};
    return type > 0 && type < 5 ? kRadios[type] : 0;
}

// Clicks the radio of a RAM area with the mouse until it is checked.
inline bool ChooseRamArea(CRamDownloadDlg* dlg, int type)
{
    auto* radio = RamAreaRadio(type) ? FindControl<wxRadioButton>(dlg, RamAreaRadio(type)) : nullptr;
    if (!radio || !radio->IsShownOnScreen() || !radio->IsEnabled()) {
        ADD_FAILURE() << "area " << type << " is not offered";
        return false;
    }
    wxUIActionSimulator mouse;
    const bool checked = PumpUntil(
        [&] {
            if (radio->GetValue())
                return true;
            const wxRect r = radio->GetScreenRect();
            mouse.MouseMove(r.x + std::min(10, r.width / 2), r.y + r.height / 2);
            mouse.MouseClick();
            return false;
        },
        20000);
    PumpPosted();
    EXPECT_TRUE(checked) << "area " << type << " never took the click";
    return checked;
}

} // namespace korvane::test
