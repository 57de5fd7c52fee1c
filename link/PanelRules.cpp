/*
 * Decides how the command panel's buttons look and which are usable, and turns a press into an
 * instrument read or a dialog. The rules query the instrument and the link mode, then act through
 * IPanelControls; UpdatePanelButtons lets ArrangePanelButtons set the layout first and then
 * overrules much of its enabling, so the order of these steps matters. The request functions start
 * a read by storing a command number in the frame's m_nCurrentOperation, with flags that mark its
 * purpose, and opening a wait window. Over Modbus, a memory or time-band command is offered only
 * if ModbusMapRequest can build its requests. The panel's serial list is kept separately in the
 * profile.
 */
#include "link/PanelRules.h"

#include "instrument/DownloadClass.h"
#include "instrument/Release.h"
#include "link/modbus/ModbusTables.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"

namespace {

constexpr UINT IDS_MEMORY_SETUP = 60658;
constexpr UINT IDS_RAM_SETUP = 60659;
constexpr UINT IDS_VDROP_LABEL = 61493;
constexpr UINT IDS_MMAVG_LABEL = 61500;
constexpr UINT IDS_READING_SETUP = 60669;
constexpr UINT IDS_READING_MEMORY_LIST = 60642;
constexpr UINT IDS_READING_TIME_BANDS = 411;
constexpr UINT IDS_READING_VDROP = 61495;
constexpr UINT IDS_READING_MMAVG = 61496;
constexpr UINT IDS_READING_WCAP = 62609;
// RequestTimeBands queues one request per record, "RD1.001" to "RD1.121".
constexpr int kScheduleRecords = 121;
constexpr UINT IDS_HARMONICS_MEMORY = 62752;
constexpr UINT IDS_NO_MEMORY_OVER_MODBUS = 64053;

bool IsKdx9200Or7110Fam(CInstrument& inst)
{
    return inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300() || inst.IsKdx7110() || inst.IsKdx7300OrKdx7140S();
}

// The first test that holds decides; two of them rename the model.
bool IsLetterFam(CInstrument& inst)
{
    // Evaluation stops at the first hit, so the tests after it, and any renaming they would do, do
    // not run. Changing the order can change the model name as well as the cost.
    return inst.IsSerialIXOrIAOrKdx472() || inst.IsRzv430() || inst.IsRzv6030() || inst.IsKdx507() ||
           inst.IsKdx505() || inst.IsSerialIZ();
}

bool IsKdx52xFam(CInstrument& inst)
{
    return inst.IsKdx520Fam() || inst.IsKdx526Fam();
}

// Memory button as RAM setup, as wide as the spare button beside it.
void UseRamLayout(IPanelControls& controls)
{
    // A spare button already on show means the layout is in place, so repeated calls change
    // nothing. While the panel is hidden nothing is laid out, and a later call with the panel
    // visible does the work.
    if (controls.IsShown(IDC_PANEL_SPARE) || !controls.IsPanelVisible())
        return;
    controls.Show(IDC_PANEL_SPARE, true);
    controls.Show(IDC_PANEL_BITMAP, false);
    controls.SetLabel(IDC_PANEL_MEMORY, LoadLangString(IDS_RAM_SETUP));
    controls.SetWidth(IDC_PANEL_MEMORY, controls.GetWidth(IDC_PANEL_SPARE));
}

void OpenWait(CMainFrameState& frame, wxWindow* pPanel, const CString& line1, const CString& line2)
{
    frame.OpenAlarmWnd(pPanel, line1, line2);
}

void OpenSplitWait(CMainFrameState& frame, wxWindow* pPanel, UINT textId)
{
    CString line1, line2;
    SplitWaitText(LoadLangString(textId), line1, line2);
    OpenWait(frame, pPanel, line1, line2);
}

} // namespace

CString WcapOptionLabel(const CString& vdropLabel)
{
    // Only the first colon counts: "A: B" becomes "A: WCAP". Without a colon the whole text is
    // kept, so "A" also becomes "A: WCAP".
    const int colon = vdropLabel.Find(':');
    return (colon < 0 ? vdropLabel : vdropLabel.Left(colon)) + ": WCAP";
}

void SplitWaitText(const CString& text, CString& line1, CString& line2)
{
    // Only the first dot splits, and no blanks are trimmed: "Reading. Please wait" gives
    // "Reading." and " Please wait". A dot inside a number would split there too.
    const int dot = text.Find('.');
    if (dot < 0) {
        line1 = "";
        line2 = text;
        return;
    }
    line1 = text.Left(dot + 1);
    line2 = text.Mid(dot + 1);
}

void ArrangePanelButtons(IPanelControls& controls, CInstrument& inst)
{
    // A member of this family without a memo field matches none of the three branches below, so
    // its memory button keeps the label and width it had.
    const bool family = IsKdx9200Or7110Fam(inst);
    if (IsKdx52xFam(inst)) {
        // Their memory button sets up the harmonics memory; its label says so.
        UseRamLayout(controls);
        controls.SetLabel(IDC_PANEL_MEMORY, LoadLangString(IDS_HARMONICS_MEMORY));
    } else if (family && inst.m_bHasMemoField) {
        // This branch takes back what UseRamLayout did for an earlier instrument. Hiding the spare
        // button also matters for later, because UseRamLayout does its work only while that button
        // is hidden.
        if (inst.HasMemoryLetterFOrRD()) {
            controls.SetLabel(IDC_PANEL_MEMORY, LoadLangString(IDS_MEMORY_SETUP));
            controls.Enable(IDC_PANEL_PROGRAMMING, true);
            controls.Enable(IDC_PANEL_BITMAP, true);
            controls.Show(IDC_PANEL_SPARE, false);
            controls.Show(IDC_PANEL_BITMAP, true);
            controls.SetWidth(IDC_PANEL_MEMORY, controls.GetWidth(IDC_PANEL_PROGRAMMING));
        } else {
            controls.Enable(IDC_PANEL_PROGRAMMING, true);
            UseRamLayout(controls);
        }
    } else if (!family) {
        UseRamLayout(controls);
    }

    bool option = true;
    // One button serves three options, so the first that holds names it: VDROP before MMAVG before
    // WCAP. RequestOptionSetup does not share this priority and requests every option that is
    // present.
    if (inst.HasVdropOption())
        controls.SetLabel(IDC_PANEL_OPTION, LoadLangString(IDS_VDROP_LABEL));
    else if (inst.HasMmavgOption())
        controls.SetLabel(IDC_PANEL_OPTION, LoadLangString(IDS_MMAVG_LABEL));
    else if (inst.HasWcapOption())
        controls.SetLabel(IDC_PANEL_OPTION, WcapOptionLabel(LoadLangString(IDS_VDROP_LABEL)));
    else
        option = false;
    // Without an option the button's label and state stay as they were. For the family an option
    // also switches the memory button on, which the blocks below may undo; they must therefore
    // stay after this one.
    if (option) {
        controls.Enable(IDC_PANEL_OPTION, true);
        if (family)
            controls.Enable(IDC_PANEL_MEMORY, true);
    }

    // The range includes its lower end and excludes its upper: 5.50 and 5.59 are caught, 5.60 is
    // not. The spare button is left alone here, in line with IsMemoryDataCommandEnabled, which
    // does not look at the release.
    if (IsReleaseAtLeast(5.50f, inst.m_strRelease) && IsReleaseBelow(5.60f, inst.m_strRelease)) {
        controls.Enable(IDC_PANEL_MEMORY, false);
        controls.Enable(IDC_PANEL_BITMAP, false);
    }
    controls.Show(IDC_PANEL_BITMAP, false);
    if (inst.IsKdx52xFamVariantS()) {
        controls.Enable(IDC_PANEL_MEMORY, false);
        controls.Enable(IDC_PANEL_SPARE, false);
    }
    // This comes last so that a missing RAM option or wiring mode 9 on these models overrides any
    // enabling done above.
    if (!inst.HasRamOption() || ((inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300()) && inst.m_nWiringMode == 9)) {
        controls.Enable(IDC_PANEL_MEMORY, false);
        controls.Enable(IDC_PANEL_SPARE, false);
        controls.Enable(IDC_PANEL_BITMAP, false);
    }
}

BOOL IsProgrammingOffered(CInstrument& inst)
{
    // These families wait for their configuration answer; one without a
    // memory field is still read, and still has a setup to program.
    if (!IsKdx9200Or7110Fam(inst))
        return TRUE;
    return inst.m_bHasMemoField || inst.m_ioModules.m_bConfigurationRead;
}

// The panel's rules that keep the memory buttons off: the releases 5.5x,
// the KDX 520/526 variant S and the KDX 9200/9300 in wiring mode 9.
static bool MemoryCommandsBlocked(CInstrument& inst)
{
    return inst.IsKdx52xFamVariantS() ||
           ((inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300()) && inst.m_nWiringMode == 9);
}

BOOL IsMemorySetupCommandEnabled(CInstrument& inst)
{
    if (!inst.m_bConnected || MemoryCommandsBlocked(inst))
        return FALSE;
    // The release restricts memory setup alone. It is tested before the family, so a KDX 520/526
    // in this range is refused as well.
    if (IsReleaseAtLeast(5.50f, inst.m_strRelease) && IsReleaseBelow(5.60f, inst.m_strRelease))
        return FALSE;
    // The KDX 520/526 families set up their harmonics memory.
    return IsKdx52xFam(inst) || inst.HasRamOption();
}

BOOL IsAreaKindOfferedOnLink(int type)
{
    // A type whose first command is 0 has no download and is refused even on a native link, before
    // the link is looked at.
    const AreaDownloadCommands area = AreaDownloadCommandsOf(type);
    if (area.first == 0)
        return FALSE;
    CMainFrameState* frame = GetMainFrame();
    // Without a main frame the link counts as native, and nothing is held back.
    if (!frame || !frame->m_bModbus)
        return TRUE;
    const ModbusFraming framing = frame->m_bAsciiModbus ? MODBUS_FRAMING_ASCII : MODBUS_FRAMING_RTU;
    // Each command's present text is mapped with the framing in use, and only the resulting status
    // is used. A command of 0 is a step this area does not have and is skipped; one step that
    // cannot be built refuses the whole area, since a download could otherwise stop halfway.
    for (int command : {area.sizes, area.firstLine, area.first, area.next, area.resend}) {
        if (command != 0 &&
            ModbusMapRequest(frame->m_astrCommandText[command], framing).nStatus != MODBUS_REQUEST_BUILT)
            return FALSE;
    }
    return TRUE;
}

BOOL IsMemoryDataOfferedOnLink(CInstrument& inst)
{
    CMainFrameState* frame = GetMainFrame();
    if (!frame || !frame->m_bModbus)
        return TRUE;
    if (!IsMemoryAreaInstrument(&inst))
        return FALSE;
    // One area that can be fetched is enough to offer the command; the individual kinds are still
    // judged by IsAreaKindOfferedOnLink.
    for (int type : kAreaTypes)
        if (IsAreaKindOfferedOnLink(type))
            return TRUE;
    return FALSE;
}

CString MemoryDataOffReason(CInstrument& inst)
{
    // The first three tests are those of IsMemoryDataCommandEnabled, negated, so a text is
    // returned only if the link is the sole obstacle. A condition added there belongs here too, or
    // the tip would blame Modbus for something else.
    if (!inst.m_bConnected || MemoryCommandsBlocked(inst) || !inst.HasRamOption() || IsMemoryDataOfferedOnLink(inst))
        return CString();
    return LoadLangString(IDS_NO_MEMORY_OVER_MODBUS);
}

BOOL IsMemoryDataCommandEnabled(CInstrument& inst)
{
    return inst.m_bConnected && !MemoryCommandsBlocked(inst) && inst.HasRamOption() && IsMemoryDataOfferedOnLink(inst);
}

void UpdatePanelButtons(IPanelControls& controls, CInstrument& inst, const CString& shownSerial)
{
    ArrangePanelButtons(controls, inst);
    // Being connected is not enough: the serial number on show must be that of the instrument.
    // Typing another number into the field therefore turns the operations off while the link stays
    // up.
    const bool live = shownSerial == inst.m_strSerialNumber && inst.m_bConnected && !inst.IsKdx58X();
    static const int kOperations[] = {IDC_PANEL_INOUT, IDC_PANEL_SPARE, IDC_PANEL_MEMORY, IDC_PANEL_TIME_BANDS,
                                      IDC_PANEL_PRINTER, IDC_PANEL_BITMAP, IDC_PANEL_OPTION};
    if (!live) {
        controls.Enable(IDC_PANEL_PROGRAMMING, false);
        for (int id : kOperations)
            controls.Enable(id, false);
    } else {
        controls.Enable(IDC_PANEL_PROGRAMMING, IsProgrammingOffered(inst) != FALSE);
        // Everything starts disabled, so a button without a rule of its own below cannot keep its
        // state from the previous instrument.
        for (int id : kOperations)
            controls.Enable(id, false);
        const bool wiring9 = inst.m_nWiringMode == 9;
        controls.Enable(IDC_PANEL_INOUT, inst.HasOutputsYes() && !wiring9);
        // The loop above also switched off the option button, and ArrangePanelButtons is what
        // enables it again. These calls must come before the memory and spare lines below, which
        // replace the states it leaves on those two buttons.
        if (inst.HasRamOption())
            ArrangePanelButtons(controls, inst);
        if (inst.HasVdropOption())
            ArrangePanelButtons(controls, inst);
        if (inst.HasMmavgOption())
            ArrangePanelButtons(controls, inst);
        controls.Enable(IDC_PANEL_TIME_BANDS, inst.HasTimeBands() && !wiring9 && IsTimeBandCommandOfferedOnLink(inst));
        controls.Enable(IDC_PANEL_PRINTER, inst.IsPrinterOptionFitted() && !wiring9);
        // The memory buttons are the File menu's memory commands: the same
        // rule enables them here and there.
        controls.Enable(IDC_PANEL_MEMORY, IsMemorySetupCommandEnabled(inst) != FALSE);
        controls.Enable(IDC_PANEL_SPARE, IsMemoryDataCommandEnabled(inst) != FALSE);
    }
    // An instrument that is not live gets an empty tip, which clears a reason left from an earlier
    // refresh.
    controls.SetToolTip(IDC_PANEL_SPARE, live ? MemoryDataOffReason(inst) : CString());
    if (inst.IsKdx52xFamVariantS()) {
        controls.Enable(IDC_PANEL_MEMORY, false);
        controls.Enable(IDC_PANEL_SPARE, false);
    }
}

BOOL ApplyEditedSerial(IPanelControls& controls, const CString& text)
{
    // Length is the sole test here; nine characters of any kind pass, and whether the number is
    // known is not checked.
    if (text.GetLength() != 9) {
        for (int id : {IDC_PANEL_CONNECT, IDC_PANEL_INOUT, IDC_PANEL_SPARE, IDC_PANEL_MEMORY, IDC_PANEL_PROGRAMMING,
                       IDC_PANEL_TIME_BANDS, IDC_PANEL_PRINTER})
            controls.Enable(id, false);
        return FALSE;
    }
    controls.Enable(IDC_PANEL_CONNECT, true);
    return TRUE;
}

// ---- the list ----

CStringArray LoadPanelSerials()
{
    CStringArray serials;
    // A missing count reads as 0 and gives an empty list. A missing item key yields an empty
    // string in its place, so the later items keep their index.
    const int count = GetProfileInt("SERIAL NUMBERS", "Number Of SerNums", 0);
    for (int i = 0; i < count; ++i)
        serials.push_back(GetProfileString("SERIAL NUMBERS", FormatC("Serial Number %d", i), ""));
    return serials;
}

void SavePanelSerials(const CStringArray& serials)
{
    // Loading stops at this count, so leftover keys do no harm: after shrinking from 3 items to 2,
    // "Serial Number 2" remains but is not read.
    WriteProfileInt("SERIAL NUMBERS", "Number Of SerNums", static_cast<int>(serials.size()));
    for (size_t i = 0; i < serials.size(); ++i)
        WriteProfileString("SERIAL NUMBERS", FormatC("Serial Number %d", static_cast<int>(i)), serials[i]);
}

int FindPanelSerial(const CStringArray& serials, const CString& text)
{
    for (size_t i = 0; i < serials.size(); ++i)
        if (serials[i].CompareNoCase(text) == 0)
            return static_cast<int>(i);
    return -1;
}

BOOL RemovePanelSerial(CStringArray& serials, const CString& text)
{
    if (text.IsEmpty() || serials.empty())
        return FALSE;
    const size_t n = serials.size();
    // With three items the order is 1, 2, 0; with one item k = 1 gives index 0. Among duplicates,
    // item 0 is therefore the last to go, and each call removes a single item.
    for (size_t k = 1; k <= n; ++k) {
        const size_t i = k % n;
        if (serials[i].CompareNoCase(text) == 0) {
            serials.erase(serials.begin() + static_cast<long>(i));
            return TRUE;
        }
    }
    return FALSE;
}

// ---- the reads ----

void RequestInOutSetup(CMainFrameState& frame, CInstrument& inst, wxWindow* pPanel)
{
    // Over Modbus only the letter families read their setup first; the others get the dialog at
    // once, with no request and no wait window.
    if (frame.m_bModbus && !IsLetterFam(inst)) {
        frame.m_bPanelRequest = FALSE;
        frame.ShowInOutDialog();
        return;
    }
    const bool read = inst.IsKdx7110() || inst.IsKdx7300OrKdx7140S() || inst.IsKdx9201OrKdx9200Rel500() ||
                      inst.IsKdx9300() || IsKdx52xFam(inst) || IsLetterFam(inst);
    if (!read) {
        frame.m_bPanelRequest = FALSE;
        frame.ShowInOutDialog();
        return;
    }
    frame.m_bSetupReadRequest = TRUE;
    // The same setup is fetched by a different command for each link: CMD_R5F_6 for the IZ serials
    // over Modbus, which also needs m_strCsdo set beforehand, CMD_R7F_002_149 for other Modbus
    // instruments, and CMD_R5F on a native link.
    if (frame.m_bModbus && inst.IsSerialIZ()) {
        inst.m_strCsdo = "0000";
        frame.m_nCurrentOperation = CMD_R5F_6;
    } else if (frame.m_bModbus) {
        frame.m_nCurrentOperation = CMD_R7F_002_149;
    } else {
        frame.m_nCurrentOperation = CMD_R5F;
    }
    OpenWait(frame, pPanel, LoadLangString(IDS_READING_SETUP), "");
}

// Memory letter D: both the setup and the data start at the memory-file list.
static BOOL RequestMemoryFileList(CMainFrameState& frame, CInstrument& inst, wxWindow* pParent)
{
    // On FALSE neither the frame nor a window has been touched, so the callers can go on to their
    // own cases.
    if (!inst.HasMemoryLetterD())
        return FALSE;
    frame.m_nCurrentOperation = CMD_R80_153;
    OpenWait(frame, pParent, LoadLangString(IDS_READING_MEMORY_LIST), "");
    frame.m_bPanelRequest = FALSE;
    return TRUE;
}

BOOL RequestMemorySetup(CMainFrameState& frame, CInstrument& inst, wxWindow* pPanel)
{
    if (RequestMemoryFileList(frame, inst, pPanel))
        return TRUE;
    if (IsKdx52xFam(inst)) {
        // The answer opens the harmonics memory dialog.
        frame.m_nCurrentOperation = CMD_R80_0;
        OpenWait(frame, pPanel, LoadLangString(IDS_READING_SETUP), "");
        return TRUE;
    }
    return FALSE;
}

BOOL RequestMemoryData(CMainFrameState& frame, CInstrument& inst, wxWindow* pParent)
{
    if (RequestMemoryFileList(frame, inst, pParent))
        return TRUE;
    if (IsKdx52xFam(inst)) {
        // The area sizes, then the choice of what to download.
        frame.m_bMemoryListRequest = TRUE;
        frame.m_nCurrentOperation = CMD_R80_7;
        OpenWait(frame, pParent, LoadLangString(IDS_READING_MEMORY_LIST), "");
        return TRUE;
    }
    return FALSE;
}

namespace {

// The read the time-band command starts, with the text it goes out with;
// command 0: none (the editor opens on what the settings hold).
struct TimeBandRead {
    int command = 0;
    CString text;
};

// Both the offer and the request take their decision from here, so the read tested against the
// Modbus table is the one that is started.
TimeBandRead FirstTimeBandRead(const CMainFrameState& frame, CInstrument& inst)
{
    if (frame.m_bModbus && inst.IsKdx7300OrKdx7140S())
        return {CMD_MODBUS_TB_SETUP_REQUEST, "MODBUS_TB_SETUP_REQUEST=TB1"};
    if (!inst.IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel())
        return {};
    // For the KDX 526 family from release 2.00 on, m_bTou5 chooses between the schedule and
    // CMD_RD1_1. Earlier releases, such as 1.99, fall through to the general CMD_R5F read.
    if (inst.IsKdx526Fam() && IsReleaseAtLeast(2.00f, inst.m_strRelease))
        return inst.m_bTou5 ? TimeBandRead{CMD_RD9_299, "RD9"} : TimeBandRead{CMD_RD1_1, frame.m_astrCommandText[CMD_RD1_1]};
    return {CMD_R5F, frame.m_astrCommandText[CMD_R5F]};
}

} // namespace

BOOL IsTimeBandCommandOfferedOnLink(CInstrument& inst)
{
    CMainFrameState* frame = GetMainFrame();
    if (!frame || !frame->m_bModbus)
        return TRUE;
    const TimeBandRead read = FirstTimeBandRead(*frame, inst);
    const ModbusFraming framing = frame->m_bAsciiModbus ? MODBUS_FRAMING_ASCII : MODBUS_FRAMING_RTU;
    // Command 0 is offered even over Modbus, because the editor then opens without sending
    // anything.
    return read.command == 0 || ModbusMapRequest(read.text, framing).nStatus == MODBUS_REQUEST_BUILT;
}

void RequestTimeBands(CMainFrameState& frame, CInstrument& inst, wxWindow* pPanel)
{
    const TimeBandRead read = FirstTimeBandRead(frame, inst);
    if (read.command == CMD_MODBUS_TB_SETUP_REQUEST) {
        // The text is put into the command table before the command becomes current, as the slot
        // need not hold it yet.
        frame.m_astrCommandText[CMD_MODBUS_TB_SETUP_REQUEST] = read.text;
        frame.m_nCurrentOperation = CMD_MODBUS_TB_SETUP_REQUEST;
        OpenSplitWait(frame, pPanel, IDS_READING_TIME_BANDS);
        return;
    }
    if (read.command == 0) {
        frame.ShowTimeBandsDialog();
        return;
    }
    if (read.command == CMD_RD9_299) {
        // The schedule: "RD9", then each of its records.
        frame.m_nTimeBandRecord = 0;
        frame.m_astrTimeBandAnswer.clear();
        frame.m_astrScheduleA.clear();
        for (int i = 1; i <= kScheduleRecords; ++i)
            frame.m_astrTimeBandAnswer.push_back(FormatC("RD1.%03d", i));
    } else if (read.command == CMD_R5F) {
        // CMD_R5F also serves the in/out setup and the options, so this flag is what marks the
        // read as one for the time bands.
        frame.m_bTimeBandReadRequest = TRUE;
    }
    frame.m_nCurrentOperation = read.command;
    OpenSplitWait(frame, pPanel, IDS_READING_TIME_BANDS);
}

void RequestOptionSetup(CMainFrameState& frame, CInstrument& inst, wxWindow* pPanel)
{
    // Each option opens its own wait window; the frame keeps only the last,
    // so none is left disabling the panel after the read.
    if (inst.HasVdropOption()) {
        // The three blocks are independent, and an instrument with several options passes through
        // each of them. They set the same command, so a single read is left pending, and
        // m_abEn50160Read records whom it is for: 0 VDROP, 1 MMAVG, 2 WCAP.
        frame.m_nCurrentOperation = CMD_R5F;
        OpenSplitWait(frame, pPanel, IDS_READING_VDROP);
        frame.m_abEn50160Read[0] = TRUE;
    }
    if (inst.HasMmavgOption()) {
        frame.m_nCurrentOperation = CMD_R5F;
        OpenSplitWait(frame, pPanel, IDS_READING_MMAVG);
        frame.m_abEn50160Read[1] = TRUE;
    }
    if (inst.HasWcapOption()) {
        frame.m_nCurrentOperation = CMD_R5F;
        OpenSplitWait(frame, pPanel, IDS_READING_WCAP);
        frame.m_abEn50160Read[2] = TRUE;
    }
}
