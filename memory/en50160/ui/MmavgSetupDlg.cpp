/*
 * Edits the min/max/average recording setup and sends it to the instrument. The constructor loads
 * the stored texts, OnInitDialog brings them into form and fills the controls, and the value
 * handlers then work alike: pull the controls into the members with UpdateData(true), adjust the
 * members, push them back with UpdateData(false). One bit number ties a variable together
 * everywhere: its name, its check box id, its entry in m_abVariable and its place in the flag
 * text. SendSetup builds the register text, queues the steps, stores the values and starts the
 * job, in that order.
 */
#include "memory/en50160/ui/MmavgSetupDlg.h"

#include <cstring>

#include <wx/checkbox.h>
#include <wx/choice.h>

#include "instrument/SharedText.h"
#include "instrument/ValueFormat.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "state/ReportedValues.h"

namespace {

// The serial number doubles as the name of a profile section. It is empty without an instrument,
// so callers test it before they read or write there.
CString SerialSection()
{
    return g_pInstrument ? g_pInstrument->m_strSerialNumber : CString();
}

int WiringMode()
{
    // The -1 matches none of the wiring modes this page tests for, so the standard's check box
    // stays disabled without an instrument.
    return g_pInstrument ? g_pInstrument->m_nWiringMode : -1;
}

// The result is added to the id of the first check box, so a name in the column table of
// ArrangeVariableCheckBoxes must be one that MmavgVariableName returns.
int BitOfName(const char* name)
{
    for (int bit = 0; bit < MMAVG_VARIABLE_COUNT; ++bit)
        if (std::strcmp(MmavgVariableName(bit), name) == 0)
            return bit;
    return -1;
}

bool UsesModelMemoryTypes()
{
    return g_pInstrument && (g_pInstrument->IsKdx9300() || g_pInstrument->IsKdx7300OrKdx7140S());
}

} // namespace

CMmavgSetupDlg::CMmavgSetupDlg()
{
    m_strParam = GetInstrumentString("VELMORO", "MMAvg Param", "");
    m_strAvgTime = GetInstrumentString("VELMORO", "MMAvg AvgTime", "1");
    m_strTrms = GetInstrumentString("VELMORO", "MMAvg TRMS", "01");
    m_strMemoType = GetInstrumentString("VELMORO", "MMAvg MemoType", "");
    m_strStartDelayH = GetInstrumentString("VELMORO", "MMAvg StartDelayH", "");
    m_strStartDelayMin = GetInstrumentString("VELMORO", "MMAvg StartDelayMin", "");
    m_strWMode = GetInstrumentString("VELMORO", "MMAvg WMode", "");
    m_strVarFlags = GetInstrumentString("VELMORO", "MMAvg VarFlags", "0000000");
    const CString serial = SerialSection();
    // This flag is kept per instrument under its serial number, apart from the other values.
    m_bEn50160Standard = serial.IsEmpty() ? 0 : GetProfileInt(ProgramSection::Named(serial), "EN50160MINMAXAVG", 0);
}

int CMmavgSetupDlg::CountSelectedVariables() const
{
    int count = 0;
    for (int value : m_abVariable)
        count += value ? 1 : 0;
    return count;
}

void CMmavgSetupDlg::UpdateData(bool fromControls)
{
    struct Field {
        int id;
        CString* member;
    };
    const Field fields[] = {
        {IDC_MMAVG_AVG_TIME, &m_strAvgTime},
        {IDC_MMAVG_DELAY_H, &m_strStartDelayH},
        {IDC_MMAVG_DELAY_MIN, &m_strStartDelayMin},
        {IDC_MMAVG_TRMS, &m_strTrms},
    };
    for (const Field& field : fields) {
        // A member without a control keeps its loaded value in both directions.
        if (!FindControlWindow(this, field.id))
            continue;
        if (fromControls)
            *field.member = GetText(field.id);
        else
            SetText(field.id, *field.member);
    }
    auto* memoryType = FindControl<wxChoice>(this, IDC_MMAVG_MEMORY_TYPE);
    for (int bit = 0; bit < MMAVG_VARIABLE_COUNT; ++bit) {
        // IsChecked answers FALSE for a missing box, which would clear the variable on reading.
        if (!FindControlWindow(this, MMAVG_FIRST_BOX + bit))
            continue;
        if (fromControls)
            m_abVariable[bit] = IsChecked(MMAVG_FIRST_BOX + bit);
        else
            SetChecked(MMAVG_FIRST_BOX + bit, m_abVariable[bit]);
    }
    if (fromControls) {
        // With nothing selected the previous type stays, so m_nMemoryType does not become
        // wxNOT_FOUND.
        if (memoryType && memoryType->GetSelection() != wxNOT_FOUND)
            m_nMemoryType = memoryType->GetSelection();
        if (FindControlWindow(this, IDC_MMAVG_STANDARD))
            m_bEn50160Standard = IsChecked(IDC_MMAVG_STANDARD);
    } else {
        if (memoryType && m_nMemoryType >= 0 && m_nMemoryType < static_cast<int>(memoryType->GetCount()))
            memoryType->SetSelection(m_nMemoryType);
        SetChecked(IDC_MMAVG_STANDARD, m_bEn50160Standard);
    }
}

bool CMmavgSetupDlg::OnInitDialog()
{
    // OK stays disabled until a handler sees a change. The separate send button is not tied to
    // that and can send an unchanged setup.
    EnableControl(IDOK, false);
    const CString modeTexts = LoadLangString(IDS_EN50160_MODE_TEXTS);
    FillPageSelector();
    if (auto* memoryType = FindControl<wxChoice>(this, IDC_MMAVG_MEMORY_TYPE)) {
        const bool model = UsesModelMemoryTypes();
        memoryType->Clear();
        memoryType->Append(FromLatin1(model ? ExtractListItem(modeTexts, 1, ',') : LoadLangString(IDS_EN50160_MEMORY_TYPE_0)));
        memoryType->Append(FromLatin1(model ? ExtractListItem(modeTexts, 2, ',') : LoadLangString(IDS_EN50160_MEMORY_TYPE_1)));
        memoryType->Append(FromLatin1(ExtractListItem(modeTexts, 3, ',')));
        memoryType->Enable();
        m_nMemoryType = 0;
    }
    PadLeftWithZeros(m_strStartDelayH, 2);
    PadLeftWithZeros(m_strStartDelayMin, 2);
    // Memory type 1 takes no start delay, so its fields are locked here just as
    // OnSelchangeMemoryType locks them. This has to follow the reset of m_nMemoryType to 0 above.
    if (m_strMemoType == "1") {
        m_nMemoryType = 1;
        EnableControl(IDC_MMAVG_DELAY_H, false);
        EnableControl(IDC_MMAVG_DELAY_MIN, false);
    }
    PadLeftWithZeros(m_strTrms, 2);
    // Zero is not accepted as a value. Padding first lets one comparison catch both "0" and "00";
    // the averaging time below is treated the same way.
    if (m_strTrms == "00")
        m_strTrms = "01";
    PadLeftWithZeros(m_strAvgTime, 3);
    if (m_strAvgTime == "000")
        m_strAvgTime = "001";
    if (m_bViewOnly)
        for (int id : {IDC_MMAVG_PAGE, IDC_MMAVG_MEMORY_TYPE, IDC_MMAVG_DELAY_H, IDC_MMAVG_DELAY_MIN, IDOK, IDC_MMAVG_SEND,
                       IDC_MMAVG_AVG_TIME, IDC_MMAVG_TRMS, IDC_MMAVG_STANDARD})
            EnableControl(id, false);
    ArrangeVariableCheckBoxes();
    if (!m_strVarFlags.IsEmpty()) {
        // From here the member holds one '0' or '1' per bit instead of the stored form.
        // BuildSetupText sets it from VariableBitsToFlags again before SaveToProfile writes it.
        m_strVarFlags = FlagsToBinaryText(m_strVarFlags);
        for (int bit = 0; bit < MMAVG_VARIABLE_COUNT; ++bit) {
            const int id = MMAVG_FIRST_BOX + bit;
            if (!IsVariableAvailable(MmavgVariableName(bit), WiringMode())) {
                // A flag stored under another wiring is dropped here; a hidden box left set would
                // still count toward the limit of ten and be sent.
                m_abVariable[bit] = 0;
                ShowControl(id, false);
            } else {
                m_abVariable[bit] = m_strVarFlags.GetAt(bit) == '1' ? 1 : 0;
                if (m_bViewOnly)
                    EnableControl(id, false);
            }
        }
    }
    // With the standard active its voltage boxes and the averaging time are locked, the same state
    // OnEn50160Standard leaves behind.
    if (m_bEn50160Standard)
        for (int id : {MMAVG_FIRST_BOX, MMAVG_FIRST_BOX + 1, MMAVG_FIRST_BOX + 2, IDC_MMAVG_AVG_TIME})
            EnableControl(id, false);
    const int wiring = WiringMode();
    // Only for wirings 0, 6 and 7 does OnEn50160Standard have a voltage to select; under others it
    // would clear the whole selection.
    if (wiring != 0 && wiring != 6 && wiring != 7)
        EnableControl(IDC_MMAVG_STANDARD, false);
    UpdateData(false);

    // One handler serves the whole range of boxes and works out the bit from the event's id, so
    // the ids must stay consecutive.
    Bind(wxEVT_CHECKBOX, &CMmavgSetupDlg::OnCheckVariable, this, MMAVG_FIRST_BOX,
         MMAVG_FIRST_BOX + MMAVG_VARIABLE_COUNT - 1);
    Bind(wxEVT_CHECKBOX, &CMmavgSetupDlg::OnEn50160Standard, this, IDC_MMAVG_STANDARD);
    Bind(wxEVT_TEXT, &CMmavgSetupDlg::OnChangeAvgTimeOrTrms, this, IDC_MMAVG_AVG_TIME);
    Bind(wxEVT_TEXT, &CMmavgSetupDlg::OnChangeAvgTimeOrTrms, this, IDC_MMAVG_TRMS);
    Bind(wxEVT_TEXT, &CMmavgSetupDlg::OnChangeStartDelay, this, IDC_MMAVG_DELAY_H);
    Bind(wxEVT_TEXT, &CMmavgSetupDlg::OnChangeStartDelay, this, IDC_MMAVG_DELAY_MIN);
    Bind(wxEVT_CHOICE, &CMmavgSetupDlg::OnSelchangeMemoryType, this, IDC_MMAVG_MEMORY_TYPE);
    Bind(wxEVT_CHOICE, &CMmavgSetupDlg::OnSelchangePage, this, IDC_MMAVG_PAGE);
    Bind(wxEVT_BUTTON, &CMmavgSetupDlg::OnSend, this, IDC_MMAVG_SEND);
    CenterOnParentWindow(this);
    // OnCancel enables the parent again; after a switch of page or a started job it stays
    // disabled.
    DisableParentWindow(this);
    return true;
}

// Lays the boxes out in seven columns measured from the fourth box. If that box is 40 wide, w
// becomes 50 and x0 starts 16 right of the frame; after the shifts the first three columns stand
// at 10, 60 and 110, and the fourth at 173 because the third advances by 57.
void CMmavgSetupDlg::ArrangeVariableCheckBoxes()
{
    wxWindow* frame = FindControlWindow(this, IDC_MMAVG_FRAME);
    wxWindow* model = FindControlWindow(this, MMAVG_FIRST_BOX + 3);
    if (!frame || !model)
        return;
    // The boxes and the frame share one parent: its coordinates are the
    // page's client coordinates for this purpose.
    const wxRect rect = frame->GetRect();
    const int h = model->GetSize().GetHeight();
    int w = model->GetSize().GetWidth();
    const int y0 = rect.GetTop() + static_cast<int>(rect.GetHeight() / 2.5);
    w += w / 4;
    int x0 = rect.GetLeft() + w / 3;
    struct Column {
        const char* names[4];
        int leftShift;
        int widthDelta;
        int advanceDelta;
    };
    static const Column columns[] = {
        {{"V", "VA", "VB", "VC"}, -6, 0, 0},
        {{"A", "AA", "AB", "AC"}, -6, 0, 0},
        {{"PF", "PFA", "PFB", "PFC"}, -6, 10, 7},
        {{"S", "SA", "SB", "SC"}, 0, 0, 0},
        {{"P", "PA", "PB", "PC"}, 0, 0, 0},
        {{"Q", "QA", "QB", "QC"}, 0, 0, 0},
        {{"F", "AN", nullptr, nullptr}, 0, 0, 0},
    };
    const int wiring = WiringMode();
    for (const Column& column : columns) {
        int row = 0;
        for (const char* name : column.names) {
            // A skipped name does not use up a row, so the remaining boxes close up. The column
            // itself still takes its width, even with no box in it.
            if (!name || !IsVariableAvailable(name, wiring))
                continue;
            wxWindow* box = FindControlWindow(this, MMAVG_FIRST_BOX + BitOfName(name));
            if (!box)
                continue;
            int width = w + column.widthDelta;
            if (std::strcmp(name, "F") == 0)
                width = w - 13;
            box->SetSize(x0 + column.leftShift, y0 + row * h, width, h);
            ++row;
        }
        x0 += w + column.advanceDelta;
    }
}

void CMmavgSetupDlg::OnCheckVariable(wxCommandEvent& event)
{
    UpdateData(true);
    const int bit = event.GetId() - MMAVG_FIRST_BOX;
    // Ticking an eleventh variable is undone: the event names the box just clicked, its bit is
    // cleared, and UpdateData(false) removes the tick. The earlier ten stay.
    if (CountSelectedVariables() > 10 && bit >= 0 && bit < MMAVG_VARIABLE_COUNT)
        m_abVariable[bit] = 0;
    EnableControl(IDOK, true);
    UpdateData(false);
}

void CMmavgSetupDlg::OnEn50160Standard(wxCommandEvent&)
{
    UpdateData(true);
    const int boxes[] = {MMAVG_FIRST_BOX, MMAVG_FIRST_BOX + 1, MMAVG_FIRST_BOX + 2};
    // Switching the standard off only unlocks the controls; the selected voltages and the time of
    // 600 stay as a starting point.
    if (!m_bEn50160Standard) {
        for (int id : boxes)
            EnableControl(id, true);
        EnableControl(IDC_MMAVG_AVG_TIME, true);
        UpdateData(false);
        return;
    }
    const int wiring = WiringMode();
    // Wiring 0 selects three voltages, 6 the first two and 7 only the first. Every other variable
    // is cleared, so choices made before are lost.
    int wanted[MMAVG_VARIABLE_COUNT] = {};
    wanted[0] = wiring == 0 || wiring == 6 || wiring == 7; // VA
    wanted[1] = wiring == 0 || wiring == 6;                // VB
    wanted[2] = wiring == 0;                               // VC
    bool same = m_strAvgTime == "600";
    for (int bit = 0; bit < MMAVG_VARIABLE_COUNT; ++bit) {
        // The comparison must come before the assignment, or nothing would ever count as changed.
        // Both sides are reduced to true or false, so differing nonzero values are equal. OK is
        // enabled below only on a real difference.
        same = same && (m_abVariable[bit] != 0) == (wanted[bit] != 0);
        m_abVariable[bit] = wanted[bit];
    }
    m_strAvgTime = "600";
    for (int id : boxes)
        EnableControl(id, false);
    EnableControl(IDC_MMAVG_AVG_TIME, false);
    if (!same)
        EnableControl(IDOK, true);
    UpdateData(false);
}

void CMmavgSetupDlg::OnChangeAvgTimeOrTrms(wxCommandEvent&)
{
    UpdateData(true);
    EnableControl(IDOK, true);
    const int avgTime = AtoiC(m_strAvgTime);
    // Averaging times 1, 2 and 3 allow 25, 50 and 75; other times set no limit here. With time 2 a
    // TRMS of 60 is cut to 50, whichever of the two fields was changed.
    const int limit = avgTime >= 1 && avgTime <= 3 ? 25 * avgTime : 0;
    if (limit > 0 && AtoiC(m_strTrms) > limit) {
        m_strTrms = FormatC("%d", limit);
        PadLeftWithZeros(m_strTrms, 2);
    }
    UpdateData(false);
}

// The delay texts are not padded here, so typing is not disturbed; BuildSetupText does that when
// the page is sent.
void CMmavgSetupDlg::OnChangeStartDelay(wxCommandEvent&)
{
    UpdateData(true);
    EnableControl(IDOK, true);
    UpdateData(false);
}

void CMmavgSetupDlg::OnSelchangeMemoryType(wxCommandEvent&)
{
    UpdateData(true);
    const bool fixed = m_nMemoryType == 1;
    // The delays are really set to zero, not just locked. Going back to another type frees the
    // fields but does not bring the old delays back.
    if (fixed) {
        m_strStartDelayH = "00";
        m_strStartDelayMin = "00";
    }
    EnableControl(IDC_MMAVG_DELAY_H, !fixed);
    EnableControl(IDC_MMAVG_DELAY_MIN, !fixed);
    EnableControl(IDOK, true);
    UpdateData(false);
}

// Turns the members into the register text, which MmavgSetupText may refuse; then a message is
// shown and nothing is sent. Expects UpdateData(true) to have run. Only on success are the memory
// type, wiring and flags put into their stored form, the first two as hexadecimal, so wiring 10
// would be "A".
BOOL CMmavgSetupDlg::BuildSetupText(CString* text)
{
    PadLeftWithZeros(m_strStartDelayH, 2);
    PadLeftWithZeros(m_strStartDelayMin, 2);
    MmavgValues values;
    values.strParam = m_strParam;
    values.nAvgTime = AtoiC(m_strAvgTime);
    values.nTrms = AtoiC(m_strTrms);
    values.nMemoryType = m_nMemoryType;
    values.nDelayHours = AtoiC(m_strStartDelayH);
    values.nDelayMinutes = AtoiC(m_strStartDelayMin);
    values.nWiringMode = WiringMode();
    for (int bit = 0; bit < MMAVG_VARIABLE_COUNT; ++bit)
        values.anVariable[bit] = m_abVariable[bit];
    if (!MmavgSetupText(values, text)) {
        ShowMessageBoxIds(IDS_EN50160_VALUE_TOO_LARGE, 60255, this, 1);
        return FALSE;
    }
    m_strMemoType = FormatC("%X", values.nMemoryType);
    m_strWMode = FormatC("%X", values.nWiringMode);
    m_strVarFlags = VariableBitsToFlags(values.anVariable);
    return TRUE;
}

// Must follow a successful BuildSetupText, which prepares three of the texts written here.
void CMmavgSetupDlg::SaveToProfile()
{
    PadLeftWithZeros(m_strParam, 2);
    PadLeftWithZeros(m_strAvgTime, 3);
    WriteInstrumentString("VELMORO", "MMAvg Param", m_strParam);
    WriteInstrumentString("VELMORO", "MMAvg AvgTime", m_strAvgTime);
    WriteInstrumentString("VELMORO", "MMAvg MemoType", m_strMemoType);
    WriteInstrumentString("VELMORO", "MMAvg StartDelayH", m_strStartDelayH);
    WriteInstrumentString("VELMORO", "MMAvg StartDelayMin", m_strStartDelayMin);
    WriteInstrumentString("VELMORO", "MMAvg WMode", m_strWMode);
    WriteInstrumentString("VELMORO", "MMAvg VarFlags", m_strVarFlags);
    if (!SerialSection().IsEmpty())
        WriteProfileInt(SerialSection(), "EN50160MINMAXAVG", m_bEn50160Standard);
}

void CMmavgSetupDlg::OnSend(wxCommandEvent&)
{
    SendSetup();
}

void CMmavgSetupDlg::SendSetup()
{
    CInstrument* inst = g_pInstrument;
    CMainFrameState* frame = GetMainFrame();
    if (!inst || !frame)
        return;
    UpdateData(true);
    const CString selected = SelectedPageText();
    if (selected.IsEmpty())
        return;
    const int function = inst->ModeNumberFromName(selected);
    CString setupText;
    // The text is built before the user is asked anything, so unusable values end the send before
    // any question about erasing.
    if (!BuildSetupText(&setupText))
        return;
    const En50160Page current = CurrentEn50160Function();
    CString eraseCaption;
    // The instrument already has a recording function set, so replacing it needs consent. The
    // caption obtained here also labels the erase step below.
    if (current != EN50160_PAGE_NONE) {
        CString question;
        ReplaceFunctionTexts(current, &question, &eraseCaption);
        if (!Confirm(question))
            return;
    }
    // The order in the list matters: the old recording is erased first, then the function is
    // selected, then its setup is written.
    std::vector<En50160Step> steps;
    if (current != EN50160_PAGE_NONE)
        steps.push_back(EraseRecordingStep(eraseCaption));
    steps.push_back(FunctionSelectStep(*frame, function));
    // Both models use the same command number; only the register name in front of the text
    // differs.
    const bool wf1 = inst->IsKdx7300OrKdx7140S() || inst->IsKdx9300();
    steps.push_back({CMD_WA9, CString(wf1 ? "WF1=" : "WA9=") + setupText, frame->m_astrCommandDescr[CMD_WA9]});
    // Leaving here keeps the profile as it was, so values that were not queued are not stored.
    if (!QueueEn50160Steps(*frame, steps))
        return;
    const CString serial = SerialSection();
    // The function being replaced loses its standard flag for this instrument, voltage drops here
    // and waveform capture below.
    if (!serial.IsEmpty() && current == EN50160_PAGE_VDROP)
        WriteProfileInt(serial, "EN50160VDROP", 0);
    if (!serial.IsEmpty() && current == EN50160_PAGE_WCAP)
        WriteProfileInt(serial, "EN50160WCAP", 0);
    SaveToProfile();
    // StartJob destroys the page, so this has to stay the last use of its members.
    StartJob(IDS_EN50160_MMAVG_PROGRESS);
}
