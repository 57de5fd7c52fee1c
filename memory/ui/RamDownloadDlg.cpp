#include "memory/ui/RamDownloadDlg.h"

#include <wx/dcclient.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/utils.h>

#include "instrument/DownloadClass.h"
#include "instrument/FileUtils.h"
#include "instrument/SharedText.h"
#include "link/LinkGlobals.h"
#include "memory/RamDownloadStart.h"
#include "memory/RamSetup.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "state/DownloadFolder.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "state/ReportedValues.h"

namespace {

constexpr UINT IDS_IN_USE = 60157;
constexpr UINT IDS_NOT_IN_USE = 60158;
constexpr UINT IDS_FILE_FILTER = 60198;
constexpr UINT IDS_CANNOT_WRITE_CAPTION = 60199;
constexpr UINT IDS_CANNOT_WRITE = 60200;
constexpr UINT IDS_FOLDER_NOT_OPENED = 63941;
constexpr UINT IDS_DOWNLOAD_CAPTION = 60199;
constexpr int kStateIntervalMs = 200;
// Lines kept for what a download's end says, from the opening on.
constexpr int kResultLines = 2;

// Height of lines of text in the window's font.
int LinesHeight(wxWindow* window, int lines)
{
    wxClientDC dc(window);
    dc.SetFont(window->GetFont());
    wxString text = "Ag";
    for (int i = 1; i < lines; ++i)
        text += "\nAg";
    return dc.GetMultiLineTextExtent(text).y;
}

// Lines the text takes when wrapped at its words to the width.
int WrappedLines(wxWindow* window, const wxString& text, int width)
{
    int lines = 0;
    for (const wxString& paragraph : wxSplit(text, '\n', '\0')) {
        ++lines;
        int used = 0;
        for (const wxString& word : wxSplit(paragraph, ' ', '\0')) {
            const int wide = window->GetTextExtent(used ? " " + word : word).x;
            if (used && used + wide > width) {
                ++lines;
                used = window->GetTextExtent(word).x;
            } else {
                used += wide;
            }
        }
    }
    return lines;
}

// The four areas: radio, RAM data type, entry of the instrument's last
// names, place in the status answer.
struct Area {
    int radio;
    int type;
    int entry;
    int position;
};
const Area kAreas[4] = {
    {IDC_RAM_ENERGY, 1, 0, 0},
    {IDC_RAM_HARMONICS, 3, 1, 2},
    {IDC_RAM_MINMAX, 2, 2, 1},
    {IDC_RAM_SAMPLES, 4, 3, 3},
};

const Area* AreaOfType(int type)
{
    for (const Area& a : kAreas)
        if (a.type == type)
            return &a;
    return nullptr;
}

BOOL RadioAllowed(CInstrument* p, int radio)
{
    switch (radio) {
    case IDC_RAM_ENERGY: return p->HasRamNotSerialIZHvq7100OrHvl2400();
    case IDC_RAM_HARMONICS: return p->HasHarmonicAnalysis();
    case IDC_RAM_MINMAX: return p->HasRamNotKdx500FamRzv7100Hvl7100();
    default: return p->HasRamOnKdx9200Or7110Fam();
    }
}

// Whether the instrument reports the area in use: its memory status answer,
// else the areas of its RAM setup.
bool AreaInUse(const CInstrument& p, const Area& a)
{
    const CString& status = p.m_strDataType;
    if (status.GetLength() == 35)
        return status[2 * a.position] == '1';
    static const char* const kAreaKeys[5] = {"", "Energies", "Min Max", "Armoniche", "Samples"};
    return GetInstrumentInt(RAM_SETUP_SECTION, kAreaKeys[a.type], 0) != 0;
}

// The area offered first: this instrument's own last choice, else the
// first area (in the order of its status answer) it reports in use.
int PreselectedDataType(CInstrument* p, const CString& section)
{
    const int last = GetInstrumentInt(section, "Data Type", 0);
    const Area* remembered = AreaOfType(last);
    // A remembered area the status now reports unused holds nothing to offer.
    if (remembered && (!p || p->m_strDataType.GetLength() != 35 || AreaInUse(*p, *remembered)))
        return last;
    if (!p)
        return 0;
    for (int position = 0; position < 4; ++position)
        for (const Area& a : kAreas)
            if (a.position == position && RadioAllowed(p, a.radio) && AreaInUse(*p, a))
                return a.type;
    return 0;
}

// "description|pattern|...||" of the pack as a wx wildcard.
wxString Wildcard(const CString& filter)
{
    CString text = filter;
    while (text.GetLength() > 0 && text[text.GetLength() - 1] == '|')
        text = text.Left(text.GetLength() - 1);
    return FromLatin1(text);
}

BOOL DefaultChooseFile(wxWindow* parent, const CString& initialName, int filterIndex, CString* path)
{
    CMainFrameState* frame = GetMainFrame();
    if (frame)
        MakeDefaultDownloadFolder(frame->m_strDownloadPath);
    wxFileDialog dlg(parent, wxFileSelectorPromptStr, frame ? FromLatin1(frame->m_strDownloadPath) : wxString(),
                     FromLatin1(initialName), Wildcard(LoadLangString(IDS_FILE_FILTER)), wxFD_SAVE);
    dlg.SetFilterIndex(filterIndex - 1);
    if (dlg.ShowModal() != wxID_OK)
        return FALSE;
    *path = ToLatin1(dlg.GetPath());
    return TRUE;
}

BOOL DefaultChooseFolder(wxWindow* parent, CString* folder)
{
    CMainFrameState* frame = GetMainFrame();
    if (frame)
        MakeDefaultDownloadFolder(frame->m_strDownloadPath);
    wxDirDialog dlg(parent, wxDirSelectorPromptStr, frame ? FromLatin1(frame->m_strDownloadPath) : wxString());
    if (dlg.ShowModal() != wxID_OK)
        return FALSE;
    *folder = ToLatin1(dlg.GetPath());
    return TRUE;
}

BOOL DefaultOpenFolder(const CString& folder) { return wxLaunchDefaultApplication(FromLatin1(folder)); }

} // namespace

std::function<BOOL(wxWindow*, const CString&, int, CString*)> CRamDownloadDlg::s_chooseFile = DefaultChooseFile;
std::function<BOOL(wxWindow*, CString*)> CRamDownloadDlg::s_chooseFolder = DefaultChooseFolder;
std::function<BOOL(const CString&)> CRamDownloadDlg::s_openFolder = DefaultOpenFolder;

CRamDownloadDlg::CRamDownloadDlg() : m_strSection("RAM")
{
    CInstrument* p = g_pInstrument;
    const CString prefix = p ? p->MakeSerialFileName("") : CString();
    m_strDefaultEnergyName = prefix + GetMemoryFileTypeName(1);
    m_strDefaultMinMaxName = prefix + GetMemoryFileTypeName(3);
    m_strDefaultHarmonicsName = prefix + GetMemoryFileTypeName(4);
    m_strDefaultSamplesName = prefix + GetMemoryFileTypeName(5);
    // Before an area is chosen, the instrument's name alone: the point
    // comes with the area's kind.
    m_strFileName = prefix;
    m_strFileName.TrimRight('.');
    if (CMainFrameState* frame = GetMainFrame()) {
        m_strFolderText = frame->m_strDownloadPath;
        ShortenPathForDisplay(m_strFolderText, FolderTextLength());
    }
}

CRamDownloadDlg::~CRamDownloadDlg() { RunPostNcDestroy(); }

int CRamDownloadDlg::FolderTextLength() const { return IsRamFamilyModel(g_pInstrument) ? 28 : 22; }

void CRamDownloadDlg::ReadControls()
{
    m_strFileName = ToLatin1(GetControlText(IDC_RAM_FILE_NAME));
}

void CRamDownloadDlg::WriteControls()
{
    SetControlText(IDC_RAM_FILE_NAME, FromLatin1(m_strFileName));
    SetControlText(IDC_RAM_FOLDER, FromLatin1(m_strFolderText));
    // The folder is shown shortened: the whole of it on the pointer.
    if (wxWindow* folder = FindControlWindow(this, IDC_RAM_FOLDER))
        if (CMainFrameState* frame = GetMainFrame())
            folder->SetToolTip(FromLatin1(frame->m_strDownloadPath));
}

void CRamDownloadDlg::KeepResultRoom()
{
    // What the end of a download says goes into room kept for it from the
    // opening on, so the window keeps its size: the text wraps to the
    // window's width, a long table path is cut in its middle (whole on the
    // pointer, and its folder opens from the button beside it).
    wxSizer* sizer = GetSizer();
    for (int id : {IDC_RAM_RESULT, IDC_RAM_TABLE_PATH, IDC_RAM_OPEN_FOLDER}) {
        wxWindow* window = FindControlWindow(this, id);
        wxSizerItem* item = window && sizer ? sizer->GetItem(window, true) : nullptr;
        if (item)
            item->SetFlag(item->GetFlag() | wxRESERVE_SPACE_EVEN_IF_HIDDEN);
    }
    if (wxWindow* result = FindControlWindow(this, IDC_RAM_RESULT))
        result->SetMinSize(wxSize(1, LinesHeight(result, kResultLines)));
    if (wxWindow* path = FindControlWindow(this, IDC_RAM_TABLE_PATH))
        path->SetMinSize(wxSize(1, LinesHeight(path, 1)));
}

void CRamDownloadDlg::ShowResult(bool shown)
{
    if (shown) {
        SetControlText(IDC_RAM_RESULT, FromLatin1(m_strResultText));
        SetControlText(IDC_RAM_TABLE_PATH, FromLatin1(m_strTablePath));
        if (wxWindow* path = FindControlWindow(this, IDC_RAM_TABLE_PATH))
            path->SetToolTip(FromLatin1(m_strTablePath));
    }
    for (int id : {IDC_RAM_RESULT, IDC_RAM_TABLE_PATH, IDC_RAM_OPEN_FOLDER})
        ShowControl(id, shown);
    if (wxWindow* open = FindControlWindow(this, IDC_RAM_OPEN_FOLDER))
        open->Enable(shown && !m_strTablePath.IsEmpty());
    // Only an outcome longer than the room kept makes the window taller
    // (by the lines it lacks); it never gets wider.
    wxWindow* result = FindControlWindow(this, IDC_RAM_RESULT);
    if (shown && result) {
        // A little narrower than the line: the toolkit's own wrapping may
        // break a word earlier than this count.
        const int width = result->GetSize().x - result->GetCharWidth();
        const int need = LinesHeight(result, WrappedLines(result, FromLatin1(m_strResultText), width));
        const int kept = result->GetMinSize().y;
        if (need > kept) {
            result->SetMinSize(wxSize(1, need));
            SetSize(GetSize().x, GetSize().y + need - kept);
        }
    }
    Layout();
}

void CRamDownloadDlg::UpdateState()
{
    CMainFrameState* frame = GetMainFrame();
    if (!frame)
        return;
    // However it ended (all read, stopped, the file refused), the table
    // holds what was read.
    if (m_bDownloadRunning && !g_bMemoryDownloadActive) {
        m_bDownloadRunning = FALSE;
        FinishDownload();
    }
    if (wxWindow* start = FindControlWindow(this, IDOK)) {
        const bool enable = !frame->m_bTransferBusy && GetSelectedDataType() != 0;
        if (start->IsThisEnabled() != enable)
            start->Enable(enable);
    }
}

void CRamDownloadDlg::FinishDownload()
{
    const RamDownloadFinish finish = FinishRamDownload(m_start);
    m_strTablePath = finish.tablePath;
    m_strResultText = finish.resultText;
    ShowResult(true);
    // A step without answer, an area without records, records left out:
    // the user is told in a box, and the dialog stays until it is answered.
    if (finish.boxText.IsEmpty())
        return;
    const CString text = finish.boxText;
    CallAfter([this, text] {
        CMainFrameState* f = GetMainFrame();
        // No link loss can close this window under its box.
        const BOOL paused = f ? f->m_bLinkPaused : FALSE;
        if (f)
            f->m_bLinkPaused = TRUE;
        ShowMessageBoxText(text, LoadLangString(IDS_DOWNLOAD_CAPTION), this, 1);
        if (f)
            f->m_bLinkPaused = paused;
    });
}

void CRamDownloadDlg::OnOpenFolder(wxCommandEvent&)
{
    const CString folder = DirectoryOfPath(m_strTablePath);
    if (folder.IsEmpty())
        return;
    if (!s_openFolder(folder)) {
        CString text = LoadLangString(IDS_FOLDER_NOT_OPENED);
        InsertAtPlaceholder(text, folder);
        ShowMessageBoxText(text, LoadLangString(IDS_CANNOT_WRITE_CAPTION), this, 1);
    }
}

int CRamDownloadDlg::GetSelectedDataType()
{
    for (const Area& a : kAreas) {
        auto* radio = FindControl<wxRadioButton>(this, a.radio);
        if (radio && radio->IsEnabled() && radio->GetValue())
            return a.type;
    }
    return 0;
}

void CRamDownloadDlg::SelectFileNameForType(int type)
{
    const Area* a = AreaOfType(type);
    if (!a)
        return;
    const CString defaults[4] = {m_strDefaultEnergyName, m_strDefaultMinMaxName, m_strDefaultHarmonicsName,
                                 m_strDefaultSamplesName};
    const CString last = g_pInstrument ? g_pInstrument->m_astrDownloadName[a->entry] : CString();
    m_strFileName = last.IsEmpty() ? defaults[type - 1] : last;
}

BOOL CRamDownloadDlg::CanOpenDownloadFile(const CString& name)
{
    CMainFrameState* frame = GetMainFrame();
    if (frame && CanAppendRamTable(frame->RamFilePath(name)))
        return TRUE;
    ShowMessageBoxIds(IDS_CANNOT_WRITE, IDS_CANNOT_WRITE_CAPTION, this, 1);
    return FALSE;
}

void CRamDownloadDlg::ShowMemoryStatus()
{
    const CString status = g_pInstrument ? g_pInstrument->m_strDataType : CString();
    const BOOL colour = IsRamFamilyModel(g_pInstrument);
    for (int a = 0; a < 4; ++a) {
        CString state = "--", level = "---.-";
        double value = 100.0;
        if (status.GetLength() == 35) {
            if (status[2 * a] == '1') {
                state = LoadLangString(IDS_IN_USE);
                level = status.Mid(8 + 7 * a, 6);
                value = AtofC(status.Mid(8 + 7 * a, 5).c_str());
                if (level[0] == '0')
                    level = " " + level.Mid(1);
            } else {
                state = LoadLangString(IDS_NOT_IN_USE);
            }
        }
        SetControlText(IDC_RAM_STATE_FIRST + a, FromLatin1(state));
        RefuseAreaNotInUse(a, status);
        SetControlText(IDC_RAM_LEVEL_FIRST + a, FromLatin1(level));
        // A nearly full area is drawn red.
        if (colour)
            if (wxWindow* w = FindControlWindow(this, IDC_RAM_LEVEL_FIRST + a)) {
                w->SetForegroundColour(value <= 10.0 ? wxColour(255, 0, 0) : wxColour(0, 0, 0));
                w->Refresh();
            }
    }
}

void CRamDownloadDlg::RefuseAreaNotInUse(int position, const CString& status)
{
    if (status.GetLength() != 35 || !g_pInstrument)
        return;
    for (const Area& a : kAreas) {
        auto* radio = a.position == position ? FindControl<wxRadioButton>(this, a.radio) : nullptr;
        if (!radio)
            continue;
        // An area the instrument does not use holds no records to offer.
        const bool enable = RadioAllowed(g_pInstrument, a.radio) && status[2 * position] == '1';
        if (radio->IsEnabled() != enable)
            radio->Enable(enable);
        if (!enable && radio->GetValue()) {
            if (auto* none = FindControl<wxRadioButton>(this, IDC_RAM_NO_AREA))
                none->SetValue(true);
            // The first area in use takes the place of the refused one.
            const Area* next = AreaOfType(PreselectedDataType(g_pInstrument, m_strSection));
            auto* other = next ? FindControl<wxRadioButton>(this, next->radio) : nullptr;
            ReadControls();
            if (other && next->position != position && RadioAllowed(g_pInstrument, next->radio)) {
                other->SetValue(true);
                SelectFileNameForType(next->type);
            } else {
                m_strFileName.Empty();
            }
            WriteControls();
        }
    }
}

bool CRamDownloadDlg::OnInitDialog()
{
    CenterOnParentWindow(this);
    CInstrument* p = g_pInstrument;
    for (const Area& a : kAreas) {
        if (wxWindow* w = FindControlWindow(this, a.radio)) {
            w->Enable(p && RadioAllowed(p, a.radio));
            Bind(wxEVT_RADIOBUTTON, &CRamDownloadDlg::OnRadio, this, a.radio);
        }
    }
    Bind(wxEVT_BUTTON, &CRamDownloadDlg::OnBrowseFolder, this, IDC_RAM_BROWSE);
    Bind(wxEVT_BUTTON, &CRamDownloadDlg::OnOpenFolder, this, IDC_RAM_OPEN_FOLDER);
    // The program sends no idle events to its windows: a timer keeps the
    // button and watches for the end of a download.
    m_stateTimer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { UpdateState(); }, m_stateTimer.GetId());
    m_stateTimer.Start(kStateIntervalMs);
    ShowControl(IDC_RAM_HIDDEN, false);
    KeepResultRoom();
    ShowResult(false);

    const int type = PreselectedDataType(p, m_strSection);
    SelectFileNameForType(type);
    // Nothing is checked but the remembered type, and only when the
    // instrument has that area.
    if (auto* none = FindControl<wxRadioButton>(this, IDC_RAM_NO_AREA))
        none->SetValue(true);
    if (const Area* a = AreaOfType(type)) {
        auto* radio = FindControl<wxRadioButton>(this, a->radio);
        if (radio && radio->IsEnabled())
            radio->SetValue(true);
        else
            m_strFileName.Empty();
    }
    WriteControls();
    DisableParentWindow(this);
    if (CMainFrameState* frame = GetMainFrame())
        frame->m_pRamDownloadDlg = this;
    if (IsRamFamilyModel(p))
        ShowMemoryStatus();
    UpdateState();
    return true;
}

void CRamDownloadDlg::OnRadio(wxCommandEvent& event)
{
    for (const Area& a : kAreas)
        if (a.radio == event.GetId()) {
            ReadControls();
            SelectFileNameForType(a.type);
            WriteControls();
        }
}

void CRamDownloadDlg::OnBrowseFolder(wxCommandEvent&)
{
    ReadControls();
    CString folder;
    if (!s_chooseFolder(this, &folder))
        return;
    CMainFrameState* frame = GetMainFrame();
    if (!frame)
        return;
    // The folder as chosen, case and all: on Linux another case is another folder.
    frame->m_strDownloadPath = folder;
    m_strFolderText = folder;
    ShortenPathForDisplay(m_strFolderText, FolderTextLength());
    WriteProfileString("General", "DlPath", folder);
    WriteControls();
}

void CRamDownloadDlg::OnOK()
{
    CMainFrameState* frame = GetMainFrame();
    CInstrument* p = g_pInstrument;
    if (!frame || !p)
        return;
    // Without an area nothing is asked or started (Download is disabled
    // then, but Enter may still reach here).
    if (GetSelectedDataType() == 0)
        return;
    CString chosen;
    if (IsRamFamilyModel(p)) {
        ReadControls();
        const int selected = GetSelectedDataType();
        // The chosen file's folder is the dialog's starting folder: no
        // change of the current directory.
        if (!s_chooseFile(this, m_strFileName, selected == 0 ? 1 : selected, &chosen))
            return;
        WriteControls();
    }
    ReadControls();
    const RamDownloadStart start = StartRamDownload(*frame, *p, GetSelectedDataType(), m_strFileName, chosen, this);
    if (start.result == RAM_START_NO_AREA)
        return;
    m_strFileName = start.fileName;
    if (start.result == RAM_START_CANNOT_WRITE)
        ShowMessageBoxIds(IDS_CANNOT_WRITE, IDS_CANNOT_WRITE_CAPTION, this, 1);
    if (start.result != RAM_START_STARTED)
        return;
    m_start = start;
    m_strTablePath = start.tablePath;
    m_bDownloadRunning = TRUE;
    ShowResult(false);
    UpdateState();
}

void CRamDownloadDlg::OnCancel()
{
    m_stateTimer.Stop();
    EnableParentAndDestroy(this);
}

void CRamDownloadDlg::PostNcDestroy()
{
    m_stateTimer.Stop();
    if (CMainFrameState* frame = GetMainFrame())
        if (frame->m_pRamDownloadDlg == this)
            frame->m_pRamDownloadDlg = nullptr;
}
