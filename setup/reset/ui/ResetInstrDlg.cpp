/*
 * Shows the resets of the current instrument as check boxes, remembers the ticks per instrument
 * and sends the confirmed ones as a queued job. The constructor loads stored ticks into the
 * members, ShowMembers copies them to the boxes and OnInitDialog fits the boxes to the model. OnOK
 * reads the boxes back, asks for confirmation, has BuildResetSteps make the commands, stores the
 * ticks and hands the queue to the main frame. The bindings taken in the constructor guard most of
 * these copies, so the global instrument must be set before the dialog is made and stay the same
 * while it is open.
 */
#include "setup/reset/ui/ResetInstrDlg.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>

#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "state/ReportedValues.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ProgressDlg.h"
#include "instrument/Release.h"

namespace {

const char kSection[] = "PROGR INSTR";

} // namespace

// The first match wins, so the order matters: a KDX 7300 with memory gets the DMD template, and a
// KDX 526 with the memory letter gets the memory template, not the KDX 52x one.
int ChooseResetTemplate(CInstrument& inst)
{
    if (inst.IsKdx7300OrKdx7140S() || inst.IsKdx9300())
        return IDD_RESET_INSTRUMENT_DMD;
    if (inst.HasMemoryLetterFOrRD())
        return IDD_RESET_INSTRUMENT_MEMORY;
    if (inst.IsKdx520Fam() || inst.IsKdx526Fam())
        return IDD_RESET_INSTRUMENT_KDX52X;
    return IDD_RESET_INSTRUMENT;
}

CResetInstrDlg::CResetInstrDlg() : m_strSection(kSection)
{
    CInstrument& inst = *g_pInstrument;
    m_bind = GetResetBindings(inst);
    // A tick the user left for another instrument (or in an earlier run)
    // must not come up ticked for this one: these boxes erase its data.
    auto read = [this](const char* key) { return GetInstrumentInt(m_strSection, key, 0); };
    m_bInitEn = read("Init En");
    if (m_bind.resetMin)
        m_bResetMin = read("Reset Min");
    if (m_bind.resetTBands)
        m_bResetTBands = read("Reset TBands");
    if (m_bind.resetHour)
        m_bResetHour = read("Reset Hour");
    if (m_bind.resetInput)
        m_bResetInput = read("Reset Input");
    if (m_bind.deleteAll)
        m_bDeleteAll = read("Delete All");
    // One member serves two stored keys, because both options share one box. Vdrop is asked first;
    // without either option the tick stays 0.
    if (inst.HasVdropOption())
        m_bResetEn50160 = read("Reset Vdrop");
    else if (inst.HasMmavgOption())
        m_bResetEn50160 = read("Reset MMAVG");
    m_bResetDmd = read("Reset DMD");
    m_bResetDmdPeak = read("Reset DMDPEAK");
    if (m_bind.pavSavIav) {
        m_bResetPavSav = read("Reset PavSav");
        m_bResetIav = read("Reset Iav");
    }
}

CResetInstrDlg::~CResetInstrDlg() { RunPostNcDestroy(); }

bool CResetInstrDlg::Create(int templateId, wxWindow* parent)
{
    m_nTemplateId = templateId;
    if (!CreateFromTemplate(templateId, parent))
        return false;
    Show();
    return true;
}

// A box missing from the template counts as unusable, so callers can ask for any id whatever
// template is open.
bool CResetInstrDlg::IsBoxUsable(int id) const
{
    const wxWindow* box = FindControlWindow(const_cast<CResetInstrDlg*>(this), id);
    return box && box->IsEnabled() && box->IsShown();
}

// A missing box reads as unticked.
bool CResetInstrDlg::IsBoxTicked(int id) const
{
    auto* box = FindControl<wxCheckBox>(const_cast<CResetInstrDlg*>(this), id);
    return box && box->GetValue();
}

// Copies only the members the model keeps; boxes the template lacks are passed over. Time bands
// and hour share one box, so if both were bound the hour value, set last, would show.
void CResetInstrDlg::ShowMembers()
{
    auto set = [this](int id, int value) {
        if (auto* box = FindControl<wxCheckBox>(this, id))
            box->SetValue(value != 0);
    };
    if (m_bind.initEn)
        set(IDC_RESET_INIT_EN, m_bInitEn);
    if (m_bind.resetMin)
        set(IDC_RESET_MIN, m_bResetMin);
    if (m_bind.resetTBands)
        set(IDC_RESET_TBANDS, m_bResetTBands);
    if (m_bind.resetHour)
        set(IDC_RESET_TBANDS, m_bResetHour);
    if (m_bind.resetInput)
        set(IDC_RESET_INPUT, m_bResetInput);
    if (m_bind.deleteAll)
        set(IDC_RESET_DELETE_ALL, m_bDeleteAll);
    if (m_bind.en50160)
        set(IDC_RESET_EN50160, m_bResetEn50160);
    if (m_bind.dmd) {
        set(IDC_RESET_DMD, m_bResetDmd);
        set(IDC_RESET_DMD_PEAK, m_bResetDmdPeak);
    }
    if (m_bind.pavSavIav) {
        set(IDC_RESET_PAVSAV, m_bResetPavSav);
        set(IDC_RESET_IAV, m_bResetIav);
    }
}

// The mirror of ShowMembers, except that a bound reset whose box is missing becomes 0. The area
// boxes are left out: they have no members and OnOK reads them directly.
void CResetInstrDlg::ReadMembers()
{
    if (m_bind.initEn)
        m_bInitEn = IsBoxTicked(IDC_RESET_INIT_EN);
    if (m_bind.resetMin)
        m_bResetMin = IsBoxTicked(IDC_RESET_MIN);
    if (m_bind.resetTBands)
        m_bResetTBands = IsBoxTicked(IDC_RESET_TBANDS);
    if (m_bind.resetHour)
        m_bResetHour = IsBoxTicked(IDC_RESET_TBANDS);
    if (m_bind.resetInput)
        m_bResetInput = IsBoxTicked(IDC_RESET_INPUT);
    if (m_bind.deleteAll)
        m_bDeleteAll = IsBoxTicked(IDC_RESET_DELETE_ALL);
    if (m_bind.en50160)
        m_bResetEn50160 = IsBoxTicked(IDC_RESET_EN50160);
    if (m_bind.dmd) {
        m_bResetDmd = IsBoxTicked(IDC_RESET_DMD);
        m_bResetDmdPeak = IsBoxTicked(IDC_RESET_DMD_PEAK);
    }
    if (m_bind.pavSavIav) {
        m_bResetPavSav = IsBoxTicked(IDC_RESET_PAVSAV);
        m_bResetIav = IsBoxTicked(IDC_RESET_IAV);
    }
}

// The steps build on each other: ticks are set first, then boxes are enabled, and the later blocks
// take back or relabel what earlier ones allowed.
bool CResetInstrDlg::OnInitDialog()
{
    CInstrument& inst = *g_pInstrument;
    CMainFrameState& frame = *GetMainFrame();
    ShowMembers();
    CenterOnParentWindow(this);
    auto enable = [this](int id, bool on) {
        if (wxWindow* box = FindControlWindow(this, id))
            box->Enable(on);
    };
    if (!inst.HasMinMax())
        enable(IDC_RESET_MIN, false);
    if (inst.HasTimeBands())
        enable(IDC_RESET_TBANDS, true);
    if (inst.CountIoModulesOfType1() > 0)
        enable(IDC_RESET_INPUT, true);
    if (inst.HasMemoryLetterFOrRD())
        enable(IDC_RESET_DELETE_ALL, true);
    if (inst.HasVdropOption())
        enable(IDC_RESET_EN50160, true);
    // The box is shared with Vdrop, so it needs the MMAVG text here.
    if (inst.HasMmavgOption()) {
        SetControlText(IDC_RESET_EN50160, LoadLangStringW(315));
        enable(IDC_RESET_EN50160, true);
    }
    if (inst.IsKdx52xFamVariantS()) {
        for (int id : {IDC_RESET_INIT_EN, IDC_RESET_PAVSAV, IDC_RESET_IAV})
            enable(id, false);
    }
    // Init En is not bound for this series, so ShowMembers skipped the box; it is cleared here by
    // hand.
    if (inst.IsSerialIZ()) {
        enable(IDC_RESET_INIT_EN, false);
        m_bInitEn = 0;
        if (auto* box = FindControl<wxCheckBox>(this, IDC_RESET_INIT_EN))
            box->SetValue(false);
    }
    // The time bands box becomes the hour reset on these models, so it is enabled even without
    // time bands.
    if (inst.HasValue98OnLetterFam()) {
        enable(IDC_RESET_TBANDS, true);
        SetControlText(IDC_RESET_TBANDS, LoadLangStringW(407));
    }
    // Must follow the enabling above: over Modbus these resets are barred on this model even where
    // it has the feature.
    if (inst.IsKdx7300OrKdx7140S() && frame.m_bModbus) {
        for (int id : {IDC_RESET_MIN, IDC_RESET_DMD, IDC_RESET_DMD_PEAK})
            enable(id, false);
        if (inst.HasMemoryLetterFOrRD())
            enable(IDC_RESET_DELETE_ALL, false);
        if (inst.HasVdropOption() || inst.HasMmavgOption())
            enable(IDC_RESET_EN50160, false);
    }
    // Boxes of resets the model does not have would do nothing: not shown.
    if (!m_bind.pavSavIav) {
        ShowControl(IDC_RESET_PAVSAV, false);
        ShowControl(IDC_RESET_IAV, false);
    }
    // The ids hidden here are used again for the memory areas, so this has to run before the block
    // that shows them.
    if (!m_bind.dmd) {
        ShowControl(IDC_RESET_DMD, false);
        ShowControl(IDC_RESET_DMD_PEAK, false);
    }
    // Brings back the boxes as memory areas 0 to 3. Without this the DMD boxes just hidden would
    // stay away and their areas could not be chosen.
    if (inst.IsKdx526Fam() && IsReleaseAtLeast(2.0f, inst.m_strRelease)) {
        for (int id : {IDC_RESET_DELETE_ALL, IDC_RESET_DMD, IDC_RESET_DMD_PEAK, IDC_RESET_AREA_3})
            ShowControl(id, true);
    }
    // Runs after the boxes are shown and hidden, so that the window is fitted to what remains
    // visible.
    if (wxSizer* sizer = GetSizer())
        sizer->SetSizeHints(this);
    DisableParentWindow(this);
    return true;
}

// Leaves without reading the boxes, so the stored ticks stay as they were.
void CResetInstrDlg::OnCancel() { EnableParentAndDestroy(this); }

// The order protects the stored ticks: nothing is written until the user has confirmed and the
// steps could be built.
void CResetInstrDlg::OnOK()
{
    CInstrument& inst = *g_pInstrument;
    CMainFrameState& frame = *GetMainFrame();
    ReadMembers();

    // Cleared first so that a yes left from an earlier question cannot confirm this one.
    frame.m_bUserConfirmed = FALSE;
    MessageBeep();
    {
        CMessageDlg box(this);
        box.m_nMode = 3;
        box.m_nIconKind = 1;
        box.m_strText = LoadLangString(459);
        box.DoModal();
    }
    // The dialog stays open and the ticks are not stored.
    if (!frame.m_bUserConfirmed)
        return;

    // What goes out is what the user sees ticked and can change: a box shown
    // disabled counts as unticked, and its stored tick stays as it was.
    auto effective = [this](bool bound, int id, int member) { return bound && IsBoxUsable(id) ? member : 0; };
    ResetTicks t;
    t.nInitEn = effective(m_bind.initEn, IDC_RESET_INIT_EN, m_bInitEn);
    t.nResetMin = effective(m_bind.resetMin, IDC_RESET_MIN, m_bResetMin);
    // Time bands and hour look at the same box; the bindings decide which of them it stands for.
    t.nResetTBands = effective(m_bind.resetTBands, IDC_RESET_TBANDS, m_bResetTBands);
    t.nResetHour = effective(m_bind.resetHour, IDC_RESET_TBANDS, m_bResetHour);
    t.nResetInput = effective(m_bind.resetInput, IDC_RESET_INPUT, m_bResetInput);
    t.nDeleteAll = effective(m_bind.deleteAll, IDC_RESET_DELETE_ALL, m_bDeleteAll);
    t.nResetEn50160 = effective(m_bind.en50160, IDC_RESET_EN50160, m_bResetEn50160);
    t.nResetDmd = effective(m_bind.dmd, IDC_RESET_DMD, m_bResetDmd);
    t.nResetDmdPeak = effective(m_bind.dmd, IDC_RESET_DMD_PEAK, m_bResetDmdPeak);
    t.nResetPavSav = effective(m_bind.pavSavIav, IDC_RESET_PAVSAV, m_bResetPavSav);
    t.nResetIav = effective(m_bind.pavSavIav, IDC_RESET_IAV, m_bResetIav);
    // The areas come straight from the boxes and are not stored, so they are not remembered for
    // the next opening.
    if (m_bind.areas) {
        const int areaIds[4] = {IDC_RESET_DELETE_ALL, IDC_RESET_DMD, IDC_RESET_DMD_PEAK, IDC_RESET_AREA_3};
        for (int i = 0; i < 4; ++i)
            t.nArea[i] = IsBoxUsable(areaIds[i]) && IsBoxTicked(areaIds[i]) ? 1 : 0;
    }

    CString missing;
    const std::vector<ResetStep> steps = BuildResetSteps(inst, t, frame.m_astrCommandDescr, &missing);
    // This return comes before the storing and the queue, so a refused job leaves both untouched.
    if (!missing.IsEmpty()) {
        ShowMessageBoxText("The reset code of \"" + missing +
                               "\" is not set (five digits in section \"RESET CODES\"). Nothing was sent.",
                           CString(), this, 1);
        return;
    }

    // Skipping an unusable box keeps its old stored value. For example, a tick barred over Modbus
    // is still there when the dialog is next opened on another link.
    auto store = [this](bool bound, int id, const char* key, int value) {
        if (bound && IsBoxUsable(id))
            WriteInstrumentInt(m_strSection, key, value);
    };
    store(m_bind.initEn, IDC_RESET_INIT_EN, "Init En", m_bInitEn);
    store(m_bind.resetMin, IDC_RESET_MIN, "Reset Min", m_bResetMin);
    store(m_bind.resetTBands, IDC_RESET_TBANDS, "Reset TBands", m_bResetTBands);
    store(m_bind.resetHour, IDC_RESET_TBANDS, "Reset Hour", m_bResetHour);
    store(m_bind.resetInput, IDC_RESET_INPUT, "Reset Input", m_bResetInput);
    store(m_bind.deleteAll, IDC_RESET_DELETE_ALL, "Delete All", m_bDeleteAll);
    // The shared tick is written under the key of the option the model has, matching the keys the
    // constructor reads.
    store(m_bind.en50160 && inst.HasVdropOption(), IDC_RESET_EN50160, "Reset Vdrop", m_bResetEn50160);
    store(m_bind.en50160 && inst.HasMmavgOption(), IDC_RESET_EN50160, "Reset MMAVG", m_bResetEn50160);
    store(m_bind.dmd, IDC_RESET_DMD, "Reset DMD", m_bResetDmd);
    store(m_bind.dmd, IDC_RESET_DMD_PEAK, "Reset DMDPEAK", m_bResetDmdPeak);
    store(m_bind.pavSavIav, IDC_RESET_PAVSAV, "Reset PavSav", m_bResetPavSav);
    store(m_bind.pavSavIav, IDC_RESET_IAV, "Reset Iav", m_bResetIav);

    frame.PrepareCommandQueue();
    std::vector<int> commands;
    // Texts are kept by command number, so a command may appear only once in a job; a second step
    // with the same number would overwrite the first one's text.
    for (const ResetStep& step : steps) {
        commands.push_back(step.nCommand);
        frame.m_astrCommandText[step.nCommand] = step.strText;
    }
    // On failure the dialog stays open and no job starts, though the ticks are already stored.
    if (!frame.SetQueuedCommands(commands))
        return;
    // Captions go by place in the queue, unlike the texts, so index i must match the order of the
    // commands just queued.
    for (size_t i = 0; i < steps.size(); ++i)
        frame.m_astrQueueCaption[i] = steps[i].strCaption;
    // The progress window hangs on this dialog's parent, since the dialog itself is destroyed
    // below.
    wxWindow* parent = GetParent();
    auto* progress = new CProgressDlg;
    frame.m_pProgressDlg = progress;
    progress->m_strLine2 = LoadLangString(60051);
    if (progress->Create(IDD_PROGRESS, parent)) {
        progress->Show();
        frame.StartQueuedJob();
    }
    // The progress window keeps the parent disabled until the job ends.
    Destroy();
}

// After a failed Create the dialog is deleted here and the caller gets null. Otherwise it destroys
// itself on OK or Cancel, so the caller must not delete it.
CResetInstrDlg* OpenResetInstrDialog(int templateId, wxWindow* parent)
{
    auto* dlg = new CResetInstrDlg;
    if (!dlg->Create(templateId, parent)) {
        delete dlg;
        return nullptr;
    }
    return dlg;
}
