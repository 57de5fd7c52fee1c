#pragma once
// The command panel's rules without its window: which buttons are usable,
// the layout of the memory and option buttons, the panel's own list of
// serial numbers, and the reads its buttons request. The window applies
// them through IPanelControls; tests give a plain table of controls.
#include "platform/CString.h"
#include "platform/Types.h"

class CInstrument;
class CMainFrameState;
class wxWindow;

constexpr int IDD_COMMAND_PANEL_TEMPLATE = 280;
constexpr int IDC_PANEL_PROGRAMMING = 1097;
constexpr int IDC_PANEL_INOUT = 1098;
constexpr int IDC_PANEL_SPARE = 1099;
constexpr int IDC_PANEL_MEMORY = 1101;
constexpr int IDC_PANEL_CONNECT = 1103;
constexpr int IDC_PANEL_BITMAP = 1104;
constexpr int IDC_PANEL_SERIAL = 1146;
constexpr int IDC_PANEL_TIME_BANDS = 1175;
constexpr int IDC_PANEL_PRINTER = 1176;
constexpr int IDC_PANEL_OPTION = 1184;
constexpr int IDC_PANEL_DELETE = 1466;

// The controls the rules touch.
class IPanelControls {
public:
    virtual ~IPanelControls() = default;
    virtual void Enable(int id, bool enable) = 0;
    virtual bool IsShown(int id) const = 0;
    virtual void Show(int id, bool show) = 0;
    virtual void SetLabel(int id, const CString& text) = 0;
    virtual int GetWidth(int id) const = 0;
    // New width; position and height stay.
    virtual void SetWidth(int id, int width) = 0;
    virtual bool IsPanelVisible() const = 0;
    // The tip a button shows under the pointer (empty: none).
    virtual void SetToolTip(int /*id*/, const CString& /*text*/) {}
};

// Labels, visibility and the enabling of 1097, 1101, 1104 and 1184.
void ArrangePanelButtons(IPanelControls& controls, CInstrument& inst);
// Every button by the connection and the instrument; shownSerial is the
// serial number the panel shows.
void UpdatePanelButtons(IPanelControls& controls, CInstrument& inst, const CString& shownSerial);
// The programming button: the KDX 9200/9300/7110/7300 families once their
// configuration is read, every other model at once.
BOOL IsProgrammingOffered(CInstrument& inst);
// The memory commands, alike in the File menu and the panel: "Memory setup"
// (panel button 1101: the memory-file list for memory letter D, the
// harmonics memory on the KDX 520/526 families, the RAM setup otherwise)
// and "Memory data..." (panel button 1099).
BOOL IsMemorySetupCommandEnabled(CInstrument& inst);
BOOL IsMemoryDataCommandEnabled(CInstrument& inst);
// Over Modbus a request goes out only in the form the instrument's request
// table gives it: a memory area (by its memory file type) is offered only
// when every request of its download has one, and a memory download only
// when one of its areas is; no other memory download is offered over Modbus.
// On a native link both hold (the model's own rules decide).
BOOL IsAreaKindOfferedOnLink(int type);
BOOL IsMemoryDataOfferedOnLink(CInstrument& inst);
// The time-band command (the panel's button, the menu's command): over
// Modbus only where the instrument's request table has the read it starts
// (the KDX 7300 and KDX 7140S read their periods in register blocks; the
// KDX 526 family's month map and schedule have no Modbus request). On a
// native link it holds.
BOOL IsTimeBandCommandOfferedOnLink(CInstrument& inst);
// Why "Memory data..." is off when the link is what keeps it off (a Modbus
// link maps no memory): the text to show beside the greyed command, or empty.
CString MemoryDataOffReason(CInstrument& inst);
// The serial text was edited: a text that is not 9 characters long disables
// Connect and the operation buttons (not 1104 and 1184); with 9 characters
// Connect is enabled and the caller refreshes the rest. TRUE when it has 9.
BOOL ApplyEditedSerial(IPanelControls& controls, const CString& text);

// The text of 61493 up to its first ":" followed by ": WCAP".
CString WcapOptionLabel(const CString& vdropLabel);
// A wait text split at its first ".": line 1 up to and including it, line 2
// the rest; without "." line 1 is empty.
void SplitWaitText(const CString& text, CString& line1, CString& line2);

// ---- the panel's own list ("SERIAL NUMBERS" "Number Of SerNums") ----
CStringArray LoadPanelSerials();
// Writes the count and one key per item; keys beyond the count stay.
void SavePanelSerials(const CStringArray& serials);
// Index of the item equal to text (whole text, case-insensitive), -1 when none.
int FindPanelSerial(const CStringArray& serials, const CString& text);
// Removes the item equal to text (whole text, case-insensitive; the search
// starts after item 0 and wraps to it). An empty text removes nothing.
// TRUE when an item went.
BOOL RemovePanelSerial(CStringArray& serials, const CString& text);

// ---- the reads the buttons request; pPanel is the wait window's parent ----
void RequestInOutSetup(CMainFrameState& frame, CInstrument& inst, wxWindow* pPanel);
// FALSE when nothing was requested and the caller opens the RAM setup.
BOOL RequestMemorySetup(CMainFrameState& frame, CInstrument& inst, wxWindow* pPanel);
void RequestTimeBands(CMainFrameState& frame, CInstrument& inst, wxWindow* pPanel);
// "Memory data...": the memory-file list (memory letter D) or, on the KDX
// 520/526 families, the area sizes that open the data-type choice. FALSE when
// nothing was requested and the caller opens the RAM download dialog.
BOOL RequestMemoryData(CMainFrameState& frame, CInstrument& inst, wxWindow* pParent);
void RequestOptionSetup(CMainFrameState& frame, CInstrument& inst, wxWindow* pPanel);
