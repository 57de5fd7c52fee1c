/*
 * Collects the texts about the connected instrument and shows them in a modeless window. The
 * constructor copies and composes them from the record behind g_pInstrument, which must therefore
 * be set before the dialog is built. OnInitDialog then replaces placeholder values, adds the
 * optional list of modes and fills the controls. The harmonic order comes from a separate function
 * that tests model groups and, for some of them, the release letter.
 */
#include "instrument/ui/InstrumentInfoDlg.h"

#include "instrument/FileUtils.h"
#include "instrument/Release.h"
#include "platform/LangStrings.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "state/Instrument.h"

namespace {

// By the release letter at index 10.
CString OrderByReleaseLetter(const CString& release)
{
    switch (release.GetAt(10)) {
    case 'A':
        return "25";
    case 'B':
        return "31";
    case 'C':
    case 'D':
        return "50";
    default:
        return CString();
    }
}

} // namespace

CString HarmonicOrderText()
{
    CInstrument& inst = *g_pInstrument;
    CString order;
    bool anyRule = false;
    // The groups are tested independently and each match appends its text. anyRule records that a
    // group matched, not that it added something: an IsKdx9300 instrument with release letter 'E'
    // that matches no other group returns an empty text, not "25".
    if (inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300()) {
        anyRule = true;
        order += OrderByReleaseLetter(inst.m_strRelease);
    }
    if (inst.IsKdx507()) {
        anyRule = true;
        order += "15";
    }
    if (inst.IsKdx520Fam() || inst.IsKdx526Fam()) {
        anyRule = true;
        order += inst.IsKdx7140() && IsReleaseAtLeast(2.00f, inst.m_strRelease) ? " 50" : "31";
    }
    if (inst.IsKdx7110() || inst.IsKdx7300OrKdx7140S()) {
        anyRule = true;
        // An IsKdx7110 instrument below release 1.11 gets "25" whatever its letter; from 1.11 on
        // the letter decides, so 'B' gives "31". The other group of this branch goes by the letter
        // at every release.
        if (IsReleaseAtLeast(1.11f, inst.m_strRelease) || inst.IsKdx7300OrKdx7140S())
            order += OrderByReleaseLetter(inst.m_strRelease);
        else
            order += "25";
    }
    if (!anyRule)
        order += "25";
    return order;
}

CInstrumentInfoDlg::CInstrumentInfoDlg(const CString& connectionText) : m_strFrameConnection(connectionText)
{
    CInstrument& inst = *g_pInstrument;
    m_strAddressText = inst.m_strLogicAddress;
    m_strIoText = inst.m_ioModules.BuildSummary();
    m_strMemoryText = inst.m_strRamSize;
    m_strSerialText = inst.m_strSerialNumber;

    m_strReleaseText = inst.m_strRelease.Left(4);
    // Once this part is appended the text can no longer be empty, so the fallback further down
    // applies only when the second release is "NONE" and the first is empty.
    if (inst.m_strCpu2R != "NONE")
        m_strReleaseText += " / " + inst.m_strCpu2R;

    // HasHarmonicAnalysis is enough by itself. Without it, the 526 family and the 520 family
    // except variant S count as well, unless IsKdx52xFamWithoutH rules them out.
    const bool harmonics = inst.HasHarmonicAnalysis() ||
                           (!inst.IsKdx52xFamWithoutH() &&
                            ((inst.IsKdx520Fam() && !inst.IsKdx52xFamVariantS()) || inst.IsKdx526Fam()));
    if (harmonics) {
        // A release letter that names no order leaves the bare word, not "()".
        const CString order = HarmonicOrderText();
        m_strHarmonicsText = LoadLangString(60157);
        if (!order.IsEmpty())
            m_strHarmonicsText += " (" + order + ")";
    } else
        m_strHarmonicsText = LoadLangString(61426);

    if (m_strReleaseText.IsEmpty())
        m_strReleaseText = LoadLangString(61426);

    // The first match wins, so a type name stored in the record overrides every model test, and
    // the plain model text is used only when nothing more specific applies.
    if (!inst.m_strTypeName.IsEmpty()) {
        m_strModelText = inst.m_strTypeName;
    } else if (inst.IsKdx9200FamWithV()) {
        m_strModelText = "GSN 07";
    } else if (inst.IsKdx9200FamRelLetterEF()) {
        m_strModelText = "OWY 3160";
    } else if (inst.IsKdx9200FamRelLetterGH()) {
        m_strModelText = "ZORNEC 4700";
    } else if (inst.IsKdx58X()) {
        m_strModelText = inst.m_strModel;
        // The last character of the model gives way to the second character of the serial number:
        // model "ABX" with serial "1234" becomes "AB2". The check keeps an empty model from being
        // indexed at -1.
        if (!m_strModelText.IsEmpty())
            m_strModelText.SetAt(m_strModelText.GetLength() - 1, inst.m_strSerialNumber.GetAt(1));
    } else if (inst.HasMemoryLettersRDNoF()) {
        m_strModelText = inst.HasHarmonicAnalysis() ? "KDX 7110F" : "KDX 7110E";
    } else {
        m_strModelText = inst.m_strModel;
        if (inst.IsKdx7110RelLetterEF()) {
            m_strModelText = "OWY 6210";
            if (inst.HasMemoryLettersRDNoFCopy())
                m_strModelText = inst.HasHarmonicAnalysis() ? "OWY 6210F" : "OWY 6210E";
        }
    }
    m_strYearText = inst.m_strYear;
    // Placed after the whole chain so that the suffix follows whichever name was chosen.
    if (inst.HasReleaseSuffixMFWH())
        m_strModelText += " KQP ";
}

bool CInstrumentInfoDlg::OnInitDialog()
{
    CInstrument& inst = *g_pInstrument;
    ShowControl(IDC_INFO_HIDDEN, false);
    for (CString* text : {&m_strAddressText, &m_strIoText, &m_strMemoryText, &m_strSerialText, &m_strReleaseText}) {
        if (*text == "None")
            *text = LoadLangString(61426);
        // Drops a separator left at the end of the summary: "A; B; " becomes "A; B".
        if (text == &m_strIoText && m_strIoText.GetLength() >= 2 &&
            m_strIoText[m_strIoText.GetLength() - 2] == ';')
            m_strIoText = m_strIoText.Left(m_strIoText.GetLength() - 2);
    }
    m_strConnectionText = m_strFrameConnection;
    // For language 3 a fixed Italian phrase replaces the whole I/O text of an IsRzv430 instrument;
    // a missing entry counts as language 1. It has to precede the SetControlText calls to be seen.
    if (GetPrivateProfileInt("GENERAL", "LastLanguage", 1, JoinPath(GetProgramDirectory(), "language.ini")) == 3 &&
        inst.IsRzv430())
        m_strIoText = "2 uscite digitali";
    if (inst.HasVdropOption() || inst.HasMmavgOption() || inst.HasWcapOption()) {
        ShowControl(IDC_INFO_MODES_LABEL, true);
        if (FindControlWindow(this, IDC_INFO_MODES)) {
            CString modes = inst.BuildModeNameList();
            // A list such as ",A,B" is shown as "A; B".
            modes.TrimLeft(',');
            modes.Replace(",", "; ");
            const CString wcap = LoadLangString(62614);
            // "&&" shows as one "&" on a label.
            if (!wcap.IsEmpty())
                modes.Replace(wcap, wcap + " V&&A");
            ShowControl(IDC_INFO_MODES, true);
            SetControlText(IDC_INFO_MODES, FromLatin1(modes));
        }
    }
    SetControlText(IDC_INFO_ADDRESS, FromLatin1(m_strAddressText));
    SetControlText(IDC_INFO_IO, FromLatin1(m_strIoText));
    SetControlText(IDC_INFO_MEMORY, FromLatin1(m_strMemoryText));
    SetControlText(IDC_INFO_SERIAL, FromLatin1(m_strSerialText));
    SetControlText(IDC_INFO_RELEASE, FromLatin1(m_strReleaseText));
    SetControlText(IDC_INFO_MODEL, FromLatin1(m_strModelText));
    SetControlText(IDC_INFO_YEAR, FromLatin1(m_strYearText));
    SetControlText(IDC_INFO_HARMONICS, FromLatin1(m_strHarmonicsText));
    SetControlText(IDC_INFO_CONNECTION, FromLatin1(m_strConnectionText));
    // Sizing waits until the texts are set, because the labels determine the space needed, and
    // centring follows because it depends on the final size.
    Layout();
    Fit();
    CenterOnParentWindow(this);
    DisableParentWindow(this);
    return true;
}
