/*
 * Decides what the main window shows and allows, from fixed tables, the instrument's model tests
 * and a few shared flags. Many of the functions just compute an answer; the automatic download and
 * capture functions also change state. The timer, the toggle and the update rule meet in the
 * record's m_bAutoDownload, which the toggle also writes to the profile. Where model tests form a
 * chain, the first match wins, so their order is part of the rule.
 */
#include "app/FrameRules.h"

#include "state/MainFrameState.h"
#include "state/Instrument.h"
#include "instrument/Release.h"
#include "instrument/SharedText.h"
#include "instrument/Variables.h"
#include "link/CaptureLog.h"
#include "link/LinkGlobals.h"
#include "link/PanelRules.h"
#include "platform/Profile.h"

namespace {

// The index is the toolbar position, and GetToolbarSlot takes its ids from here by number.
// Inserting an entry would shift the visible buttons: position 38 must stay the exit command,
// 57665.
constexpr UINT kToolbarIds[TOOLBAR_POSITIONS] = {
    32772, 32771, 32793, 902,   32780, 32799, 32801, 40000, // 0-7
    32802, 32775, 32845, 0,     32851, 32839, 32850, 0,     // 8-15
    0,     0,     32796, 0,     32804, 32789, 32798, 32792, // 16-23
    32800, 32806, 32774, 0,     32857, 32852, 32841, 32837, // 24-31
    32838, 0,     32807, 0,     32855, 0,     57665, 0,     // 32-39
    32881, 32882,                                           // 40-41
};

struct TipEntry {
    UINT command;
    UINT string;
};
// Searched from the front, so the order is free as long as a command appears only once.
constexpr TipEntry kTips[] = {
    {902, 900},     {32771, 60301}, {32772, 60300}, {32774, 313},   {32780, 60303}, {32789, 308},
    {32792, 310},   {32793, 60302}, {32796, 305},   {32798, 309},   {32799, 60304}, {32800, 311},
    {32801, 60305}, {32802, 60306}, {32804, 307},   {32806, 312},   {32839, 303},   {32850, 304},
    {32851, 302},   {32852, 60270}, {32881, 62627}, {32882, 62628}, {40000, 124},   {57665, 60272},
};

} // namespace

const int kStatusPaneWidths[STATUS_PANES] = {-1, 165, 80, 90, 125};

UINT ToolbarCommandId(int position)
{
    return position >= 0 && position < TOOLBAR_POSITIONS ? kToolbarIds[position] : 0;
}

ToolbarSlot GetToolbarSlot(int position)
{
    // A position outside the toolbar ends in the default case, so the table is indexed only with
    // the positions named here.
    switch (position) {
    case 18:
    case 20:
    case 26:
    case 38:
        return {TOOLBAR_BUTTON, kToolbarIds[position], 0};
    case 27:
        return {TOOLBAR_SEPARATOR, 0, 11};
    case 39:
        return {TOOLBAR_STRETCH, 0, 1};
    case 40:
    case 41:
        return {TOOLBAR_HIDDEN, kToolbarIds[position], 0};
    default:
        return {TOOLBAR_HIDDEN, 0, 0};
    }
}

int StretchSeparatorWidth(int clientWidth, int exitButtonRight)
{
    int width = clientWidth - exitButtonRight - 64;
    return width < 0 ? 1 : width;
}

UINT HoverTipStringId(UINT command)
{
    for (const TipEntry& tip : kTips)
        if (tip.command == command)
            return tip.string;
    return 0;
}

int InstrumentInfoIconId(BOOL connected, int timeoutCount)
{
    return connected == 1 && timeoutCount == 0 ? 131 : 137;
}

CString ModelDisplayName(CInstrument& inst, const CString& model)
{
    if (!inst.m_strTypeName.IsEmpty())
        return inst.m_strTypeName;
    CString name;
    // For the IsKdx58X models the last character of the model text gives way to the second
    // character of the serial number: "KDX 580" with serial number "AB123" becomes "KDX 58B".
    if (inst.IsKdx9200FamWithV())
        name = "GSN 07";
    else if (inst.IsKdx9200FamRelLetterEF())
        name = "OWY 3160";
    else if (inst.IsKdx9200FamRelLetterGH())
        name = "ZORNEC 4700";
    else if (inst.IsKdx58X())
        name = model.Left(model.GetLength() - 1) + CString(inst.m_strSerialNumber[1]);
    else if (inst.HasMemoryLettersRDNoF())
        name = inst.HasHarmonicAnalysis() ? "KDX 7110F" : "KDX 7110E";
    else
        name = model;
    // Stands outside the chain on purpose of precedence: a match here replaces whatever name the
    // chain chose, including KDX 7110E and KDX 7110F.
    if (inst.IsKdx7110RelLetterEF()) {
        name = "OWY 6210";
        if (inst.HasMemoryLettersRDNoF())
            name = inst.HasHarmonicAnalysis() ? "OWY 6210F" : "OWY 6210E";
    }
    return name;
}

CString FormatConnectionText(BOOL serialLink, int comPortIndex, int baudIndex, const CString& tcpAddress)
{
    if (!serialLink)
        return tcpAddress;
    // The port index is zero-based but shown from 1, so index 1 reads as COM2.
    return FormatC("COM%d/%s", comPortIndex + 1, BaudIndexToText(baudIndex).c_str());
}

BOOL IsFrameCommandEnabled(UINT command, CInstrument& inst, BOOL* pHasRule)
{
    *pHasRule = TRUE;
    switch (command) {
    case ID_INSTRUMENT_INFO:
        return inst.m_bConnected != 0;
    case ID_COMMAND_PANEL:
    case ID_COMM_SETTINGS:
        return TRUE;
    case ID_PRINTER_SETUP:
        return inst.IsPrinterOptionFitted();
    case ID_IO_LIST:
        return inst.HasOutputsYes();
    // One rule for these and the command panel's memory buttons.
    case ID_RAM_DATA:
        return IsMemoryDataCommandEnabled(inst);
    case ID_RAM_SETUP:
        return IsMemorySetupCommandEnabled(inst);
    case ID_TIME_BANDS:
        return inst.HasTimeBands() && IsTimeBandCommandOfferedOnLink(inst);
    default:
        *pHasRule = FALSE;
        return TRUE;
    }
}

// Shared by the memory setup template, the timer and the update rule. Adding a family here changes
// all three at once.
BOOL IsAutoDownloadModel(CInstrument& inst)
{
    return inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300() || inst.IsKdx7110() || inst.IsKdx7300OrKdx7140S();
}

// The order of the tests matters. An instrument that meets both IsKdx500Rel300 and IsKdx500Fam
// gets 1568 because the release test is asked first; swapped, it would get 1563.
int ChooseProgrammingTemplate(CInstrument& inst)
{
    const CString& release = inst.m_strRelease;
    if (inst.IsHvl2400())
        return 1561;
    if (inst.IsKdx500Rel300() || inst.IsKdx530Rel300())
        return 1568;
    if (inst.IsKdx500Fam())
        return 1563;
    if (inst.IsKdx9200Rel301())
        return 1564;
    if (inst.HasKtUnitOption())
        return 1569;
    // Release 2.00 splits the IsKdx9300 models: 1.99 gets 1553 here, 2.00 gets 31009 from the next
    // test. The models of the first condition get 1553 at any release.
    if (inst.IsKdx9201OrKdx9200Rel500() || (inst.IsKdx9300() && IsReleaseBelow(2.00f, release)))
        return 1553;
    if (inst.IsKdx9300() && IsReleaseAtLeast(2.00f, release))
        return 31009;
    // The same split at 2.00 holds for IsKdx7300OrKdx7140S, while IsKdx7110 models take 1553
    // whatever their release.
    if (inst.IsKdx7110() || (inst.IsKdx7300OrKdx7140S() && IsReleaseBelow(2.00f, release)))
        return 1553;
    if (inst.IsKdx7300OrKdx7140S() && IsReleaseAtLeast(2.00f, release))
        return 31009;
    if (inst.IsHvl7100())
        return 1567;
    if (inst.IsKdx58X())
        return 1565;
    if (inst.IsKdx50() || inst.IsHvl500())
        return 1565;
    if (inst.IsKdx40() || inst.IsHvl400())
        return 1565;
    if (inst.IsKdx8400())
        return 503;
    if (inst.IsSerialIXOrIAOrKdx472() || inst.IsRzv430() || inst.IsRzv6030() || inst.IsKdx507() || inst.IsKdx505())
        return 279;
    if (inst.IsSerialIZ())
        return 279;
    if (inst.IsKdx520Fam())
        return 800;
    if (inst.IsKdx526Fam())
        return 800;
    // Instruments that match none of the tests get this template.
    return 1562;
}

// *pOnCommandPanel is written on both paths, so the pointer must not be null.
int ChooseRamSetupTemplate(CInstrument& inst, BOOL* pOnCommandPanel)
{
    if (IsAutoDownloadModel(inst)) {
        *pOnCommandPanel = TRUE;
        return inst.IsKdx9200FamNoVRel530OrKdx7110Fam() ? 275 : 1558;
    }
    *pOnCommandPanel = FALSE;
    return 1556;
}

BOOL OnAutoDownloadTimer(CInstrument& inst)
{
    // A download already running holds back a new request. The function only sets the request and
    // never clears it, so an earlier one survives a FALSE.
    if (!IsAutoDownloadModel(inst) || g_bMemoryDownloadActive || !inst.m_bAutoDownload)
        return FALSE;
    inst.m_bAutoDownloadRequest = 1;
    return TRUE;
}

void ToggleAutoDownload(CMainFrameState& frame)
{
    // Works on the global record, which must exist before this is called.
    CInstrument& inst = *g_pInstrument;
    // A value other than 1 counts as off and becomes 1.
    inst.m_bAutoDownload = inst.m_bAutoDownload != 1 ? 1 : 0;
    WriteProfileInt("General", "AutoDL", inst.m_bAutoDownload);
    frame.UpdateAutoDownloadCheck();
}

BOOL UpdateAutoDownloadCommand(CMainFrameState& frame)
{
    CInstrument& inst = *g_pInstrument;
    if (!IsAutoDownloadModel(inst))
        return FALSE;
    if (!inst.HasMemoryLetterFOrRD())
        return TRUE;
    // The toggle flips, so it may be called only while the switch is on. Going through it also
    // keeps the stored setting and the menu check in step, and later calls find the switch off and
    // change nothing.
    if (inst.m_bAutoDownload)
        ToggleAutoDownload(frame);
    return FALSE;
}

void ToggleCapture()
{
    // Only g_bCaptureOn decides the direction; g_bCaptureAll is brought in line with it, whatever
    // it held before.
    if (!g_bCaptureOn) {
        g_bCaptureOn = g_bCaptureAll = TRUE;
        SetStatusText("Capture ON");
    } else {
        g_bCaptureOn = g_bCaptureAll = FALSE;
        SetStatusText("Capture OFF");
    }
}

BOOL IsCoverTimeOver(const CTime& shownAt, const CTime& now)
{
    // Five seconds exactly is not enough; six is. If the clock has been set back, the difference
    // is negative and the time is not yet over.
    return (now - shownAt).GetTotalSeconds() > 5;
}
