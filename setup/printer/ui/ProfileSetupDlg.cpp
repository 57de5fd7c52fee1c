/*
 * Edits the load-profile print limits, each as a percentage of full scale and as a value with a
 * prefix, and keeps the two forms in step. A conversion reads all controls, works out one form
 * from the other through m_fFullScale and writes the result back. The percentages and the sampling
 * time belong to m_setup, which OnOK stores and sends; the values are only derived from them for
 * display and typing.
 */
#include "setup/printer/ui/ProfileSetupDlg.h"

#include <wx/choice.h>

#include "instrument/ValueParse.h"
#include "platform/Profile.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"

namespace {

constexpr int kMinUnit = 1035;
constexpr int kMinDec = 1036;
constexpr int kMaxUnit = 1037;
constexpr int kMaxDec = 1038;
// Also the id of the base class's time control, but this dialog exchanges it into m_setup itself
// and does not use the base window exchange.
constexpr int kSamplingTime = 1034;
constexpr int kFullScale = 151;
constexpr int kMinPrefix = 1045;
constexpr int kMaxPrefix = 1050;
constexpr int kMinValue = 1039;
constexpr int kMaxValue = 1040;
// The position in this list is the item number passed to PrefixItemFactor, so the order matters.
const char* const kPrefixTexts[] = {" ", "k", "M", "G"};

} // namespace

CProfileSetupDlg::CProfileSetupDlg() : m_strSection(kProfileSection)
{
    m_setup.LoadSettings();
    if (g_pInstrument)
        m_strFullScale = ProfileFullScaleText(*g_pInstrument);
    // Parsed from the very text the dialog shows, so the number and the display agree.
    m_fFullScale = FullScaleTextValue(m_strFullScale);
}

bool CProfileSetupDlg::Create(wxWindow* parent)
{
    // The percentage is split over two edits, one before and one after the decimal point, and a
    // change in either recalculates the value.
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChangeMinPercent(); }, kMinUnit);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChangeMinPercent(); }, kMinDec);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChangeMaxPercent(); }, kMaxUnit);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChangeMaxPercent(); }, kMaxDec);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChangeMinValue(); }, kMinValue);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnChangeMinValue(); }, kMinPrefix);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChangeMaxValue(); }, kMaxValue);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnChangeMaxValue(); }, kMaxPrefix);
    return CPrinterDlgBase::Create(235, parent);
}

void CProfileSetupDlg::UpdateData(bool save)
{
    // The prefix choices are not exchanged here; SelectPrefix and SelectedPrefix handle them
    // directly.
    ExchangeText(kMaxDec, m_setup.m_strMaxFSDec, save);
    ExchangeText(kMaxUnit, m_setup.m_strMaxFSUnit, save);
    ExchangeText(kMinDec, m_setup.m_strMinFSDec, save);
    ExchangeText(kMinUnit, m_setup.m_strMinFSUnit, save);
    ExchangeComboText(kSamplingTime, m_setup.m_strSamplingTime, save);
    ExchangeText(kFullScale, m_strFullScale, save);
    ExchangeText(kMaxValue, m_strMaxValue, save);
    ExchangeText(kMinValue, m_strMinValue, save);
}

bool CProfileSetupDlg::OnInitDialog()
{
    UpdateData(false);
    CenterOnParentWindow(this);
    DisableParentWindow(this);
    // The lists must be filled before the first conversion, because SelectPrefix turns an item
    // that is not in the list into no selection.
    const int count = PrefixItemCount(m_strFullScale, m_fFullScale);
    for (int id : {kMinPrefix, kMaxPrefix}) {
        if (wxChoice* combo = Choice(id)) {
            combo->Clear();
            for (int i = 0; i < count; ++i)
                combo->Append(kPrefixTexts[i]);
        }
    }
    MinPercentToValue();
    MaxPercentToValue();
    return true;
}

void CProfileSetupDlg::SelectPrefix(bool max, int item)
{
    wxChoice* combo = Choice(max ? kMaxPrefix : kMinPrefix);
    if (!combo)
        return;
    const int wanted = item >= 0 && item < static_cast<int>(combo->GetCount()) ? item : wxNOT_FOUND;
    // Selecting by program raises no event.
    if (combo->GetSelection() != wanted)
        combo->SetSelection(wanted);
}

int CProfileSetupDlg::SelectedPrefix(bool max)
{
    wxChoice* combo = Choice(max ? kMaxPrefix : kMinPrefix);
    return combo ? combo->GetSelection() : -1;
}

void CProfileSetupDlg::PercentToValueOf(bool max)
{
    UpdateData(true);
    CString& unit = max ? m_setup.m_strMaxFSUnit : m_setup.m_strMinFSUnit;
    CString& dec = max ? m_setup.m_strMaxFSDec : m_setup.m_strMinFSDec;
    CString& value = max ? m_strMaxValue : m_strMinValue;
    int item = 0;
    // Without a full scale the values stay empty and the limits as they are.
    if (!PercentToValue(unit, dec, m_fFullScale, 1, value, item))
        return;
    SelectPrefix(max, item);
    UpdateData(false);
}

void CProfileSetupDlg::ValueToPercentOf(bool max)
{
    UpdateData(true);
    CString& unit = max ? m_setup.m_strMaxFSUnit : m_setup.m_strMinFSUnit;
    CString& dec = max ? m_setup.m_strMaxFSDec : m_setup.m_strMinFSDec;
    // unit and dec refer to the fields of m_setup, so the new percentage lands straight in what
    // OnOK saves.
    if (!ValueToPercent(max ? m_strMaxValue : m_strMinValue, SelectedPrefix(max), m_fFullScale, unit, dec))
        return;
    // Writing the percentage raises no text event, so it is not converted back over the value
    // being typed.
    UpdateData(false);
}

void CProfileSetupDlg::OnChangeValue(bool max)
{
    UpdateData(true);
    CString& value = max ? m_strMaxValue : m_strMinValue;
    // The cut text is shown at once, since without a full scale the handler ends just below.
    if (CutToOneDecimal(value))
        UpdateData(false);
    if (m_fFullScale == 0)
        return;
    double v = 0;
    TextToScaledValue(value, &v);
    v *= PrefixItemFactor(SelectedPrefix(max));
    // The value may reach 150 per cent: with a full scale of 2000 the limit is 3000, and 3500 is
    // replaced by the value for 150.00 per cent.
    const double limit = 1.5 * m_fFullScale;
    if (v > limit) {
        int item = 0;
        PercentToValue("150", "00", m_fFullScale, 1, value, item);
        SelectPrefix(max, item);
    }
    // ValueToPercentOf starts by reading the controls, so a limited value must be on screen first
    // or the old text would come back.
    UpdateData(false);
    ValueToPercentOf(max);
}

void CProfileSetupDlg::OnOK()
{
    // Picks up the sampling time too, for which Create binds no change handler.
    UpdateData(true);
    m_setup.SaveSettings();
    SendJob({{CMD_WE4, "WE4=" + m_setup.Parameter()}});
}
