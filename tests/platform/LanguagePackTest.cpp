/*
 * Checks language packs from the archive on disk to live toolkit objects: strings, dialogs, menus,
 * accelerators and images. Tests load either one of two prebuilt packs or a small archive written
 * on the spot, then build resources from it and compare. Broken archives must yield no pack and an
 * error text naming the cause. One toolkit instance serves the whole process, and the current pack
 * is shared state too, so the fixture resets it after each test. Several tests build things in two
 * orders, because results must not depend on what was parsed first.
 */
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/wfstream.h>
#include <wx/xrc/xmlres.h>
#include <wx/zipstrm.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/LangStrings.h"
#include "platform/ui/LanguagePack.h"
#include "support/TestEnv.h"
#include "support/Toolkit.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Tests of real program content use English; Testish carries small templates and strings with
// known values, such as dialogs 5001 and 5002.
const char* const kEnglishPack = KORVANE_TEST_BIN_DIR "/English.xrs";
const char* const kTestishPack = KORVANE_TEST_BIN_DIR "/../test-packs/Testish.xrs";

// Writes a pack archive of the given files (stored uncompressed, so a test
// can damage an entry's bytes in place).
std::string WritePack(const Files& files)
{
    std::string path = korvane::test::MakeTempDir("pack") + "/Pack.xrs";
    wxFFileOutputStream out(path);
    wxZipOutputStream zip(out);
    for (const auto& [name, data] : files) {
        // PutNextEntry takes ownership of the entry, so it is not deleted here.
        auto* entry = new wxZipEntry(name);
        entry->SetMethod(wxZIP_METHOD_STORE);
        zip.PutNextEntry(entry);
        zip.Write(data.data(), data.size());
    }
    // Closing the zip stream writes the archive's central directory, so it must come before the
    // file stream is closed.
    zip.Close();
    out.Close();
    return path;
}

// Uses EXPECT because ASSERT cannot stand in a function that returns a value. The result may
// therefore be null, and callers assert on it before use.
std::unique_ptr<CLanguagePack> LoadOrFail(const char* path)
{
    wxString error;
    auto pack = CLanguagePack::Load(path, &error);
    EXPECT_TRUE(pack) << error;
    return pack;
}

// Empty fields are kept, so positions stay meaningful: ",a,,b" gives "", "a", "", "b". An empty
// text gives one empty field, not none.
std::vector<std::string> SplitFields(const wxString& text, wxChar sep)
{
    std::vector<std::string> fields;
    wxString rest = text;
    for (;;) {
        int pos = rest.Find(sep);
        // Without a further separator the whole remainder becomes the last field, and the loop
        // ends just below.
        fields.push_back(rest.Left(pos == wxNOT_FOUND ? rest.length() : pos).utf8_string());
        if (pos == wxNOT_FOUND)
            break;
        rest = rest.Mid(pos + 1);
    }
    return fields;
}

// The toolkit is started by the first test that needs it and shut down after
// the last test of the process, so windows and packs are freed while it is up.
bool g_startedToolkit = false;

// googletest runs an environment's TearDown after the last suite, which is later than any
// fixture's own clean-up.
class ToolkitEnvironment : public testing::Environment {
public:
    void TearDown() override
    {
        // The flag is set only when this file's fixture started the toolkit; one started elsewhere
        // is left to its starter.
        if (g_startedToolkit)
            korvane::test::EndToolkit();
    }
};
// Registered during static initialisation, before the tests run. googletest owns the object and
// deletes it, so nothing here may.
[[maybe_unused]] testing::Environment* const g_toolkitEnvironment =
    testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

// Starts the toolkit once for the process. Between tests it drops the current pack and lets closed
// windows go.
class LanguagePackTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Another suite in the same process may already have created the application; a second
        // start must not follow.
        if (wxTheApp)
            return;
        // These are static because wxEntryStart takes argc by reference and the toolkit may look
        // at the arguments after this function has returned.
        static int argc = 1;
        static char name[] = "test_platform";
        static char* argv[] = {name, nullptr};
        // A failed wx check would open a message box and hang the run.
        wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond,
                              const wxString& msg) {
            ADD_FAILURE_AT(file.utf8_str(), line) << "wx check failed: " << cond << " " << msg;
        });
        // No accessibility bus: it is not needed here and leaks at start-up.
        setenv("NO_AT_BRIDGE", "1", 0);
        // The instance must be set before wxEntryStart, which then uses it instead of creating
        // one.
        wxApp::SetInstance(new wxApp);
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display (run under xvfb-run)";
        // Reached only after a successful start, so a missing display does not lead to a shutdown
        // of a toolkit that never ran.
        g_startedToolkit = true;
        // wxEntryStart does not call OnInit; the usual wxEntry would, and it is not used here
        // because it would also run the main loop.
        wxTheApp->CallOnInit();
    }

    void TearDown() override
    {
        // The current pack is global to the process; one left behind would feed its strings to the
        // next test.
        SetLanguagePack(nullptr);
        // Windows closed with Destroy() go away at idle time.
        wxTheApp->ProcessIdle();
    }
};

// Ids of a menu's items in order; 0 for a separator, -1 for a submenu.
std::vector<int> ItemIds(wxMenu* menu)
{
    // Submenus are marked but not entered, so comparing two lists compares order, separators and
    // the places of submenus, not what the submenus hold.
    std::vector<int> ids;
    for (wxMenuItem* item : menu->GetMenuItems())
        ids.push_back(item->IsSeparator() ? 0 : item->IsSubMenu() ? -1 : item->GetId());
    return ids;
}

TEST_F(LanguagePackTest, StringTableDecodesEscapesAndKeepsMissingIdsEmpty)
{
    auto pack = LoadOrFail(kTestishPack);
    ASSERT_TRUE(pack);
    struct Case {
        UINT id;
        const char* utf8;
    };
    // Some literals are split after a hex escape because the next letter would be read as part of
    // it: "\x9F" followed directly by "e" would be one longer escape. Entry 9003 expects a
    // backslash and the letter n, not a line break.
    const Case cases[] = {
        {9001, "Line one\nLine two"},
        {9002, "\tTabbed\tfields"},
        {9003, "C:\\Folder\\n"},
        {9004, "Gr\xC3\xBC\xC3\x9F" "e 50 \xC2\xB0" "C, 5 \xE2\x82\xAC"},
        {9005, ""},
        {9006, "Trailing blank "},
        {12345, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pack->LoadStringW(c.id).utf8_string(), c.utf8) << c.id;
    // 9005 and 12345 both read as empty text. Only HasString tells a string defined as empty from
    // one that is not there.
    EXPECT_TRUE(pack->HasString(9005));
    EXPECT_FALSE(pack->HasString(12345));
}

TEST_F(LanguagePackTest, CurrentPackFeedsHeadlessTableInLatin1)
{
    // SetLanguagePack takes over ownership and returns the plain pointer, which is valid only
    // until the next call replaces the pack.
    CLanguagePack* pack = SetLanguagePack(LoadOrFail(kTestishPack));
    ASSERT_TRUE(pack);
    EXPECT_EQ(GetLanguagePack(), pack);
    // Characters of Latin-1 become their byte, the others '?'.
    EXPECT_EQ(LoadLangString(9004), CString("Gr\xFC\xDF" "e 50 \xB0" "C, 5 ?"));
    EXPECT_EQ(LoadLangString(9001), CString("Line one\nLine two"));
    EXPECT_EQ(LoadLangString(12345), CString(""));
    // The window side keeps the full Unicode text, so the euro sign that became '?' in the
    // headless table survives here.
    EXPECT_EQ(LoadLangStringW(9004).utf8_string(), "Gr\xC3\xBC\xC3\x9F" "e 50 \xC2\xB0" "C, 5 \xE2\x82\xAC");

    // Removing the pack must also empty the headless table, or strings of a pack that is gone
    // would still be served.
    SetLanguagePack(nullptr);
    EXPECT_EQ(GetLanguagePack(), nullptr);
    EXPECT_EQ(LoadLangString(9001), CString(""));
    // Without a pack the window side reads the headless table.
    SetLangString(9001, "caf\xE9");
    // The headless table holds Latin-1: its byte E9 is U+00E9 and comes out in UTF-8 as C3 A9.
    EXPECT_EQ(LoadLangStringW(9001).utf8_string(), "caf\xC3\xA9");
}

TEST_F(LanguagePackTest, Utf8ToLatin1ReplacesWhatLatin1CannotHold)
{
    // One '?' stands for a whole character, not for each byte: the three bytes of the euro sign
    // and the four of the emoji give one each, so five characters yield five bytes.
    EXPECT_EQ(Utf8ToLatin1("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80Z"), "A\xE9??Z");
    EXPECT_EQ(Utf8ToLatin1("\xC3"), "?");         // cut sequence
    EXPECT_EQ(Utf8ToLatin1("\xC0\xAF"), "?");     // overlong form
}

TEST_F(LanguagePackTest, NumericXrcNamesKeepTheirNumbers)
{
    // Templates name controls by number. Were these names mapped to generated ids, looking up
    // control 1042 by its number would fail.
    EXPECT_EQ(wxXmlResource::GetXRCID("1042"), 1042);
    EXPECT_EQ(wxXmlResource::GetXRCID("32774"), 32774);
    EXPECT_EQ(wxXmlResource::GetXRCID("1"), 1);
}

TEST_F(LanguagePackTest, SameControlIdIsFoundOnlyInItsOwnTemplate)
{
    auto pack = LoadOrFail(kTestishPack);
    ASSERT_TRUE(pack);
    wxString error;
    auto* first = new wxDialog;
    // The dialogs are on the heap because they are closed with Destroy(), which deletes them
    // later, when TearDown processes idle events.
    ASSERT_TRUE(pack->CreateDialog(first, nullptr, 5001, &error)) << error;
    // The second dialog is owned by the first: its controls are still not the first's.
    auto* second = new wxDialog;
    ASSERT_TRUE(pack->CreateDialog(second, first, 5002, &error)) << error;

    auto* text = FindControl<wxTextCtrl>(first, 1042);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetValue(), "first template");
    // The typed lookup gives null when the id exists under another class. Both templates use 1042,
    // so a search that crossed into the owned dialog would find its check box here.
    EXPECT_EQ(FindControl<wxCheckBox>(first, 1042), nullptr);
    auto* check = FindControl<wxCheckBox>(second, 1042);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->GetLabel(), "Second template");
    EXPECT_EQ(FindControl<wxTextCtrl>(second, 1042), nullptr);

    // A control inside a static box of the template is found; one of the
    // owned dialog is not.
    EXPECT_NE(FindControl<wxCheckBox>(first, 1043), nullptr);
    EXPECT_EQ(FindControl(first, 1200), nullptr);
    EXPECT_NE(FindControl<wxButton>(second, 1200), nullptr);

    // The owned dialog goes first, while its owner still exists.
    second->Destroy();
    first->Destroy();
}

TEST_F(LanguagePackTest, DialogsTakeOkAndCancelFromIds1And2)
{
    auto pack = LoadOrFail(kTestishPack);
    ASSERT_TRUE(pack);
    // Dialogs on the stack end with their scope; unlike those made with new, they must not be
    // passed to Destroy().
    wxDialog first;
    ASSERT_TRUE(pack->CreateDialog(&first, nullptr, 5001));
    // wx looks for wxID_OK and wxID_CANCEL unless told otherwise. The templates number these
    // buttons 1 and 2, so CreateDialog has to set both ids itself.
    EXPECT_EQ(first.GetAffirmativeId(), 1);
    EXPECT_EQ(first.GetEscapeId(), 2);
    // This template names no default button, so button 1 becomes the default.
    EXPECT_EQ(first.GetDefaultItem(), FindControl(&first, 1));

    // A template that names its own default button keeps it.
    wxDialog second;
    ASSERT_TRUE(pack->CreateDialog(&second, nullptr, 5002));
    EXPECT_EQ(second.GetDefaultItem(), FindControl(&second, 1200));
}

TEST_F(LanguagePackTest, ModalDialogEndsOnButtonsAndEscape)
{
    auto pack = LoadOrFail(kTestishPack);
    ASSERT_TRUE(pack);
    enum Action { ClickOk, ClickCancel, PressEscape };
    struct Case {
        Action action;
        int result;
    };
    // Button 1 ends with 1 (IDOK); button 2 and Esc end with wx's cancel code.
    const Case cases[] = {{ClickOk, 1}, {ClickCancel, wxID_CANCEL}, {PressEscape, wxID_CANCEL}};
    for (const Case& c : cases) {
        wxDialog dlg;
        ASSERT_TRUE(pack->CreateDialog(&dlg, nullptr, 5001));
        // Queued before ShowModal and run inside its modal loop. The captured references stay
        // valid because ShowModal returns before dlg and c go out of scope.
        dlg.CallAfter([&dlg, &c] {
            if (c.action == PressEscape) {
                // The key is delivered straight to the dialog's handler as the char hook event, so
                // the result does not depend on which window has the keyboard focus.
                wxKeyEvent key(wxEVT_CHAR_HOOK);
                key.m_keyCode = WXK_ESCAPE;
                key.SetEventObject(&dlg);
                dlg.GetEventHandler()->ProcessEvent(key);
            } else {
                wxWindow* button = FindControl(&dlg, c.action == ClickOk ? 1 : 2);
                // The event must carry the button's id and object, since the dialog's handler
                // tells the buttons apart by id.
                wxCommandEvent click(wxEVT_BUTTON, button->GetId());
                click.SetEventObject(button);
                button->GetEventHandler()->ProcessEvent(click);
            }
        });
        // A dialog that does not end fails the case instead of hanging the run.
        wxTimer guard;
        // -99 matches none of the expected results, so a dialog ended by the guard after five
        // seconds shows up as a failed comparison.
        guard.Bind(wxEVT_TIMER, [&dlg](wxTimerEvent&) { dlg.EndModal(-99); });
        guard.StartOnce(5000);
        EXPECT_EQ(dlg.ShowModal(), c.result) << c.action;
    }
}

// Templates are read when first built: which of two objects of one name a
// reference finds must not depend on what was built before.
TEST_F(LanguagePackTest, ReferencesFindTheFirstObjectInArchiveOrder)
{
    const std::string head = "<?xml version=\"1.0\"?><resource version=\"2.5.3.0\">";
    // Makes a menu bar with one menu. The menu is always called "Shared", so a.xrc and b.xrc
    // define the same name with different labels.
    auto bar = [&](const char* id, const char* label) {
        return head + "<object class=\"wxMenuBar\" name=\"" + id + "\"><object class=\"wxMenu\" name=\"Shared\"><label>" +
               label + "</label></object></object></resource>";
    };
    // The order of this list is the order in the archive. c.xrc holds only a reference to
    // "Shared", which must resolve to the one in a.xrc.
    const std::string path = WritePack({{"strings.txt", "1\tx\n"},
                                        {"a.xrc", bar("10", "From a")},
                                        {"b.xrc", bar("11", "From b")},
                                        {"c.xrc", head + "<object class=\"wxMenuBar\" name=\"12\"><object_ref ref=\"Shared\"/></object></resource>"}});
    for (bool otherFirst : {false, true}) {
        // The pack is freed at the end of each pass, so the second pass does not start with
        // templates the first one parsed.
        auto pack = LoadOrFail(path.c_str());
        ASSERT_TRUE(pack);
        if (otherFirst) {
            // Building bar 11 first makes b.xrc the first file read, which is the order that could
            // make "Shared" resolve to "From b".
            std::unique_ptr<wxMenuBar> other(pack->LoadMenuBar(11));
            ASSERT_TRUE(other);
            EXPECT_EQ(other->GetMenuLabel(0), "From b");
        }
        // No frame takes this menu bar, so the test owns it and frees it.
        std::unique_ptr<wxMenuBar> refs(pack->LoadMenuBar(12));
        ASSERT_TRUE(refs) << otherFirst;
        EXPECT_EQ(refs->GetMenuLabel(0), "From a") << otherFirst;
    }
}

// An id range of one file numbers controls named after it in any file: the
// files are then all parsed at once, so that the numbers do not depend on
// what was built first. (The toolkit keeps the numbers for the whole
// process: the case that builds first must come first.)
TEST_F(LanguagePackTest, IdRangesNumberControlsWhateverWasBuiltFirst)
{
    const std::string head = "<?xml version=\"1.0\"?><resource version=\"2.5.3.0\">";
    // The range in a.xrc covers the ids 5100 and 5101. The button that uses it sits in b.xrc, so
    // building dialog 5001 needs a number defined in a file it does not otherwise touch.
    const std::string path =
        WritePack({{"strings.txt", "1\tx\n"},
                   {"a.xrc", head + "<ids-range name=\"PackTestRange\" start=\"5100\" size=\"2\"/>"
                                    "<object class=\"wxDialog\" name=\"5002\"/></resource>"},
                   {"b.xrc", head + "<object class=\"wxDialog\" name=\"5001\"><object class=\"wxButton\" "
                                    "name=\"PackTestRange[1]\"><label>x</label></object></object></resource>"}});
    for (bool rangeFileFirst : {false, true}) {
        auto pack = LoadOrFail(path.c_str());
        ASSERT_TRUE(pack);
        wxString error;
        // Building 5002 has a.xrc, the file with the range, read before the button's own template
        // is built.
        if (rangeFileFirst) {
            wxDialog other;
            ASSERT_TRUE(pack->CreateDialog(&other, nullptr, 5002, &error)) << error;
        }
        wxDialog dlg;
        ASSERT_TRUE(pack->CreateDialog(&dlg, nullptr, 5001, &error)) << error;
        // Index 1 of a range starting at 5100 gives 5101, whichever dialog was built first.
        EXPECT_TRUE(FindControl<wxButton>(&dlg, 5101)) << rangeFileFirst;
    }
}

// A template file in a single-byte encoding the XML declaration names.
TEST_F(LanguagePackTest, TemplatesInADeclaredEncodingAreRead)
{
    // Byte 80 is the telling one: in windows-1252 it is the euro sign, in Latin-1 a control
    // character. E9 is the same letter in both and would not reveal a wrong decoding.
    const std::string xrc = "<?xml version=\"1.0\" encoding=\"windows-1252\"?><resource version=\"2.5.3.0\">"
                            "<object class=\"wxDialog\" name=\"5001\"><title>Caf\xE9 \x80</title></object></resource>";
    auto pack = LoadOrFail(WritePack({{"strings.txt", "1\tx\n"}, {"a.xrc", xrc}}).c_str());
    ASSERT_TRUE(pack);
    wxDialog dlg;
    wxString error;
    ASSERT_TRUE(pack->CreateDialog(&dlg, nullptr, 5001, &error)) << error;
    EXPECT_EQ(dlg.GetTitle(), wxString::FromUTF8("Caf\xC3\xA9 \xE2\x82\xAC"));
}

TEST_F(LanguagePackTest, MissingResourcesAreReportedNotFatal)
{
    // A string table alone makes a valid pack, so the missing templates and images show up only
    // when they are asked for.
    std::string path = WritePack({{"strings.txt", "1\tonly strings\n"}});
    wxString error;
    auto pack = CLanguagePack::Load(path, &error);
    ASSERT_TRUE(pack) << error;

    wxDialog dlg;
    EXPECT_FALSE(pack->CreateDialog(&dlg, nullptr, 5001, &error));
    // The error must name the requested id, so that a missing template can be told from the
    // message.
    EXPECT_NE(error.Find("5001"), wxNOT_FOUND) << error;
    EXPECT_EQ(pack->LoadMenuBar(3), nullptr);
    EXPECT_EQ(pack->LoadMenu(306), nullptr);
    // Starts as true so that the check below proves LoadAccelerators wrote false for a missing
    // table.
    bool found = true;
    EXPECT_FALSE(pack->LoadAccelerators(2, &found).IsOk());
    EXPECT_FALSE(found);
    EXPECT_FALSE(pack->LoadIcon(6).IsOk());
    EXPECT_FALSE(pack->LoadBitmap(2).IsOk());
}

TEST_F(LanguagePackTest, BrokenPacksGiveNoPackAndAReason)
{
    // The cases append their objects and the closing tag to this head, so a case that stops early,
    // such as "<object", is not well formed.
    const std::string xrcHead = "<?xml version=\"1.0\"?><resource version=\"2.5.3.0\">";
    const std::string dialog5001 = "<object class=\"wxDialog\" name=\"5001\"><title>x</title></object>";
    // Named 5001 at the top, it answers for a dialog: it takes its target's class.
    const std::string ref5001 = "<object_ref name=\"5001\" ref=\"Other\"/><object class=\"wxDialog\" name=\"Other\"/>";
    const std::string strings = "1\tx\n";
    struct Case {
        const char* what;
        Files files;
        const char* reason;
    };
    // Backslashes are doubled for C++: the file of the unknown escape case holds C:\temp\x. Ids
    // must fit 16 bits, so 70000 is refused, as the limit is 65535. For duplicate templates the
    // file later in the archive is named first and the earlier one as the place of the first
    // definition; swapping the files swaps the message. An object_ref without a class is reported
    // as object_ref, one with a class under that class.
    const std::vector<Case> cases = {
        {"no string table", {{"menus.xrc", xrcHead + "</resource>"}}, "no string table"},
        {"line without TAB", {{"strings.txt", "1\tok\n2 no tab\n"}}, "strings.txt line 2"},
        {"id not a number", {{"strings.txt", "x1\ttext\n"}}, "line 1"},
        {"id beyond 16 bits", {{"strings.txt", "70000\ttext\n"}}, "line 1"},
        {"unknown escape", {{"strings.txt", "1\tC:\\temp\\x\n"}}, "escape"},
        {"lone backslash at the end", {{"strings.txt", "1\tend\\\n"}}, "escape"},
        {"not UTF-8", {{"strings.txt", "1\tcaf\xE9\n"}}, "UTF-8"},
        {"id twice across files", {{"strings.txt", strings}, {"more/strings-extra.txt", strings}}, "defined twice"},
        {"XML not well formed", {{"strings.txt", strings}, {"a.xrc", xrcHead + "<object"}}, "a.xrc"},
        {"XML without resource root", {{"strings.txt", strings}, {"a.xrc", "<?xml version=\"1.0\"?><x/>"}}, "a.xrc"},
        {"other resource version", {{"strings.txt", strings}, {"a.xrc", "<resource version=\"2.3.0.1\"/>"}}, "version"},
        {"template in two files",
         {{"strings.txt", strings}, {"a.xrc", xrcHead + dialog5001 + "</resource>"},
          {"b.xrc", xrcHead + dialog5001 + "</resource>"}},
         "already defined"},
        {"template, then an object_ref of its name in another file",
         {{"strings.txt", strings}, {"a.xrc", xrcHead + dialog5001 + "</resource>"},
          {"b.xrc", xrcHead + ref5001 + "</resource>"}},
         "b.xrc: object_ref:5001 already defined in a.xrc (wxDialog:5001)"},
        {"object_ref, then a template of its name in another file",
         {{"strings.txt", strings}, {"b.xrc", xrcHead + ref5001 + "</resource>"},
          {"a.xrc", xrcHead + dialog5001 + "</resource>"}},
         "a.xrc: wxDialog:5001 already defined in b.xrc (object_ref:5001)"},
        {"object_ref of a template's name and class in another file",
         {{"strings.txt", strings}, {"a.xrc", xrcHead + dialog5001 + "</resource>"},
          {"b.xrc", xrcHead + "<object_ref name=\"5001\" class=\"wxDialog\" ref=\"5002\"/></resource>"}},
         "b.xrc: wxDialog:5001 already defined in a.xrc"},
        {"accelerator without command", {{"strings.txt", strings}, {"accel-2.txt", "Ctrl+K\n"}}, "accel-2.txt line 1"},
        {"accelerator key unknown", {{"strings.txt", strings}, {"accel-2.txt", "Ctrl+Nokey\t32774\n"}}, "accel-2.txt"},
        {"image not decodable", {{"strings.txt", strings}, {"icon-6.png", "not a png"}}, "icon-6.png"},
        {"image id not a number", {{"strings.txt", strings}, {"icon-six.png", "x"}}, "icon-six.png"},
        {"icon as BMP", {{"strings.txt", strings}, {"icon-6.bmp", "x"}}, "icon-6.bmp"},
    };
    for (const Case& c : cases) {
        wxString error;
        // A refused pack is a null result, never a partly filled one. The error text is checked
        // separately, because a right refusal for the wrong reason must fail too.
        EXPECT_EQ(CLanguagePack::Load(WritePack(c.files), &error), nullptr) << c.what;
        EXPECT_NE(error.Find(c.reason), wxNOT_FOUND) << c.what << ": " << error;
    }
}

// Packs read from equal bytes share what was parsed; each load still reads
// the file as it is now, and keeps its own path.
TEST_F(LanguagePackTest, EachLoadReadsTheFileAsItIsNowWhileOtherPacksAreHeld)
{
    namespace fs = std::filesystem;
    const std::string xrcHead = "<?xml version=\"1.0\"?><resource version=\"2.5.3.0\">";
    const std::string dialog5001 = "<object class=\"wxDialog\" name=\"5001\"><title>x</title></object>";
    // Only the first content has a dialog; the edited one below holds strings alone, which makes
    // the two versions easy to tell apart.
    const std::string first = WritePack({{"strings.txt", "1\tone\n"}, {"a.xrc", xrcHead + dialog5001 + "</resource>"}});
    const std::string copy = korvane::test::MakeTempDir("pack") + "/Copy.xrs";
    fs::copy_file(first, copy);

    // Kept alive through the following loads, so that sharing with an already parsed pack can take
    // place.
    std::unique_ptr<CLanguagePack> held = LoadOrFail(first.c_str());
    std::unique_ptr<CLanguagePack> same = LoadOrFail(copy.c_str());
    ASSERT_TRUE(held && same);
    // Equal bytes may share parsed data, but the path belongs to the single load and must not be
    // that of the pack read earlier.
    EXPECT_EQ(same->GetPath(), wxString(copy));
    EXPECT_EQ(same->LoadStringW(1), "one");

    // The file edited on disk: the next load shows the edit, the held pack not.
    fs::copy_file(WritePack({{"strings.txt", "1\ttwo\n"}}), first, fs::copy_options::overwrite_existing);
    // The path is the same as for the held pack but the bytes differ, so a lookup by path alone
    // would wrongly give "one" here.
    std::unique_ptr<CLanguagePack> edited = LoadOrFail(first.c_str());
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->LoadStringW(1), "two");
    EXPECT_FALSE(edited->HasString(2));
    // A loaded pack does not go back to its file, so overwriting the file leaves it unchanged.
    EXPECT_EQ(held->LoadStringW(1), "one");

    // A damaged file is refused though equal strings are held.
    wxString error;
    // The strings equal those of the held pack and only a.xrc differs, so the comparison must
    // cover the whole archive.
    EXPECT_EQ(CLanguagePack::Load(WritePack({{"strings.txt", "1\tone\n"}, {"a.xrc", xrcHead + "<object"}}), &error),
              nullptr);
    EXPECT_NE(error.Find("a.xrc"), wxNOT_FOUND) << error;

    // What was parsed lives while any pack of it does.
    held.reset();
    wxDialog dlg;
    // The dialog is built for the first time only now, after the pack that was loaded first is
    // gone.
    EXPECT_TRUE(same->CreateDialog(&dlg, nullptr, 5001, &error)) << error;
    wxDialog none;
    // The edited pack must not find the dialog that the earlier content of the same path had.
    EXPECT_FALSE(edited->CreateDialog(&none, nullptr, 5001));
}

// A 2 x 2 bitmap of 24 bits a pixel, rows padded to 8 bytes.
std::string SmallBmp()
{
    // Writes a number with its lowest byte first, as BMP headers need: le(24, 2) gives the bytes
    // 18 00.
    auto le = [](uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
        return out;
    };
    // The explicit length 8 is needed because a literal with zero bytes would otherwise end at the
    // first one. Two pixels take 6 bytes, and 2 more pad the row to a multiple of 4. Bytes run
    // blue, green, red, and the bottom row comes first: red and green, then blue and white above.
    const std::string pixels = std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8)
        + std::string("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8);
    // The fields add up to the 40 bytes that the first one states. Height is positive, which means
    // rows from the bottom up; compression is 0, plain pixels.
    std::string info = le(40, 4) + le(2, 4) + le(2, 4) + le(1, 2) + le(24, 2) + le(0, 4)
        + le(static_cast<uint32_t>(pixels.size()), 4) + le(2835, 4) + le(2835, 4) + le(0, 4) + le(0, 4);
    // The file header takes 14 bytes, so the pixels start at 14 + 40 = 54 and the whole file is 70
    // bytes long.
    return "BM" + le(static_cast<uint32_t>(14 + info.size() + pixels.size()), 4) + le(0, 4) + le(54, 4) + info
        + pixels;
}

// A damaged bitmap refuses the pack with the file's name; it never reaches
// the toolkit's reader, which stops on an assertion for some of them.
TEST_F(LanguagePackTest, DamagedBitmapsRefuseThePackWithTheirName)
{
    const std::string strings = "1\tx\n";
    const std::string good = SmallBmp();
    {
        // The undamaged bitmap must load first; otherwise the refusals below could come from a
        // fault common to them all.
        wxString error;
        auto pack = CLanguagePack::Load(WritePack({{"strings.txt", strings}, {"bitmap-7.bmp", good}}), &error);
        ASSERT_TRUE(pack) << error;
        EXPECT_EQ(pack->LoadBitmap(7).GetSize(), wxSize(2, 2));
    }
    // Overwrites bytes in a copy without changing its length, so just the patched field differs
    // from the good file.
    auto patched = [&](size_t at, const std::string& bytes) {
        std::string d = good;
        d.replace(at, bytes.size(), bytes);
        return d;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Offsets in the file: 10 start of pixels, 14 header size, 18 width, 22 height, 28 bits a
    // pixel, 30 compression. Numbers are little-endian: 80 84 1E 00 is 0x1E8480, or 2000000, and
    // FE FF FF FF is -2. With 8 bits and no colour count the palette has 256 entries of 4 bytes,
    // 1024 in total, far more than the 70 bytes of the file. The lengths are given because the
    // patches contain zero bytes.
    const Case cases[] = {
        {"cut in its pixels", good.substr(0, good.size() - 5)},
        {"headers only", good.substr(0, 54)},
        {"pixels said to start past the end", patched(10, std::string("\xFF\x00\x00\x00", 4))},
        {"width of two million", patched(18, std::string("\x80\x84\x1E\x00", 4))},
        {"negative width", patched(18, std::string("\xFE\xFF\xFF\xFF", 4))},
        {"height of zero", patched(22, std::string("\x00\x00\x00\x00", 4))},
        {"seven bits a pixel", patched(28, std::string("\x07\x00", 2))},
        {"palette past the pixels", patched(28, std::string("\x08\x00", 2))},
        {"unknown header size", patched(14, std::string("\x29\x00\x00\x00", 4))},
        {"unknown compression", patched(30, std::string("\x09\x00\x00\x00", 4))},
    };
    for (const Case& c : cases) {
        wxString error;
        EXPECT_EQ(CLanguagePack::Load(WritePack({{"strings.txt", strings}, {"bitmap-7.bmp", c.bytes}}), &error),
                  nullptr)
            << c.what;
        // The reason differs from case to case, so only the entry's name is required in the
        // message.
        EXPECT_NE(error.Find("bitmap-7.bmp"), wxNOT_FOUND) << c.what << ": " << error;
    }
}

// A run-length bitmap of width x height with the given palette (blue, green,
// red) and pixel data; bits 8 is RLE8, 4 RLE4.
std::string RleBmp(int bits, int width, int height, const std::vector<uint32_t>& palette, const std::string& pixels)
{
    auto le = [](uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
        return out;
    };
    std::string pal;
    // A palette entry takes 4 bytes with blue first, so the value 0x0000FF is written as FF 00 00
    // 00 and means blue.
    for (uint32_t bgr : palette)
        pal += le(bgr, 4);
    // In the BMP header compression 1 stands for RLE8 and 2 for RLE4; other values of bits are not
    // expected here.
    const uint32_t compression = bits == 8 ? 1 : 2;
    std::string info = le(40, 4) + le(static_cast<uint32_t>(width), 4) + le(static_cast<uint32_t>(height), 4) + le(1, 2)
        + le(static_cast<uint32_t>(bits), 2) + le(compression, 4) + le(static_cast<uint32_t>(pixels.size()), 4)
        + le(2835, 4) + le(2835, 4) + le(static_cast<uint32_t>(palette.size()), 4) + le(0, 4);
    // The palette lies between header and pixels and moves their start: with 4 colours it is 14 +
    // 40 + 16 = 70. The header also states the number of colours, so readers do not assume the
    // full 256 or 16.
    const uint32_t at = static_cast<uint32_t>(14 + info.size() + pal.size());
    return "BM" + le(static_cast<uint32_t>(at + pixels.size()), 4) + le(0, 4) + le(at, 4) + info + pal + pixels;
}

// Run-length bitmaps reach the toolkit as plain pixels read by our own
// reader; one whose runs the image cannot hold refuses the pack, naming it.
TEST_F(LanguagePackTest, RunLengthBitmapsAreReadHereOrRefused)
{
    const std::string strings = "1\tx\n";
    // By index: 0 black, 1 blue, 2 green, 3 red.
    const std::vector<uint32_t> palette = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
    {
        // Bottom row: blue, blue, green; top row: red, black, blue.
        const std::string rle8 = RleBmp(8, 3, 2, palette,
            std::string("\x02\x01\x01\x02\x00\x00\x00\x03\x03\x00\x01\x00\x00\x01", 14));
        wxString error;
        auto pack = CLanguagePack::Load(WritePack({{"strings.txt", strings}, {"bitmap-7.bmp", rle8}}), &error);
        ASSERT_TRUE(pack) << error;
        const wxImage image = pack->LoadBitmap(7).ConvertToImage();
        ASSERT_EQ(image.GetSize(), wxSize(3, 2));
        // Image rows count from the top, so the bottom row, stored first in the file, is y = 1
        // here.
        const struct {
            int x, y;
            unsigned char r, g, b;
        } expected[] = {{0, 1, 0, 0, 255}, {1, 1, 0, 0, 255}, {2, 1, 0, 255, 0},
                        {0, 0, 255, 0, 0}, {1, 0, 0, 0, 0}, {2, 0, 0, 0, 255}};
        for (const auto& e : expected) {
            EXPECT_EQ(image.GetRed(e.x, e.y), e.r) << e.x << "," << e.y;
            EXPECT_EQ(image.GetGreen(e.x, e.y), e.g) << e.x << "," << e.y;
            EXPECT_EQ(image.GetBlue(e.x, e.y), e.b) << e.x << "," << e.y;
        }
    }
    struct Case {
        const char* what;
        std::string bytes;
        const char* why;
    };
    // Images are 4 x 2. FF 12 asks for 255 pixels in a row of 4. In the second case two runs of 4
    // fill rows 0 and 1, and the third starts at row 2, which does not exist. The delta 00 02 00
    // 09 moves 9 rows in an image of 2. 04 09 uses colour 9 of a palette that ends at 3.
    const Case cases[] = {
        {"RLE4 run past the row", RleBmp(4, 4, 2, palette, std::string("\xFF\x12\x00\x01", 4)),
         "a run passes the end of its row"},
        {"RLE4 runs past the image", RleBmp(4, 4, 2, palette, std::string("\x04\x12\x00\x00\x04\x12\x00\x00\x04\x12\x00\x01", 12)),
         "a run passes the end of its row at pixel 0 of row 2"},
        {"RLE8 run past the row", RleBmp(8, 4, 2, palette, std::string("\xFF\x01\x00\x01", 4)),
         "a run passes the end of its row"},
        {"RLE8 delta past the image", RleBmp(8, 4, 2, palette, std::string("\x00\x02\x00\x09\x00\x01", 6)),
         "a delta leaves the image"},
        {"RLE8 colour outside the palette", RleBmp(8, 4, 2, palette, std::string("\x04\x09\x00\x01", 4)),
         "colour 9 is not in its palette of 4"},
    };
    for (const Case& c : cases) {
        wxString error;
        const wxString path = WritePack({{"strings.txt", strings}, {"bitmap-7.bmp", c.bytes}});
        EXPECT_EQ(CLanguagePack::Load(path, &error), nullptr) << c.what;
        // The message must begin with the pack's path and the entry, in that order; the detailed
        // reason may stand anywhere after it.
        EXPECT_TRUE(error.StartsWith(path + ": bitmap-7.bmp: cannot decode the image (")) << c.what << ": " << error;
        EXPECT_NE(error.Find(c.why), wxNOT_FOUND) << c.what << ": " << error;
    }
}

TEST_F(LanguagePackTest, UnreadableArchivesGiveNoPackAndAReason)
{
    std::string dir = korvane::test::MakeTempDir("bad");
    // The text can be found and changed in the raw archive only because WritePack stores entries
    // uncompressed.
    std::string good = korvane::test::ReadFileBytes(WritePack({{"strings.txt", "1\tsome text to damage\n"}}));
    std::string damaged = good;
    damaged[damaged.find("damage")] = 'D'; // entry bytes no longer match their checksum
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty file", "", "not a language pack"},
        {"not a zip", "This is not an archive at all.\n", "not a language pack"},
        {"cut in the middle", good.substr(0, good.size() / 3), "pack"},
        {"damaged entry", damaged, "damaged"},
    };
    for (const Case& c : cases) {
        // The case's name doubles as the file name, so the cases do not overwrite each other in
        // the shared folder.
        std::string path = dir + "/" + c.what + ".xrs";
        korvane::test::WriteFileBytes(path, c.bytes);
        wxString error;
        EXPECT_EQ(CLanguagePack::Load(path, &error), nullptr) << c.what;
        EXPECT_NE(error.Find(c.reason), wxNOT_FOUND) << c.what << ": " << error;
    }
    wxString error;
    // A missing file is checked apart from the table, since each case there writes a file first.
    // The message must say so rather than call it a bad pack.
    EXPECT_EQ(CLanguagePack::Load(dir + "/missing.xrs", &error), nullptr);
    EXPECT_NE(error.Find("not found"), wxNOT_FOUND) << error;
}

TEST_F(LanguagePackTest, EnglishMainMenuHasTheShapeTheLanguageMenuNeeds)
{
    auto pack = LoadOrFail(kEnglishPack);
    ASSERT_TRUE(pack);
    // The bar is never attached to a frame, so the test owns it, and with it the menus fetched
    // below.
    std::unique_ptr<wxMenuBar> bar(pack->LoadMenuBar(3));
    ASSERT_TRUE(bar);
    ASSERT_GE(bar->GetMenuCount(), 2u);
    wxMenu* first = bar->GetMenu(0);
    std::vector<int> ids = ItemIds(first);
    // Three entries are the least the edits by position further down can work on.
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids.back(), 57665); // Exit stays last
    // Every command the frame handles or updates, each once.
    for (int id : {32835, 32774, 32796, 32806, 32844, 32789, 32792, 32798, 32800, 57600, 57665})
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << id;
    // No entry that does nothing: the inert command, and the opening of a
    // readings "file" that is never read (New window opens one).
    for (int id : {32859, 57601})
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0) << id;
    EXPECT_TRUE(first->FindItem(32835)->IsCheckable());
    EXPECT_TRUE(first->FindItem(32844)->IsCheckable()) << "the capture switch shows its state";
    // The key shown to the user is the part after the TAB, and it has to agree with the
    // accelerator table, where Ctrl+K also gives 32774.
    EXPECT_EQ(first->FindItem(32774)->GetItemLabel(), "&Connection...\tCtrl+K");

    // Help is found as the last menu, whatever the number of menus between.
    wxMenu* help = bar->GetMenu(bar->GetMenuCount() - 1);
    for (int id : {57664, 57666, 57668, 57670, 57669})
        EXPECT_NE(help->FindItem(id), nullptr) << id;

    // The edits the program makes by position: the two placeholders go, the
    // code-made items and the language menu come in, Exit stays last.
    first->Delete(first->FindItemByPosition(1));
    // Position 1 again: the first deletion moved the following item up, so together the two calls
    // remove the original items 1 and 2.
    first->Delete(first->FindItemByPosition(1));
    // Order matters, since each insertion shifts what follows. With X the item left at position 1,
    // the list goes from 32774, X to 32774, X, separator; then 32804 comes in before the
    // separator, and 32840 before X: 32774, 32840, X, 32804, separator.
    first->InsertSeparator(2);
    first->Insert(2, 32804, pack->LoadStringW(60013));
    first->Insert(1, 32840, pack->LoadStringW(31083));
    // The position of Exit before the insertion. Inserting a separator and then the submenu at
    // this same position puts both before Exit, with the submenu first.
    size_t last = first->GetMenuItemCount() - 1;
    first->InsertSeparator(last);
    first->Insert(last, wxID_ANY, pack->LoadStringW(60129), new wxMenu);
    std::vector<int> edited = ItemIds(first);
    EXPECT_EQ(edited[0], 32774);
    EXPECT_EQ(edited[1], 32840);
    EXPECT_EQ(edited[3], 32804);
    EXPECT_EQ(edited[4], 0);
    // A count of one also shows that the pack does not already hold the items the program adds by
    // itself.
    EXPECT_EQ(std::count(edited.begin(), edited.end(), 32840), 1);
    EXPECT_EQ(std::count(edited.begin(), edited.end(), 32804), 1);
    // Must hold before the last three elements are taken, as end() - 3 would otherwise lie before
    // the start.
    ASSERT_GE(edited.size(), 3u);
    EXPECT_EQ(std::vector<int>(edited.end() - 3, edited.end()), (std::vector<int>{-1, 0, 57665}));
}

TEST_F(LanguagePackTest, EnglishChildMenuRepeatsTheMainMenu)
{
    auto pack = LoadOrFail(kEnglishPack);
    ASSERT_TRUE(pack);
    std::unique_ptr<wxMenuBar> main(pack->LoadMenuBar(3));
    std::unique_ptr<wxMenuBar> child(pack->LoadMenuBar(200));
    ASSERT_TRUE(main && child);
    // Asserted rather than expected, because the loop uses the main bar's count to index the child
    // bar as well.
    ASSERT_EQ(child->GetMenuCount(), main->GetMenuCount());
    for (size_t i = 0; i < main->GetMenuCount(); ++i) {
        EXPECT_EQ(child->GetMenuLabel(i), main->GetMenuLabel(i));
        EXPECT_EQ(ItemIds(child->GetMenu(i)), ItemIds(main->GetMenu(i)));
    }
}

TEST_F(LanguagePackTest, AcceleratorsMapKeysToCommands)
{
    struct Case {
        const char* pack;
        int key;
        bool ctrl, shift, alt;
        int command;
    };
    // A command of -1 means the key is not bound, which is what GetCommand gives for no match.
    // Ctrl+T is bound in Testish but not in English, so the pair shows that each pack brings its
    // own table.
    const Case cases[] = {
        {kEnglishPack, 'K', true, false, false, 32774},
        {kEnglishPack, 'P', true, false, false, 32804},
        {kEnglishPack, WXK_F1, false, false, false, 57670},
        {kEnglishPack, WXK_F1, false, true, false, 57669},
        {kEnglishPack, 'T', true, false, false, -1},
        {kTestishPack, 'T', true, false, false, 32774},
        {kTestishPack, WXK_F4, false, false, true, 57665},
    };
    for (const Case& c : cases) {
        auto pack = LoadOrFail(c.pack);
        ASSERT_TRUE(pack);
        // Starts as false, so that a true afterwards must have come from LoadAccelerators.
        bool found = false;
        wxAcceleratorTable table = pack->LoadAccelerators(2, &found);
        EXPECT_TRUE(found);
        ASSERT_TRUE(table.IsOk());
        // GetCommand reads just the key code and modifiers, so a hand-made event is enough and no
        // window is needed.
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = c.key;
        key.m_controlDown = c.ctrl;
        key.m_shiftDown = c.shift;
        key.m_altDown = c.alt;
        EXPECT_EQ(table.GetCommand(key), c.command) << c.pack << " key " << c.key;
    }
}

TEST_F(LanguagePackTest, ImagesLoadByKindAndId)
{
    auto english = LoadOrFail(kEnglishPack);
    // Both packs are held at once, so their images must stay apart while the other is loaded.
    auto testish = LoadOrFail(kTestishPack);
    ASSERT_TRUE(english && testish);
    wxIcon icon = english->LoadIcon(6);
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetWidth(), 32);
    EXPECT_EQ(icon.GetHeight(), 32);

    wxBitmap check = testish->LoadBitmap(208);
    ASSERT_TRUE(check.IsOk());
    EXPECT_EQ(check.GetSize(), wxSize(12, 12));
    // Blue with a white diagonal from the top left (rows of a BMP run bottom-up).
    wxImage image = check.ConvertToImage();
    auto pixel = [&](int x, int y) {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)).GetAsString(wxC2S_HTML_SYNTAX);
    };
    // The two corners together fix the orientation: in an image read upside down the diagonal
    // would end at (11, 0), and that pixel would be white.
    EXPECT_EQ(pixel(0, 0), "#FFFFFF");
    EXPECT_EQ(pixel(11, 0), "#2040C0");
    // 208 is a bitmap here, not an icon; English has no bitmap 208 yet.
    EXPECT_FALSE(testish->LoadIcon(208).IsOk());
    EXPECT_FALSE(english->LoadBitmap(9999).IsOk());
}

TEST_F(LanguagePackTest, EnglishPackHoldsTheStringsTheProgramReliesOn)
{
    auto pack = LoadOrFail(kEnglishPack);
    ASSERT_TRUE(pack);
    // A missing id reads as empty text, so a non-empty result shows both that the string is there
    // and that it says something.
    for (UINT id : {57345u, 60013u, 31083u, 60129u})
        EXPECT_FALSE(pack->LoadStringW(id).empty()) << id;
    EXPECT_EQ(pack->LoadStringW(57345), "Ready");

    // Wiring-mode lists: field 0 unused, one named field per mode 0..9 (96) or 0..10 (105).
    struct List {
        UINT id;
        size_t minFields;
    };
    // Mode m stands in field m + 1 because field 0 is unused: modes 0 to 9 need 11 fields, modes 0
    // to 10 need 12. Additional fields at the end are allowed.
    for (List list : {List{96, 11}, List{105, 12}}) {
        std::vector<std::string> fields = SplitFields(pack->LoadStringW(list.id), ',');
        ASSERT_GE(fields.size(), list.minFields) << list.id;
        EXPECT_EQ(fields[0], "") << list.id;
        for (size_t k = 1; k < list.minFields; ++k)
            EXPECT_FALSE(fields[k].empty()) << list.id << " field " << k;
    }

    // Recording-function names: distinct, none a case-insensitive prefix of another.
    std::vector<wxString> modes;
    // Lower case on both sides makes the StartsWith comparison below ignore case.
    for (UINT id : {62612u, 62613u, 62614u})
        modes.push_back(pack->LoadStringW(id).Lower());
    for (size_t a = 0; a < modes.size(); ++a) {
        EXPECT_FALSE(modes[a].empty());
        // Both orders of a pair are visited, since either name could be the prefix of the other.
        // Equal names fail as well, a text being a prefix of itself.
        for (size_t b = 0; b < modes.size(); ++b)
            if (a != b) {
                EXPECT_FALSE(modes[b].StartsWith(modes[a])) << modes[a] << " / " << modes[b];
            }
    }
}

TEST_F(LanguagePackTest, SwitchingPacksSwitchesEveryResource)
{
    SetLanguagePack(LoadOrFail(kEnglishPack));
    EXPECT_EQ(LoadLangString(57345), CString("Ready"));
    // The temporary pointer frees the menu bar at the end of this statement; the label has been
    // copied into the string by then.
    wxString englishFirst = std::unique_ptr<wxMenuBar>(GetLanguagePack()->LoadMenuBar(3))->GetMenuLabel(0);
    // Each pack has its own resource set: the test pack's template is not in English.
    wxDialog notThere;
    EXPECT_FALSE(GetLanguagePack()->CreateDialog(&notThere, nullptr, 5001));

    // The English pack is replaced here, so only the label saved above is left of it for the
    // comparison below.
    CLanguagePack* testish = SetLanguagePack(LoadOrFail(kTestishPack));
    ASSERT_TRUE(testish);
    EXPECT_EQ(LoadLangString(57345), CString("Testish ready"));
    std::unique_ptr<wxMenuBar> bar(testish->LoadMenuBar(3));
    ASSERT_TRUE(bar);
    EXPECT_NE(bar->GetMenuLabel(0), englishFirst);

    // A dialog built from a pack outlives the pack.
    auto* dlg = new wxDialog;
    // Built while Testish is still current. The next line replaces that pack, after which the
    // testish pointer must not be used any more.
    ASSERT_TRUE(testish->CreateDialog(dlg, nullptr, 5001));
    SetLanguagePack(LoadOrFail(kEnglishPack));
    // Looking up the control and reading its text after the switch shows that the built window
    // holds its own data and does not reach back into the pack.
    auto* text = FindControl<wxTextCtrl>(dlg, 1042);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetValue(), "first template");
    dlg->Destroy();
    EXPECT_EQ(LoadLangString(57345), CString("Ready"));
}

} // namespace
