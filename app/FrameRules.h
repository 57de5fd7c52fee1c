#pragma once
// Rules of the main window that need no window: the toolbar's layout and
// hover tips, the status bar texts, which commands are enabled, which
// template the programming and memory setup dialogs get, the automatic
// download, the capture switch and the splash time-out.
#include "platform/CString.h"
#include "platform/CTime.h"
#include "platform/Types.h"

class CInstrument;
class CMainFrameState;

// ---- command ids of the main frame ----
constexpr UINT ID_IO_LIST = 32789;
constexpr UINT ID_RAM_DATA = 32792;
constexpr UINT ID_RAM_SETUP = 32798;
constexpr UINT ID_TIME_BANDS = 32800;
constexpr UINT ID_CONNECTION = 32774;
constexpr UINT ID_INSTRUMENT_INFO = 32796;
constexpr UINT ID_COMMAND_PANEL = 32804;
constexpr UINT ID_PRINTER_SETUP = 32806;
constexpr UINT ID_AUTO_DOWNLOAD = 32835;
constexpr UINT ID_COMM_SETTINGS = 32840;
constexpr UINT ID_CAPTURE_TOGGLE = 32844;
constexpr UINT ID_INERT_COMMAND = 32859;
constexpr UINT ID_EXIT = 57665;

// ---- toolbar ----
// 42 positions; image i of the pack's bitmap 2 (16 x 15 each) belongs to
// position i.
constexpr int TOOLBAR_POSITIONS = 42;
constexpr int TOOLBAR_IMAGE_WIDTH = 16;
constexpr int TOOLBAR_IMAGE_HEIGHT = 15;
// Pause over a button before its tip shows.
constexpr int TOOLBAR_TIP_DELAY_MS = 750;
// The tip's top edge lies this far below the pointer.
constexpr int TOOLBAR_TIP_OFFSET_Y = 23;

// Command id the pack's strip gives a position (0: a separator); 0 outside.
UINT ToolbarCommandId(int position);

enum ToolbarSlotKind {
    TOOLBAR_HIDDEN,    // takes no room
    TOOLBAR_BUTTON,
    TOOLBAR_SEPARATOR, // fixed width
    TOOLBAR_STRETCH,   // separator that follows the window's width
};
struct ToolbarSlot {
    ToolbarSlotKind kind;
    UINT command; // id the slot keeps (0 for hidden slots, except 40 and 41)
    int width;    // separator width in pixels; 0 otherwise
};
// The slot as the toolbar shows it once built: only the connection,
// instrument information, command panel and exit buttons stay visible.
ToolbarSlot GetToolbarSlot(int position);

// Width of the stretching separator: client width minus the right edge of
// the exit button minus 64, at least 1.
int StretchSeparatorWidth(int clientWidth, int exitButtonRight);

// Language string of a command's hover tip; 0 (empty tip) for other commands.
UINT HoverTipStringId(UINT command);

// ---- status bar ----
constexpr int STATUS_PANES = 5;
// Pane 0 stretches (-1); panes 1 to 4 have fixed widths.
extern const int kStatusPaneWidths[STATUS_PANES];

// Pane 2: the instrument's type name when it reported one, else the model
// text as the model family shows it.
CString ModelDisplayName(CInstrument& inst, const CString& model);
// Pane 4: "COM<n>/<baud>" on a serial link, the TCP address otherwise.
CString FormatConnectionText(BOOL serialLink, int comPortIndex, int baudIndex, const CString& tcpAddress);

// ---- commands ----
// Icon of the instrument information dialog: 131 when connected without
// answer time-outs, 137 otherwise.
int InstrumentInfoIconId(BOOL connected, int timeoutCount);
// Enabled state of a command that has an update rule; *pHasRule FALSE (and
// TRUE returned) for commands without one. 32835 is not covered here (its
// rule acts, see UpdateAutoDownloadCommand).
BOOL IsFrameCommandEnabled(UINT command, CInstrument& inst, BOOL* pHasRule);

// The four model families that offer the automatic memory download.
BOOL IsAutoDownloadModel(CInstrument& inst);

// Template of the programming dialog for the current instrument.
int ChooseProgrammingTemplate(CInstrument& inst);
// Template of the memory setup dialog; *pOnCommandPanel TRUE when its parent
// is the command panel, FALSE when it is the main frame.
int ChooseRamSetupTemplate(CInstrument& inst, BOOL* pOnCommandPanel);

// The 60-second timer: sets the record's download request when the automatic
// download is due. TRUE when it set it.
BOOL OnAutoDownloadTimer(CInstrument& inst);

// The automatic-download command: flips the record's switch, stores it as
// [General] "AutoDL" and refreshes the menu check.
void ToggleAutoDownload(CMainFrameState& frame);
// Its update rule: switches the download off on models whose memory cannot
// take it; returns whether the command is enabled.
BOOL UpdateAutoDownloadCommand(CMainFrameState& frame);

// The capture command: switches the communication log (and its capture-all
// mode) on or off and shows "Capture ON" / "Capture OFF" on the message bar.
void ToggleCapture();

// ---- splash ----
// The idle close is due once more than 5 whole seconds have passed.
BOOL IsCoverTimeOver(const CTime& shownAt, const CTime& now);
