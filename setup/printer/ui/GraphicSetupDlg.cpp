/*
 * Runs the two setup dialogs of the graphic printout: the first gives a trace a lower and an upper
 * limit, the second a single percent item. Stored settings fill the controls, and confirming reads
 * them back, saves them and sends the job built from the same data. In the first dialog a limit
 * appears both as a percentage and as a value with a prefix. Whenever one form is edited or the
 * variable changes, the limit is read from the controls, run through CScaleExchange and written
 * back. That conversion depends on the selected variable, so the variable list has to be filled
 * before the prefixes and the limits.
 */
#include "setup/printer/ui/GraphicSetupDlg.h"

#include <wx/choice.h>
#include <wx/textctrl.h>

#include "instrument/Variables.h"
#include "platform/Profile.h"
#include "state/Instrument.h"
#include "variables/ComboCodeList.h"
#include "variables/VariableLists.h"
#include "variables/ui/HarmonicComponentDialog.h"
#include "variables/ui/WxVariableItemList.h"
#include "state/ReportedValues.h"

namespace {

// Trace numbers start at 1, so the first variable list is control 1007.
constexpr int kVariableBase = 1006;
const char* const kPrefixTexts[] = {" ", "k", "M", "G"};

// The id blocks of these four helpers are five apart, which leaves room for traces 1 to 5. A sixth
// would collide: its lower whole part, 1017, is the lower decimals of trace 1.
int UnitId(bool max, int n) { return (max ? 1021 : 1011) + n; }
int DecId(bool max, int n) { return (max ? 1026 : 1016) + n; }
int ValueId(bool max, int n) { return (max ? 1039 : 1034) + n; }
int PrefixId(bool max, int n) { return (max ? 1049 : 1044) + n; }

// The variant letter is the eleventh character of the release text. A shorter text has none and
// gets the default template.
UINT PickerTemplateForRelease(const CString& release)
{
    const char letter = release.GetLength() > 10 ? release[10] : '\0';
    if (letter == 'B')
        return 283;
    if (letter == 'C' || letter == 'D')
        return 501;
    return 260;
}

} // namespace

// ---- variant 1 ----

CGraphicSetupDlg::CGraphicSetupDlg() : m_strSection(kGraphicSection)
{
    m_window.LoadSettings(m_strSection);
}

// The handlers are bound by control id, so they can be set up before the controls exist. n and max
// are captured by value because the loop variables are gone when an event arrives.
bool CGraphicSetupDlg::Create(wxWindow* parent)
{
    BindWindowControls();
    for (int n = 1; n <= kTraces; ++n) {
        Bind(wxEVT_CHOICE, [this, n](wxCommandEvent&) { OnSelChangeVariable(n); }, kVariableBase + n);
        for (bool max : {false, true}) {
            Bind(wxEVT_TEXT, [this, n, max](wxCommandEvent&) { OnChangePercent(max, n); }, UnitId(max, n));
            Bind(wxEVT_TEXT, [this, n, max](wxCommandEvent&) { OnChangePercent(max, n); }, DecId(max, n));
            Bind(wxEVT_TEXT, [this, n, max](wxCommandEvent&) { OnChangeValue(max, n); }, ValueId(max, n));
            // A new prefix changes what the typed number means, so it runs the same handler as an
            // edit of the value.
            Bind(wxEVT_CHOICE, [this, n, max](wxCommandEvent&) { OnChangeValue(max, n); }, PrefixId(max, n));
        }
    }
    return CPrinterDlgBase::Create(236, parent);
}

int CGraphicSetupDlg::TraceCode(int n)
{
    wxChoice* combo = Choice(kVariableBase + n);
    return GetComboVariableCode(combo ? combo->GetSelection() : -1);
}

double CGraphicSetupDlg::GetTraceFullScale(int n)
{
    // The leading :: is needed because this method hides the free function of the same name.
    // Without an instrument the full scale is 0.
    return g_pInstrument ? ::GetTraceFullScale(*g_pInstrument, TraceCode(n)) : 0.0;
}

// Clearing a list also drops its selection, so the callers convert the limits afterwards to select
// a prefix again. The count must not exceed the four entries of kPrefixTexts.
void CGraphicSetupDlg::FillPrefixLists(int n)
{
    const int count = TracePrefixCount(GetTraceFullScale(n));
    for (bool max : {false, true}) {
        wxChoice* list = Choice(PrefixId(max, n));
        if (!list)
            continue;
        list->Clear();
        for (int i = 0; i < count; ++i)
            list->Append(kPrefixTexts[i]);
    }
}

ScaleLimit CGraphicSetupDlg::ReadLimit(bool max, int n)
{
    ScaleLimit limit;
    ExchangeText(UnitId(max, n), limit.unit, true);
    ExchangeText(DecId(max, n), limit.dec, true);
    ExchangeText(ValueId(max, n), limit.value, true);
    ExchangeIndex(PrefixId(max, n), limit.prefixItem, true);
    return limit;
}

// The limit is const, so the exchange calls get a copy they may modify.
void CGraphicSetupDlg::WriteLimit(bool max, int n, const ScaleLimit& limit)
{
    ScaleLimit copy = limit;
    ExchangeText(UnitId(max, n), copy.unit, false);
    ExchangeText(DecId(max, n), copy.dec, false);
    ExchangeText(ValueId(max, n), copy.value, false);
    ExchangeIndex(PrefixId(max, n), copy.prefixItem, false);
}

// Starts from the percentage shown in the controls. The exchange object lives for this one call
// and may change both forms, so the whole limit is written back.
void CGraphicSetupDlg::PercentToValue(bool max, int n)
{
    if (!g_pInstrument)
        return;
    ScaleLimit limit = ReadLimit(max, n);
    CScaleExchange exchange(*g_pInstrument, TraceCode(n), GetTraceFullScale(n), max);
    exchange.PercentToValue(limit);
    WriteLimit(max, n, limit);
}

// The same round trip starting from the value and its prefix.
void CGraphicSetupDlg::ValueToPercent(bool max, int n)
{
    if (!g_pInstrument)
        return;
    ScaleLimit limit = ReadLimit(max, n);
    CScaleExchange exchange(*g_pInstrument, TraceCode(n), GetTraceFullScale(n), max);
    exchange.ValueToPercent(limit);
    WriteLimit(max, n, limit);
}

void CGraphicSetupDlg::EnableTrace(int n, bool enable)
{
    for (bool max : {false, true})
        for (int id : {UnitId(max, n), DecId(max, n), ValueId(max, n), PrefixId(max, n)})
            EnableControl(id, enable);
}

void CGraphicSetupDlg::SetUnitLabels(int n)
{
    CString unit = GetVariableUnit(TraceCode(n));
    // A variable without a unit shows "[...]".
    if (unit == " ")
        unit = "...";
    CString label = "[" + unit + "]";
    // Two labels per trace, one after the other: 1401 and 1402 for trace 1, 1403 and 1404 for
    // trace 2.
    ExchangeText(1399 + 2 * n, label, false);
    ExchangeText(1400 + 2 * n, label, false);
}

bool CGraphicSetupDlg::OnInitDialog()
{
    ExchangeWindow(false);
    CenterOnParentWindow(this);
    for (int n = 1; n <= kTraces; ++n) {
        int code = GetInstrumentInt(m_strSection, FormatC("VarTrace%d", n), 0);
        // Filled first because the full scale used below is looked up from this list's selection.
        // The code is passed by address, and its value after the call decides whether the trace is
        // disabled.
        if (wxChoice* combo = Choice(kVariableBase + n); combo && g_pInstrument) {
            CWxVariableItemList list(combo);
            g_pInstrument->FillVariableCombo(&list, &code, VARLIST_PRINT_GRAPHIC, n - 1);
        }
        // The prefixes first, so no limit is read back without its factor.
        FillPrefixLists(n);
        // Only percentages are stored; the values are worked out again from the current full
        // scale. Without settings a trace runs from 0 to 100 %.
        CString texts[4] = {GetInstrumentString(m_strSection, FormatC("MinUnit%d", n), "000"),
            GetInstrumentString(m_strSection, FormatC("MinDec%d", n), "00"),
            GetInstrumentString(m_strSection, FormatC("MaxUnit%d", n), "100"),
            GetInstrumentString(m_strSection, FormatC("MaxDec%d", n), "00")};
        const int widths[4] = {3, 2, 3, 2};
        const int ids[4] = {UnitId(false, n), DecId(false, n), UnitId(true, n), DecId(true, n)};
        for (int i = 0; i < 4; ++i) {
            PadLeftWithZeros(texts[i], widths[i]);
            ExchangeText(ids[i], texts[i], false);
        }
        // Reads the limits from the controls, so it must follow the loop that writes them.
        PercentToValue(false, n);
        PercentToValue(true, n);
        SetUnitLabels(n);
        if (code == -1)
            EnableTrace(n, false);
    }
    EnableDateTimeControls();
    ExchangeWindow(false);
    DisableParentWindow(this);
    return true;
}

// The number handed over is the selector code less 99, so 100 to 106 become 1 to 7.
void CGraphicSetupDlg::RunHarmonicPicker(int n, int harmonic, UINT templateId)
{
    CHarmonicComponentDialog picker(HARMPICK_PRINT_GRAPHIC, n, harmonic, this, templateId);
    picker.DoModal();
}

// Takes the controls' content over before the picker opens, so that writing the window back at the
// end doesn't undo what was typed.
void CGraphicSetupDlg::ApplyTraceVariable(int n)
{
    ExchangeWindow(true);
    if (!g_pInstrument || !IsHarmonicPrintFamily(*g_pInstrument))
        return;
    const int code = TraceCode(n);
    if (code >= 100 && code <= 106)
        RunHarmonicPicker(n, code - 99, PickerTemplateForRelease(g_pInstrument->m_strRelease));
    SetUnitLabels(n);
    ExchangeWindow(false);
}

// The percentages are the starting point and the values follow the new variable. The prefix lists
// are refilled first, since the conversion selects an item in them.
void CGraphicSetupDlg::OnSelChangeVariable(int n)
{
    wxChoice* combo = Choice(kVariableBase + n);
    EnableTrace(n, combo && combo->GetSelection() != 0);
    ApplyTraceVariable(n);
    FillPrefixLists(n);
    PercentToValue(false, n);
    PercentToValue(true, n);
}

void CGraphicSetupDlg::OnOK()
{
    ExchangeWindow(true);
    // Padding comes before the comparison, the saving and the job, so they work on the same
    // two-character fields.
    m_window.PadFields();
    // Start and stop matter only when the mode is not 0. On a wrong order the method returns
    // before anything is stored or sent.
    if (m_window.m_nContinous != 0 && !m_window.IsStartBeforeStop()) {
        ShowMessageBoxIds(60664, 60255, this, 1);
        return;
    }
    m_window.SaveSettings(m_strSection);
    std::vector<GraphicTrace> traces(kTraces);
    for (int n = 1; n <= kTraces; ++n) {
        GraphicTrace& t = traces[static_cast<size_t>(n - 1)];
        t.code = TraceCode(n);
        WriteInstrumentInt(m_strSection, FormatC("VarTrace%d", n), t.code);
        t.min = ReadLimit(false, n);
        t.max = ReadLimit(true, n);
        // Padded before both uses, so the stored limits match those handed to the job.
        PadLeftWithZeros(t.min.unit, 3);
        PadLeftWithZeros(t.min.dec, 2);
        PadLeftWithZeros(t.max.unit, 3);
        PadLeftWithZeros(t.max.dec, 2);
        WriteInstrumentString(m_strSection, FormatC("MinUnit%d", n), t.min.unit);
        WriteInstrumentString(m_strSection, FormatC("MinDec%d", n), t.min.dec);
        WriteInstrumentString(m_strSection, FormatC("MaxUnit%d", n), t.max.unit);
        WriteInstrumentString(m_strSection, FormatC("MaxDec%d", n), t.max.dec);
    }
    SendJob(GraphicJob(traces, m_window, 1));
}

// ---- variant 2 ----

CGraphicSetupDlg2::CGraphicSetupDlg2() : m_strSection(kGraphicSection)
{
    m_bTimeIsCombo = false;
    // Set before loading because LoadSettings takes the present text as its default; otherwise a
    // missing key would give the general "15".
    m_window.m_strTime = "0001";
    m_window.LoadSettings(m_strSection);
}

bool CGraphicSetupDlg2::Create(wxWindow* parent)
{
    BindWindowControls();
    for (int n = 1; n <= kTraces; ++n)
        Bind(wxEVT_CHOICE, [this, n](wxCommandEvent&) { OnSelChangeVariable(n); }, kVariableBase + n);
    return CPrinterDlgBase::Create(500, parent);
}

int CGraphicSetupDlg2::TraceCode(int n)
{
    wxChoice* combo = Choice(kVariableBase + n);
    return GetComboVariableCode(combo ? combo->GetSelection() : -1);
}

bool CGraphicSetupDlg2::OnInitDialog()
{
    ExchangeWindow(false);
    CenterOnParentWindow(this);
    for (int n = 1; n <= kTraces; ++n) {
        int code = GetInstrumentInt(m_strSection, FormatC("VarTrace%d", n), 0);
        if (wxChoice* combo = Choice(kVariableBase + n); combo && g_pInstrument) {
            CWxVariableItemList list(combo);
            g_pInstrument->FillVariableCombo(&list, &code, VARLIST_PRINT_GRAPHIC, n - 1);
        }
        // The setting holds the item plus one, with 0 for none: a stored 3 selects item 2, and a
        // missing key gives -1, no selection.
        int item = GetInstrumentInt(m_strSection, FormatC("Percent%d", n), 0) - 1;
        ExchangeIndex(1400 + n, item, false);
    }
    EnableDateTimeControls();
    ExchangeWindow(false);
    DisableParentWindow(this);
    return true;
}

void CGraphicSetupDlg2::RunHarmonicPicker(int n, int harmonic)
{
    CHarmonicComponentDialog picker(HARMPICK_PRINT_GRAPHIC, n, harmonic, this, 501);
    picker.DoModal();
}

// The first list entry means no variable and disables the percent list. Unlike in the first
// dialog, code 106 opens no picker.
void CGraphicSetupDlg2::OnSelChangeVariable(int n)
{
    wxChoice* combo = Choice(kVariableBase + n);
    EnableControl(1400 + n, combo && combo->GetSelection() != 0);
    // Typed content is taken over first, so the write at the end brings back the same texts.
    ExchangeWindow(true);
    const int code = TraceCode(n);
    if (code >= 100 && code <= 105)
        RunHarmonicPicker(n, code - 99);
    ExchangeWindow(false);
}

void CGraphicSetupDlg2::OnOK()
{
    ExchangeWindow(true);
    m_window.PadFields();
    m_window.SaveSettings(m_strSection);
    std::vector<GraphicTrace> traces(kTraces);
    for (int n = 1; n <= kTraces; ++n) {
        GraphicTrace& t = traces[static_cast<size_t>(n - 1)];
        t.code = TraceCode(n);
        int item = -1;
        ExchangeIndex(1400 + n, item, true);
        // The reverse of the loading step: no selection, -1, is stored and sent as 0.
        t.percent = item + 1;
        WriteInstrumentInt(m_strSection, FormatC("VarTrace%d", n), t.code);
        WriteInstrumentInt(m_strSection, FormatC("Percent%d", n), t.percent);
    }
    SendJob(GraphicJob(traces, m_window, 2));
}

// The second dialog is for the KDX 8400; other models, and no instrument at all, get the first.
void OpenGraphicSetupDialog(wxWindow* parent)
{
    // The two branches need their own pointers because Create belongs to the concrete class;
    // showing and deleting go through the base.
    CPrinterDlgBase* dlg = nullptr;
    bool created = false;
    if (g_pInstrument && g_pInstrument->IsKdx8400()) {
        auto* d = new CGraphicSetupDlg2;
        created = d->Create(parent);
        dlg = d;
    } else {
        auto* d = new CGraphicSetupDlg;
        created = d->Create(parent);
        dlg = d;
    }
    // Show returns at once, so the dialog is on the heap and must outlive this function. It is
    // deleted here only when its window could not be created.
    if (created)
        dlg->Show();
    else
        delete dlg;
}
