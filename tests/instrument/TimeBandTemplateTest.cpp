// The time-band template dialog on a real window, its template file read
// back with Python's configparser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "instrument/ui/TimeBandTemplateDlg.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/MessageDlg.h"
#include "support/AssembledFrameState.h"
#include "support/TestEnv.h"
#include "support/Toolkit.h"

namespace {

// Window host that remembers the message box now open in the inherited m_pMessageDlg, so that a
// test can click its buttons while the box blocks the code that opened it.
class TemplateTestFrame : public AssembledFrameState {
public:
    void MessageDlgOpened(CMessageDlg* dlg) override { m_pMessageDlg = dlg; }
    void MessageDlgClosed(CMessageDlg* dlg) override
    {
        // If a second box has opened meanwhile, closing the first must not forget the second.
        if (m_pMessageDlg == dlg)
            m_pMessageDlg = nullptr;
    }
};

// Gives each test a host, a parent window and a template file path of its own. A test prepares the
// file, drives the dialog through Run, then checks the dialog's fields and what reached the file
// and the profile.
class TimeBandTemplate : public korvane::test::ToolkitSuite {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs, which is why it asks
        // Running() again before touching the parent.
        if (!Running())
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        ASSERT_TRUE(korvane::test::LoadEnglishPack());
        frame = std::make_unique<TemplateTestFrame>();
        SetSharedWindowHost(frame.get());
        parent = new wxFrame(nullptr, wxID_ANY, "time bands");
        parent->Show();
        file = korvane::test::MakeTempDir("templates") + "/Tb_Templ.tbs";
        // The dialog takes its file path from the profile. LastTemplate is emptied because a name
        // remembered by an earlier test would show up in the list.
        WriteProfileString("General", "TimeBandsFile", file.c_str());
        WriteProfileString("Template List", "LastTemplate", "");
    }
    void TearDown() override
    {
        if (!Running())
            return;
        // A top-level window is only marked by Destroy and deleted in idle time. ProcessIdle
        // forces that while the host still exists, and the host pointer is cleared before the
        // frame is freed.
        parent->Destroy();
        wxTheApp->ProcessIdle();
        SetSharedWindowHost(nullptr);
        frame.reset();
        SetLanguagePack(nullptr);
    }

    // Runs the dialog; `act` runs once it is up; an open dialog is then cancelled.
    int Run(CTimeBandTemplateDlg& dlg, std::function<void(CTimeBandTemplateDlg&)> act)
    {
        // The call is queued before DoModal blocks, and the dialog's own event loop then runs it.
        // An act that has already closed the dialog keeps its result; otherwise the result is
        // IDCANCEL, which tests also read as "still open".
        wxTheApp->CallAfter([&dlg, act] {
            act(dlg);
            if (dlg.IsModal())
                dlg.EndModal(IDCANCEL);
        });
        return dlg.DoModal();
    }
    static void Click(wxWindow* dlg, int id) { korvane::test::Click(dlg, id); }
    static void Type(wxWindow* dlg, const char* text)
    {
        // ChangeValue sends no text event, unlike SetValue, so the dialog learns the name only by
        // reading the control.
        FindControl<wxTextCtrl>(dlg, IDC_TEMPLATE_NAME)->ChangeValue(text);
    }
    // Answers the next message box with the button.
    void AnswerNextBox(int button)
    {
        // Call this before the click that opens the box: that click does not return until the box
        // is closed, and the queued answer runs inside the box's loop. If no box is open by then,
        // nothing is clicked.
        wxTheApp->CallAfter([this, button] {
            if (frame->m_pMessageDlg)
                Click(frame->m_pMessageDlg, button);
        });
    }
    static std::vector<std::string> Listed(wxWindow* dlg)
    {
        std::vector<std::string> items;
        auto* list = FindControl<wxListBox>(dlg, IDC_TEMPLATE_LIST);
        for (unsigned i = 0; i < list->GetCount(); ++i)
            items.push_back(list->GetString(i).utf8_string());
        return items;
    }

    // configparser's view of an INI file: "section|key=value" lines.
    static std::string Dump(const std::string& path)
    {
        // The options keep the parser from altering what it reads: optionxform=str preserves the
        // case of keys ("Entry1", not "entry1"), no interpolation leaves percent signs alone, and
        // strict=False accepts repeated sections. A file that does not exist is skipped, so its
        // dump is empty.
        const std::string script = "import configparser,sys\n"
                                   "c=configparser.RawConfigParser(strict=False,interpolation=None)\n"
                                   "c.optionxform=str\n"
                                   "c.read(sys.argv[1])\n"
                                   "for s in c.sections():\n"
                                   "  print('['+s+']')\n"
                                   "  for k,v in c.items(s): print(k+'='+v)\n";
        std::string out;
        int rc = korvane::test::RunProgram({"/usr/bin/python3", "-c", script, path}, &out);
        // An ASSERT cannot be used in a function that returns a value, so a failed run is reported
        // and the output is still returned.
        EXPECT_EQ(rc, 0) << out;
        return out;
    }
    static std::string Value(const std::string& path, const std::string& section, const std::string& key)
    {
        const std::string script = "import configparser,sys\n"
                                   "c=configparser.RawConfigParser(strict=False,interpolation=None)\n"
                                   "c.optionxform=str\n"
                                   "c.read(sys.argv[1])\n"
                                   "print(c.get(sys.argv[2],sys.argv[3],fallback='<none>'),end='')\n";
        std::string out;
        int rc = korvane::test::RunProgram({"/usr/bin/python3", "-c", script, path, section, key}, &out);
        EXPECT_EQ(rc, 0) << out;
        return out;
    }

    std::unique_ptr<TemplateTestFrame> frame;
    // Not in a smart pointer because wxWidgets deletes the window itself after Destroy.
    wxFrame* parent = nullptr;
    std::string file;
};

} // namespace

TEST(TemplateNames, SectionPrefixAndStorableNames)
{
    EXPECT_EQ(TemplateSectionPrefix("Summer 2"), "Summer_2");
    EXPECT_EQ(TemplateSectionPrefix("Summer 2") + "Period 3", "Summer_2Period 3");
    // The prefix does not identify a name uniquely: "A B" and "A_B" lead to the same sections.
    EXPECT_EQ(TemplateSectionPrefix("A B"), TemplateSectionPrefix("A_B"));
    // A name is stored as the value of an EntryN key, so a further "=" or a ";" within it does no
    // harm.
    for (const char* good : {"Summer 2", "Winter", "x=y", "Week;end"})
        EXPECT_TRUE(IsStorableTemplateName(good)) << good;
    // A "]" would end a section header early, outer blanks are lost when a value is read back, and
    // a line break would split the entry.
    for (const char* bad : {"Summer]", " lead", "trail ", "tab\tin", "line\nbreak"})
        EXPECT_FALSE(IsStorableTemplateName(bad)) << bad;
}

TEST_F(TimeBandTemplate, TypedNameRememberedButNotListed)
{
    WritePrivateProfileString("Template List", "Entry1", "Winter", file.c_str());
    {
        // The inner scope destroys this dialog before the second one is opened.
        CTimeBandTemplateDlg dlg(parent);
        EXPECT_EQ(dlg.m_strFile, file.c_str());
        int result = Run(dlg, [](CTimeBandTemplateDlg& d) {
            Type(&d, "Summer 2");
            Click(&d, IDC_TEMPLATE_USE);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(dlg.m_strName, "Summer 2");
    }
    // Using a typed name writes it to the profile only; the template file gets no Entry2.
    EXPECT_EQ(Value(korvane::test::ProfilePath(), "Template List", "LastTemplate"), "Summer 2");
    EXPECT_EQ(Dump(file), "[Template List]\nEntry1=Winter\n");

    // The next opening lists the remembered name (after the stored ones) and selects the first.
    CTimeBandTemplateDlg dlg(parent);
    std::vector<std::string> listed;
    int selected = -1;
    Run(dlg, [&](CTimeBandTemplateDlg& d) {
        listed = Listed(&d);
        selected = FindControl<wxListBox>(&d, IDC_TEMPLATE_LIST)->GetSelection();
    });
    EXPECT_EQ(listed, (std::vector<std::string> {"Winter", "Summer 2"}));
    EXPECT_EQ(selected, 0);
}

TEST_F(TimeBandTemplate, EmptyFileAndEmptyNameCloseWithOk)
{
    CTimeBandTemplateDlg dlg(parent);
    int result = Run(dlg, [](CTimeBandTemplateDlg& d) { Click(&d, IDC_TEMPLATE_USE); });
    // IDOK alone does not mean that a template was chosen, so callers have to check m_strName as
    // well.
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(dlg.m_strName.IsEmpty());
}

TEST_F(TimeBandTemplate, AddSelectsAndCancelSavesNothing)
{
    CTimeBandTemplateDlg dlg(parent);
    std::vector<std::string> listed;
    int result = Run(dlg, [&](CTimeBandTemplateDlg& d) {
        Type(&d, "Weekdays");
        Click(&d, IDC_TEMPLATE_ADD);
        Type(&d, "weekdays"); // the same name in other letters is not added twice
        // This click stands for the Enter key, which must neither close the dialog nor put
        // "weekdays" beside "Weekdays".
        Click(&d, IDOK);
        listed = Listed(&d);
        EXPECT_TRUE(d.IsModal()) << "Enter keeps the dialog open";
        Click(&d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(listed, (std::vector<std::string> {"Weekdays"}));
    // Add changes only the list on screen, so after Cancel the file has no section at all.
    EXPECT_EQ(Dump(file), "");
    EXPECT_EQ(Value(korvane::test::ProfilePath(), "Template List", "LastTemplate"), "");
}

TEST_F(TimeBandTemplate, NamesTheFileCannotHoldAreRefused)
{
    CTimeBandTemplateDlg dlg(parent);
    std::vector<std::string> listed;
    bool told = false;
    int result = Run(dlg, [&](CTimeBandTemplateDlg& d) {
        Type(&d, "Summer]");
        // Queued before the click on Use, because the refusal box blocks inside that click.
        // Capturing by reference works since the enclosing act is still running when the box is
        // answered.
        wxTheApp->CallAfter([&] {
            told = frame->m_pMessageDlg != nullptr;
            if (frame->m_pMessageDlg)
                Click(frame->m_pMessageDlg, IDC_MESSAGE_SINGLE);
        });
        Click(&d, IDC_TEMPLATE_USE);
        listed = Listed(&d);
    });
    EXPECT_TRUE(told);
    EXPECT_EQ(result, IDCANCEL) << "the dialog stayed open";
    EXPECT_TRUE(listed.empty());
    EXPECT_EQ(Value(korvane::test::ProfilePath(), "Template List", "LastTemplate"), "");
}

TEST_F(TimeBandTemplate, DeleteRemovesThePeriodSectionsAndTheEntry)
{
    {
        // The block closes the stream, so the whole text is on disk before the dialog reads it.
        std::ofstream out(file);
        out << "[Template List]\nEntry1=Summer 2\n";
        for (int p = 1; p <= 10; ++p)
            out << "[Summer_2Period " << p << "]\nHour 1=07\n";
        out << "[Summer_2Month_Day]\nSetup Month_Day=000000000000000000000000\n";
        out << "[Summer_2Holiday]\nEnable=1\n";
    }
    CTimeBandTemplateDlg dlg(parent);
    std::vector<std::string> listed;
    wxString name;
    Run(dlg, [&](CTimeBandTemplateDlg& d) {
        Type(&d, "Summer 2");
        AnswerNextBox(IDOK);
        Click(&d, IDC_TEMPLATE_DELETE);
        listed = Listed(&d);
        name = FindControl<wxTextCtrl>(&d, IDC_TEMPLATE_NAME)->GetValue();
    });
    EXPECT_TRUE(listed.empty());
    EXPECT_TRUE(name.empty());
    // Of the sections with this prefix only the ten periods go; Month_Day and Holiday stay, as
    // does the emptied list section.
    EXPECT_EQ(Dump(file), "[Template List]\n"
                          "[Summer_2Month_Day]\nSetup Month_Day=000000000000000000000000\n"
                          "[Summer_2Holiday]\nEnable=1\n");
}

TEST_F(TimeBandTemplate, DeleteRefusedOrOfAnotherEntryKeepsTheListWhole)
{
    // The entry to be deleted stands in the middle, so the one after it has to move up.
    WritePrivateProfileString("Template List", "Entry1", "Winter", file.c_str());
    WritePrivateProfileString("Template List", "Entry2", "Summer", file.c_str());
    WritePrivateProfileString("Template List", "Entry3", "Spring", file.c_str());
    CTimeBandTemplateDlg dlg(parent);
    std::vector<std::string> afterRefusal, afterDelete;
    wxString name;
    Run(dlg, [&](CTimeBandTemplateDlg& d) {
        Type(&d, "Summer");
        AnswerNextBox(IDCANCEL);
        Click(&d, IDC_TEMPLATE_DELETE);
        afterRefusal = Listed(&d);
        // The name is not typed again: after a refusal it is still in the field, and the second
        // click acts on it.
        AnswerNextBox(IDOK);
        Click(&d, IDC_TEMPLATE_DELETE);
        afterDelete = Listed(&d);
        name = FindControl<wxTextCtrl>(&d, IDC_TEMPLATE_NAME)->GetValue();
    });
    EXPECT_EQ(afterRefusal, (std::vector<std::string> {"Winter", "Summer", "Spring"}));
    EXPECT_EQ(afterDelete, (std::vector<std::string> {"Winter", "Spring"}));
    // With "Summer" gone, the field takes the first remaining name.
    EXPECT_EQ(name, "Winter");
    // Cancelled afterwards, the file still lists the rest without a gap.
    EXPECT_EQ(Dump(file), "[Template List]\nEntry1=Winter\nEntry2=Spring\n");
}

TEST_F(TimeBandTemplate, ChooseOnlyPicksFromTheList)
{
    WritePrivateProfileString("Template List", "Entry1", "Winter", file.c_str());
    WritePrivateProfileString("Template List", "Entry2", "Summer", file.c_str());
    CTimeBandTemplateDlg dlg(parent);
    // Has to be set before the dialog is run, as it decides which controls are usable once it is
    // up.
    dlg.m_bChooseOnly = TRUE;
    // The starting values are the opposite of the expected ones, so the checks fail if the act
    // never runs.
    bool editEnabled = true, addShown = true, deleteShown = true;
    int result = Run(dlg, [&](CTimeBandTemplateDlg& d) {
        editEnabled = FindControlWindow(&d, IDC_TEMPLATE_NAME)->IsEnabled();
        addShown = FindControlWindow(&d, IDC_TEMPLATE_ADD)->IsShown();
        deleteShown = FindControlWindow(&d, IDC_TEMPLATE_DELETE)->IsShown();
        auto* list = FindControl<wxListBox>(&d, IDC_TEMPLATE_LIST);
        // Selecting from code sends no event, so the test sends the one a user's click would
        // cause. Index 1 is the second entry, "Summer".
        list->SetSelection(1);
        wxCommandEvent event(wxEVT_LISTBOX, IDC_TEMPLATE_LIST);
        event.SetEventObject(list);
        event.SetInt(1);
        list->ProcessWindowEvent(event);
        Click(&d, IDC_TEMPLATE_USE);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(editEnabled);
    EXPECT_FALSE(addShown);
    EXPECT_FALSE(deleteShown);
    EXPECT_EQ(dlg.m_strName, "Summer");
}
