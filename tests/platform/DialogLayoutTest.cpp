// Every dialog template of the English pack, opened as a live window: a user
// must be able to read it. No two controls may cover each other, no label,
// check box, radio button or button may cut its text, nothing may hang out
// of the dialog, and GTK must not complain while the window is laid out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <regex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include <wx/dialog.h>

#include "platform/ui/LanguagePack.h"
#include "support/LayoutCheck.h"
#include "support/Toolkit.h"

namespace {

// Templates whose layout is still known to be wrong; they are checked all
// the same and their faults printed.
const std::set<int> kNotYetFixed = {};

std::vector<int> TemplateIds()
{
    std::vector<int> ids;
    const std::regex name(R"(dialog-(\d+)\.xrc)");
    for (const auto& entry : std::filesystem::directory_iterator(KORVANE_TEST_SOURCE_DIR "/lang/English")) {
        std::smatch m;
        const std::string file = entry.path().filename().string();
        if (std::regex_match(file, m, name))
            ids.push_back(std::stoi(m[1]));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Sends what GTK and GLib print to stderr to a file for the life of the
// object, so the test can read the warnings the layout caused.
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_file = std::tmpfile();
        m_saved = dup(2);
        dup2(fileno(m_file), 2);
    }
    ~StderrCapture()
    {
        Stop();
        std::fclose(m_file);
    }
    std::string Stop()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, 2);
            close(m_saved);
            m_saved = -1;
        }
        std::string text;
        std::rewind(m_file);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, m_file)) > 0)
            text.append(buf, n);
        return text;
    }

private:
    std::FILE* m_file = nullptr;
    int m_saved = -1;
};

class DialogLayout : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite()
    {
        s_toolkit = korvane::test::StartToolkit();
        if (s_toolkit)
            s_toolkit = korvane::test::LoadEnglishPack();
    }
    static inline bool s_toolkit = false;
};

TEST_P(DialogLayout, EveryControlShowsWholeAndApart)
{
    if (!std::getenv("DISPLAY"))
        FAIL() << "needs an X display (the suite runs under xvfb-run)";
    ASSERT_TRUE(s_toolkit);
    const int id = GetParam();

    // What an earlier test left queued (a file chooser's folder loading ends
    // after the chooser is gone) is handled before listening to this dialog.
    korvane::test::Pump();
    StderrCapture capture;
    auto* dlg = new wxDialog;
    wxString error;
    const bool built = GetLanguagePack()->CreateDialog(dlg, nullptr, id, &error);
    if (!built) {
        capture.Stop();
        delete dlg;
        FAIL() << error.utf8_str();
    }
    dlg->Show();
    const bool shown = korvane::test::PumpUntil([&] { return dlg->IsShownOnScreen(); }, 20000);
    EXPECT_TRUE(shown) << "dialog " << id << " never showed";
    std::vector<std::string> faults;
    if (shown)
        faults = korvane::test::LayoutFaults(dlg);
    if (kNotYetFixed.count(id)) {
        // Known and kept open: the list must shrink as templates are fixed.
        EXPECT_FALSE(faults.empty()) << "template " << id << " reads well now: take it off the list";
        for (const std::string& fault : faults)
            std::cout << "not yet fixed: " << fault << "\n";
    } else {
        for (const std::string& fault : faults)
            ADD_FAILURE() << fault;
    }
    const std::string printed = capture.Stop();
    EXPECT_EQ(printed.find("Gtk-"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("GLib-"), std::string::npos) << printed;
    dlg->Destroy();
    korvane::test::Pump();
}

INSTANTIATE_TEST_SUITE_P(EnglishPack, DialogLayout, ::testing::ValuesIn(TemplateIds()),
                         [](const ::testing::TestParamInfo<int>& info) { return "Dialog" + std::to_string(info.param); });

} // namespace
