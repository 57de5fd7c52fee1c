/*
 * Runs a modeless panel that works on one serial number, held in m_strSerial and mirrored in a
 * combo box. UpdateData moves the text between the two, so handlers first pull it in, act on it
 * and then push it back. Which buttons are enabled, shown or resized is decided by shared panel
 * rules, which reach the real windows through the nested Controls adapter. Setup buttons hand the
 * work to the main frame or to request functions that take the frame and g_pInstrument. The list
 * lives in the combo box until OnCancel or OnDelete writes it to the profile.
 */
#include "link/ui/CommandPanel.h"

#include <wx/button.h>
#include <wx/combobox.h>

#include "instrument/Release.h"
#include "link/CaptureLog.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/MessageDlg.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"

namespace {

constexpr UINT IDS_DELETE_CAPTION = 60034;
constexpr int ID_MEMORY_DATA_COMMAND = 32792; // File > "Memory data..."
constexpr UINT IDS_DELETE_CONNECTED = 60165;
// Normal, pressed, focused, disabled.
constexpr int kButtonBitmaps[4] = {211, 210, 212, 213};

} // namespace

// The panel's controls as the rules see them.
class CCommandPanel::Controls : public IPanelControls {
public:
    explicit Controls(CCommandPanel* panel) : m_panel(panel) {}
    void Enable(int id, bool enable) override
    {
        // An id the template lacks is ignored, so the rules can name controls without first
        // checking that they exist.
        if (wxWindow* w = FindControlWindow(m_panel, id))
            w->Enable(enable);
    }
    void SetToolTip(int id, const CString& text) override
    {
        wxWindow* w = FindControlWindow(m_panel, id);
        if (!w)
            return;
        // Empty text means no tooltip, so the old one is removed rather than replaced by a blank
        // one.
        if (text.IsEmpty())
            w->UnsetToolTip();
        else
            w->SetToolTip(FromLatin1(text));
    }
    bool IsShown(int id) const override
    {
        wxWindow* w = FindControlWindow(m_panel, id);
        // A missing control counts as hidden. The answer is the control's own flag, which can be
        // true while the whole panel is hidden; IsPanelVisible reports the panel.
        return w && w->IsShown();
    }
    void Show(int id, bool show) override
    {
        // Only a real change marks the layout as stale, so rules that repeat the current state
        // cost no relayout in Finish.
        if (wxWindow* w = FindControlWindow(m_panel, id); w && w->IsShown() != show) {
            w->Show(show);
            m_bLayout = true;
        }
    }
    void SetLabel(int id, const CString& text) override { m_panel->SetControlText(id, FromLatin1(text)); }
    int GetWidth(int id) const override
    {
        wxWindow* w = FindControlWindow(m_panel, id);
        return w ? w->GetSize().GetWidth() : 0;
    }
    void SetWidth(int id, int width) override
    {
        wxWindow* w = FindControlWindow(m_panel, id);
        // GetWidth reports 0 for a missing control, so a width copied from one is refused here
        // instead of collapsing this control.
        if (!w || width <= 0 || w->GetSize().GetWidth() == width)
            return;
        const wxSize size(width, w->GetSize().GetHeight());
        // Sizers work from minimum sizes. Without this line the Layout call in Finish could give
        // the control its old width back.
        w->SetMinSize(size);
        w->SetSize(size);
        m_bLayout = true;
    }
    bool IsPanelVisible() const override { return m_panel->IsShown(); }
    // Shown, hidden or resized controls move the rest of the layout once.
    void Finish()
    {
        if (m_bLayout)
            m_panel->Layout();
    }

private:
    CCommandPanel* m_panel;
    bool m_bLayout = false;
};

CCommandPanel::~CCommandPanel()
{
    // A virtual call made from a base class destructor no longer reaches this class's
    // PostNcDestroy, so the step that clears the frame's pointer is started here.
    RunPostNcDestroy();
}

bool CCommandPanel::Create(wxWindow* parent)
{
    CLanguagePack* pack = GetLanguagePack();
    if (!pack)
        return false;
    // The bitmaps come before the template because OnInitDialog puts them on the button. One that
    // fails to load stops the creation while there is still no window to undo.
    for (int i = 0; i < 4; ++i) {
        m_abmpButton[i] = pack->LoadBitmap(kButtonBitmaps[i]);
        if (!m_abmpButton[i].IsOk())
            return false;
    }
    return CreateFromTemplate(IDD_COMMAND_PANEL_TEMPLATE, parent);
}

void CCommandPanel::PostNcDestroy()
{
    // The pointer is cleared only while it still refers to this panel, so the late end of an old
    // panel cannot wipe out a newer one.
    if (CMainFrameState* frame = GetMainFrame())
        if (frame->m_pCommandPanel == this)
            frame->m_pCommandPanel = nullptr;
}

void CCommandPanel::UpdateData(bool save)
{
    auto* combo = FindControl<wxComboBox>(this, IDC_PANEL_SERIAL);
    if (!combo)
        return;
    // Text that already matches is not written again, which leaves the caret alone while the user
    // types. ChangeValue sends no wxEVT_TEXT, so writing does not lead back into
    // OnEditchangeSerial.
    if (save)
        m_strSerial = ToLatin1(combo->GetValue());
    else if (combo->GetValue() != FromLatin1(m_strSerial))
        combo->ChangeValue(FromLatin1(m_strSerial));
}

CStringArray CCommandPanel::ListItems() const
{
    CStringArray items;
    if (auto* combo = FindControl<wxComboBox>(const_cast<CCommandPanel*>(this), IDC_PANEL_SERIAL))
        for (unsigned i = 0; i < combo->GetCount(); ++i)
            items.push_back(ToLatin1(combo->GetString(i)));
    return items;
}

void CCommandPanel::SetListItems(const CStringArray& items, int select)
{
    auto* combo = FindControl<wxComboBox>(this, IDC_PANEL_SERIAL);
    if (!combo)
        return;
    // Taken before the list is emptied, because clearing the combo box can drop the edit text
    // along with the items.
    const wxString text = combo->GetValue();
    combo->Clear();
    for (const CString& item : items)
        combo->Append(FromLatin1(item));
    // An index outside the list, such as -1 for no match, restores the typed text instead of
    // choosing an item.
    if (select >= 0 && select < static_cast<int>(items.size()))
        combo->SetSelection(select);
    else
        combo->ChangeValue(text);
}

void CCommandPanel::SaveList()
{
    SavePanelSerials(ListItems());
}

bool CCommandPanel::OnInitDialog()
{
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnProgramming(); }, IDC_PANEL_PROGRAMMING);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnInOutSetup(); }, IDC_PANEL_INOUT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMemorySetup(); }, IDC_PANEL_MEMORY);
    // The File menu's "Memory data..." (the main frame runs it, over this panel).
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) {
        CMainFrameState* frame = GetMainFrame();
        if (wxWindow* window = frame ? frame->GetFrameWindow() : nullptr) {
            wxCommandEvent command(wxEVT_MENU, ID_MEMORY_DATA_COMMAND);
            // With the frame window as its source, the command looks like one from the frame's own
            // menu. ProcessWindowEvent runs the handler at once, so the command has been handled
            // when it returns.
            command.SetEventObject(window);
            window->ProcessWindowEvent(command);
        }
    }, IDC_PANEL_SPARE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnConnect(); }, IDC_PANEL_CONNECT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnTimeBands(); }, IDC_PANEL_TIME_BANDS);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPrinterSetup(); }, IDC_PANEL_PRINTER);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOptionSetup(); }, IDC_PANEL_OPTION);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, IDC_PANEL_DELETE);
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnSelchangeSerial(); }, IDC_PANEL_SERIAL);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnEditchangeSerial(); }, IDC_PANEL_SERIAL);
    SetEscapeId(IDCANCEL);

    Controls controls(this);
    // Without an instrument UpdateButtons returns at once, and these two buttons then stay
    // disabled as set here.
    controls.Enable(IDC_PANEL_MEMORY, false);
    controls.Enable(IDC_PANEL_SPARE, false);
    if (auto* button = FindControl<wxButton>(this, IDC_PANEL_BITMAP)) {
        button->SetBitmapLabel(m_abmpButton[0]);
        button->SetBitmapPressed(m_abmpButton[1]);
        button->SetBitmapFocus(m_abmpButton[2]);
        button->SetBitmapDisabled(m_abmpButton[3]);
        button->SetMinSize(button->GetBestSize());
    }
    CenterOnParentWindow(this);

    CStringArray items = LoadPanelSerials();
    int select = -1;
    m_strSerial = g_pInstrument ? g_pInstrument->m_strSerialNumber : CString();
    // Only a full nine-character serial is looked up or added. One that is not listed yet goes to
    // the front: with B and C in the list, A gives A, B, C and select 0. The profile list is not
    // written until the panel saves it.
    if (m_strSerial.GetLength() == 9) {
        select = FindPanelSerial(items, m_strSerial);
        if (select < 0) {
            items.insert(items.begin(), m_strSerial);
            select = 0;
        }
    }
    SetListItems(items, select);
    UpdateData(false);
    controls.Enable(IDC_PANEL_CONNECT, m_strSerial.GetLength() == 9);
    controls.Finish();

    // Has to follow the setting of m_strSerial, which the button rules take as input.
    UpdateButtons();
    DisableParentWindow(this);
    if (CMainFrameState* frame = GetMainFrame())
        frame->m_pCommandPanel = this;
    return true;
}

void CCommandPanel::UpdateButtons()
{
    if (!g_pInstrument)
        return;
    Controls controls(this);
    UpdatePanelButtons(controls, *g_pInstrument, m_strSerial);
    controls.Finish();
}

void CCommandPanel::ArrangeButtons()
{
    if (!g_pInstrument)
        return;
    Controls controls(this);
    ArrangePanelButtons(controls, *g_pInstrument);
    controls.Finish();
}

void CCommandPanel::CancelOperation()
{
    EnableParentAndDestroy(this);
}

void CCommandPanel::OnCancel()
{
    // The text is stored even when it is not nine characters long, and the list is saved as it
    // stands in the combo box. CancelOperation skips both.
    UpdateData(true);
    WriteProfileString("NET SETUP", "Serial Number", m_strSerial);
    SaveList();
    EnableParentAndDestroy(this);
}

void CCommandPanel::OnSelchangeSerial()
{
    UpdateData(true);
    auto* combo = FindControl<wxComboBox>(this, IDC_PANEL_SERIAL);
    // The chosen item's own text replaces whatever was read from the edit field.
    if (combo && combo->GetSelection() != wxNOT_FOUND)
        m_strSerial = ToLatin1(combo->GetString(static_cast<unsigned>(combo->GetSelection())));
    // Only turns Connect on. For another length the button keeps its state here.
    if (m_strSerial.GetLength() == 9)
        Controls(this).Enable(IDC_PANEL_CONNECT, true);
    UpdateData(false);
    UpdateButtons();
}

void CCommandPanel::OnEditchangeSerial()
{
    UpdateData(true);
    Controls controls(this);
    if (ApplyEditedSerial(controls, m_strSerial))
        UpdateButtons();
}

void CCommandPanel::OnConnect()
{
    UpdateData(true);
    auto* combo = FindControl<wxComboBox>(this, IDC_PANEL_SERIAL);
    if (combo && combo->GetSelection() != wxNOT_FOUND)
        m_strSerial = ToLatin1(combo->GetString(static_cast<unsigned>(combo->GetSelection())));
    UpdateData(false);
    CMainFrameState* frame = GetMainFrame();
    // An unsupported serial marks the instrument as not connected and pauses the link, then
    // returns before the profile, the list or the instrument selection is touched.
    if (!IsSupportedIdCode(m_strSerial)) {
        if (g_pInstrument)
            g_pInstrument->m_bConnected = 0;
        if (frame) {
            frame->m_bLinkPaused = 1;
            frame->UpdateActiveDocumentViews();
        }
        return;
    }
    if (m_strSerial.GetLength() == 9) {
        // Upper case comes before the lookup, so that the profile, the list and SelectInstrument
        // get the same spelling.
        m_strSerial.MakeUpper();
        UpdateData(false);
        WriteProfileString("NET SETUP", "Serial Number", m_strSerial);
        CStringArray items = ListItems();
        if (FindPanelSerial(items, m_strSerial) < 0 && combo)
            combo->Append(FromLatin1(m_strSerial));
        // CConnectionDlg reads this "COM" copy when nothing is connected and its own list is
        // empty.
        WriteProfileString("COM", "Serial Number", m_strSerial);
        if (frame)
            frame->SelectInstrument(m_strSerial, this);
    }
    LogAction("Connect", "Instrument Setup");
}

void CCommandPanel::OnProgramming()
{
    UpdateData(true);
    if (m_strSerial.GetLength() != 9)
        return;
    m_strSerial.MakeUpper();
    UpdateData(false);
    WriteProfileString("NET SETUP", "Serial Number", m_strSerial);
    if (CMainFrameState* frame = GetMainFrame())
        frame->ShowProgrammingDialog();
}

void CCommandPanel::OnInOutSetup()
{
    if (CMainFrameState* frame = GetMainFrame(); frame && g_pInstrument)
        RequestInOutSetup(*frame, *g_pInstrument, this);
}

void CCommandPanel::OnMemorySetup()
{
    CMainFrameState* frame = GetMainFrame();
    if (!frame || !g_pInstrument)
        return;
    // A false result means the request did not take the job, and the RAM setup dialog is opened
    // instead.
    if (!RequestMemorySetup(*frame, *g_pInstrument, this))
        frame->OpenRamSetupDialog();
}

void CCommandPanel::OnTimeBands()
{
    if (CMainFrameState* frame = GetMainFrame(); frame && g_pInstrument)
        RequestTimeBands(*frame, *g_pInstrument, this);
}

void CCommandPanel::OnPrinterSetup()
{
    if (CMainFrameState* frame = GetMainFrame())
        frame->DoPrinterSetup();
}

void CCommandPanel::OnOptionSetup()
{
    if (CMainFrameState* frame = GetMainFrame(); frame && g_pInstrument)
        RequestOptionSetup(*frame, *g_pInstrument, this);
}

void CCommandPanel::OnDelete()
{
    UpdateData(true);
    CStringArray items = ListItems();
    if (items.empty())
        return;
    CMainFrameState* frame = GetMainFrame();
    // The question is asked only when the serial belongs to the connected instrument. Any answer
    // but OK returns before the list or the link state has changed.
    if (g_pInstrument && g_pInstrument->m_bConnected && g_pInstrument->m_strSerialNumber == m_strSerial) {
        MessageBeep();
        CMessageDlg box(this);
        box.m_nMode = 4;
        box.m_nIconKind = 2;
        box.m_strCaption = LoadLangString(IDS_DELETE_CAPTION);
        box.m_strText = "\n" + LoadLangString(IDS_DELETE_CONNECTED);
        if (box.DoModal() != IDOK)
            return;
        // From here the link is treated as gone: the queued work and the memory download are
        // dropped, and the identity chain flag is set before the frame chooses its next poll
        // command.
        g_pInstrument->m_bConnected = 0;
        UpdateButtons();
        g_bSendNextQueued = 0;
        g_bMemoryDownloadActive = 0;
        g_bQueuedJob = 0;
        g_bIdentityReadChain = 1;
        if (frame) {
            frame->ChoosePollCommand();
            frame->m_bLinkPaused = 1;
            frame->ClearReadingTexts();
            // The period is held in milliseconds and passed in whole seconds, so 5000 gives 5 and
            // 1500 gives 1.
            frame->UpdateActiveDocumentIfPollPeriod(frame->m_nPollPeriodMs / 1000);
        }
    }
    RemovePanelSerial(items, m_strSerial);
    SavePanelSerials(items);
    // The first remaining serial becomes the current one: deleting B from A, B, C selects A. An
    // emptied list leaves an empty serial.
    if (!items.empty()) {
        SetListItems(items, 0);
        m_strSerial = items[0];
    } else {
        SetListItems(items, -1);
        m_strSerial = "";
    }
    // While another instrument is still connected its serial must stay, so the replacement goes to
    // the instrument and the profile only when there is no connection.
    if (g_pInstrument && !g_pInstrument->m_bConnected) {
        g_pInstrument->m_strSerialNumber = m_strSerial;
        WriteProfileString("COM", "Serial Number", m_strSerial);
        WriteProfileString("NET SETUP", "Serial Number", m_strSerial);
    }
    UpdateData(false);
}
