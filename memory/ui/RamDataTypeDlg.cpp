/*
 * Turns the choice of one kind of recorded memory into a download request to the main frame.
 * Opening preselects Mam, enables further kinds by the instrument's family and release, then
 * disables those the link cannot carry, shows the used memory and locks the parent. OK maps the
 * checked radio to the names, items and kinds texts, gives the parent back and starts the
 * download, while Cancel just closes.
 */
#include "memory/ui/RamDataTypeDlg.h"

#include <wx/radiobut.h>

#include "instrument/Release.h"
#include "link/PanelRules.h"
#include "memory/RamDataType.h"
#include "platform/ui/LanguagePack.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"

bool CRamDataTypeDlg::OnInitDialog()
{
    CenterOnParentWindow(this);
    if (auto* mam = FindControl<wxRadioButton>(this, IDC_KIND_MAM))
        mam->SetValue(true);
    CInstrument* p = g_pInstrument;
    CMainFrameState* frame = GetMainFrame();
    if (p) {
        // Both families need release 2.00 here: from then on the 520 family gains Evl, the 526
        // family Evl and Wfc.
        const BOOL release200 = IsReleaseAtLeast(2.00f, p->m_strRelease);
        if (p->IsKdx526Fam() && release200) {
            if (wxWindow* w = FindControlWindow(this, IDC_KIND_EVL))
                w->Enable();
            if (wxWindow* w = FindControlWindow(this, IDC_KIND_WFC))
                w->Enable();
        } else if (p->IsKdx520Fam() && release200) {
            if (wxWindow* w = FindControlWindow(this, IDC_KIND_EVL))
                w->Enable();
        }
        if (frame)
            m_strUsedText = RamMemoryUsedText(p, frame->m_strDownloadItems);
    }
    // A kind whose requests the link cannot send is not offered.
    static const struct {
        int id;
        int type;
    } kTypes[] = {{IDC_KIND_MAM, 7}, {IDC_KIND_ENR, 1}, {IDC_KIND_EVL, 8}, {IDC_KIND_WFC, 11}};
    // Runs after the family checks, so a radio enabled above is disabled again when the link
    // refuses its type.
    for (const auto& kind : kTypes)
        if (!IsAreaKindOfferedOnLink(kind.type))
            if (wxWindow* w = FindControlWindow(this, kind.id))
                w->Disable();
    SetControlText(IDC_MEMORY_USED, FromLatin1(m_strUsedText));
    DisableParentWindow(this);
    return true;
}

void CRamDataTypeDlg::OnOK()
{
    static const struct {
        int id;
        const char* kinds;
    } kKinds[] = {{IDC_KIND_MAM, ",Mam"}, {IDC_KIND_ENR, ",Enr"}, {IDC_KIND_EVL, ",Evl"}, {IDC_KIND_WFC, ",Wfc"}};
    CString names, items, kinds;
    for (const auto& k : kKinds) {
        auto* radio = FindControl<wxRadioButton>(this, k.id);
        if (radio && radio->GetValue()) {
            names = ",01";
            items = "\x01";
            kinds = k.kinds;
            break;
        }
    }
    // The parent comes back before the download's windows open over it; the
    // download's progress window disables it again while it runs.
    EnableParentAndDestroy(this);
    // The three texts are locals, so nothing is read from the dialog after it was given up for
    // destruction.
    if (CMainFrameState* frame = GetMainFrame())
        frame->StartMemoryDownload(names, items, kinds);
}

void CRamDataTypeDlg::OnCancel() { EnableParentAndDestroy(this); }
