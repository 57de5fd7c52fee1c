/*
 * Runs the flash programmer's window and the worker thread that talks to the target. OnInitDialog
 * fills the controls, looks for ports and starts FlashThreadProc, which then repeats passes that
 * poll the target, identify the chip or run a download, as g_nFlashState says. The window steers
 * the worker through the atomic flags, and the worker reaches the controls through OnUi. Stop
 * questions go through m_gate, so that the flash doesn't change while one is open. To end,
 * g_bStopWorker is set, the worker leaves its loop and posts OnWorkerDone, and the destructor
 * joins the thread.
 */
#include "loaders/vardok/ui/VardokDlg.h"

#include <algorithm>
#include <filesystem>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "platform/Paths.h"

// 1 polls the target, 2 identifies the chip, 3 downloads. The worker moves between 1 and 2 by
// compare-exchange, a click on Download sets 3, and RunDownload sets 1 again when it ends without
// a stop.
std::atomic<int> g_nFlashState{1};
// Asks the worker to end. It is looked at between the steps of a pass, so the end can come a
// second or more later.
std::atomic<bool> g_bStopWorker{false};
// True from the start of RunDownload; it decides whether Exit has to ask first.
std::atomic<bool> g_bBusy{false};
// Keeps later idle passes from identifying the same chip again. A change of port or a finished
// download clears it.
std::atomic<bool> g_bTypeDetected{false};
std::atomic<bool> g_bEraseCheck{false};
std::atomic<bool> g_bWriteCheck{false};
// Set when the abort question is confirmed. It is cleared at the next Download click and after a
// download, so an old answer can't end a new run.
std::atomic<bool> g_bAbortRequest{false};
std::atomic<int> g_nPercent{0};

namespace {

// The program's strings hold UTF-8; both helpers convert explicitly so that the result doesn't
// depend on the locale.
wxString ToWx(const CString& s) { return wxString::FromUTF8(s.c_str()); }
CString FromWx(const wxString& s) { return CString(std::string(s.utf8_str().data())); }

// A language file's filter ("Text|*.x|All|*.*||") as the file dialog takes it.
wxString FilterOf(CString filter)
{
    // A text read from a language file ends in a blank. It has to go first, or the bars before it
    // would not be at the end: "Text|*.x|| " becomes "Text|*.x".
    filter.Trim();
    filter.TrimRight('|');
    if (filter.IsEmpty() || filter.Find('|') < 0)
        return "Memory map files (*.rnd)|*.rnd|All files (*.*)|*";
    return ToWx(filter);
}

// The port of the list's text; FALSE when none is chosen.
bool ChoosePort(CBdmLink& link, const CString& port)
{
    // The list's text decides, so the blank row and an empty selection both end in ClearPort and
    // false.
    if (port == "LPT1")
        link.SetPortBase(kPortBaseLpt1);
    else if (port == "LPT2")
        link.SetPortBase(kPortBaseLpt2);
    else {
        // The port the detection tried last is not the user's choice.
        link.ClearPort();
        return false;
    }
    return true;
}

} // namespace

// The io object is used through m_link by the worker too, so it must outlive the dialog.
// OnInitDialog has to be called before the dialog is shown, as it fills the lists and starts the
// worker.
CVardokDlg::CVardokDlg(wxWindow* parent, PortIo* io, const VardokPaths& paths)
    : wxDialog(parent, wxID_ANY, "Vardok 2.01M", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxMINIMIZE_BOX),
      m_link(io), m_paths(paths)
{
    m_settings.SetPath(JoinPath(paths.settingsDir, "vardok.ini"));
    SetIcon(wxArtProvider::GetIcon(wxART_EXECUTABLE_FILE, wxART_FRAME_ICON));
    BuildControls();
    // Esc runs Open: the Open button carries the dialog's cancel command.
    SetEscapeId(IDC_OPEN);
    // Button and check box events rise from the controls to the dialog, so one handler can sort
    // them by id.
    Bind(wxEVT_BUTTON, &CVardokDlg::OnCommand, this);
    Bind(wxEVT_CHECKBOX, &CVardokDlg::OnCommand, this);
    // A type chosen by hand belongs to no port's detection.
    Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
        // 0 means that no port's detection set the type, so RunDownload doesn't force a new one.
        // SetSelection raises no such event, and a row set by the worker keeps its port.
        if (e.GetId() == IDC_FROM_LIST)
            m_nTypePort = 0;
        e.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, &CVardokDlg::OnClose, this);
    Bind(wxEVT_CONTEXT_MENU, &CVardokDlg::OnContextMenu, this);
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) { OnDialogMenu(e.GetId()); });
}

CVardokDlg::~CVardokDlg()
{
    // Set before the wait, so that a message the worker still wants to show is dropped instead of
    // opening a box on a dying window.
    m_bClosing = true;
    g_bStopWorker = true;
    // Not joinable when OnInitDialog never started the thread.
    if (m_worker.joinable()) {
        // The worker may be waiting for this thread; keep serving it until it ends.
        while (!m_bWorkerFinished) {
            // Runs the calls the worker has queued for this thread. A plain join here could wait
            // forever for a worker that itself waits for an answer.
            if (wxTheApp)
                wxTheApp->ProcessPendingEvents();
            wxMilliSleep(5);
        }
        m_worker.join();
    }
}

// The English labels are only a start: ApplyTexts replaces most of them once the language is
// loaded. The controls have to exist before OnInitDialog sets their values.
void CVardokDlg::BuildControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);

    m_pPortGroup = new wxStaticBox(this, IDC_PORT_GROUP, "Port Settings");
    auto* port = new wxStaticBoxSizer(m_pPortGroup, wxHORIZONTAL);
    m_pLptLabel = new wxStaticText(this, IDC_LPT_LABEL, "LPT port");
    m_pLptList = new wxChoice(this, IDC_LPT_LIST);
    port->Add(m_pLptLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    port->Add(m_pLptList, 1, wxALL, 4);
    top->Add(port, 0, wxEXPAND | wxALL, 6);

    m_pUploadGroup = new wxStaticBox(this, IDC_UPLOAD_GROUP, "Upload Settings");
    auto* upload = new wxStaticBoxSizer(m_pUploadGroup, wxVERTICAL);
    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    m_pFileLabel = new wxStaticText(this, IDC_FILE_LABEL, "File Name");
    m_pFileName = new wxTextCtrl(this, IDC_FILE_NAME, "", wxDefaultPosition, wxSize(220, -1), wxTE_READONLY);
    m_pOpen = new wxButton(this, IDC_OPEN, "Open");
    fileRow->Add(m_pFileLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    fileRow->Add(m_pFileName, 1, wxALL, 4);
    fileRow->Add(m_pOpen, 0, wxALL, 4);
    upload->Add(fileRow, 0, wxEXPAND);
    m_pEraseCheck = new wxCheckBox(this, IDC_ERASE_CHECK, "Enable Erase Check");
    m_pWriteCheck = new wxCheckBox(this, IDC_WRITE_CHECK, "Enable Write Check");
    m_pFromDetect = new wxCheckBox(this, IDC_FROM_DETECT, "Enable FROM Detection");
    upload->Add(m_pEraseCheck, 0, wxALL, 4);
    upload->Add(m_pWriteCheck, 0, wxALL, 4);
    upload->Add(m_pFromDetect, 0, wxALL, 4);
    auto* fromRow = new wxBoxSizer(wxHORIZONTAL);
    m_pFromLabel = new wxStaticText(this, IDC_FROM_LABEL, "FROM Type:");
    m_pFromList = new wxChoice(this, IDC_FROM_LIST);
    fromRow->Add(m_pFromLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    fromRow->Add(m_pFromList, 1, wxALL, 4);
    upload->Add(fromRow, 0, wxEXPAND);
    top->Add(upload, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);

    m_pStatusGroup = new wxStaticBox(this, IDC_STATUS_GROUP, "Status:");
    auto* status = new wxStaticBoxSizer(m_pStatusGroup, wxVERTICAL);
    auto* lights = new wxBoxSizer(wxHORIZONTAL);
    m_pBdmStatus = new wxTextCtrl(this, IDC_BDM_STATUS, "BDM Status: OFF", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    m_pBdmPower = new wxTextCtrl(this, IDC_BDM_POWER, "BDM Power: OFF", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    lights->Add(m_pBdmStatus, 1, wxALL, 4);
    lights->Add(m_pBdmPower, 1, wxALL, 4);
    status->Add(lights, 0, wxEXPAND);
    m_pStatusLine = new wxTextCtrl(this, IDC_STATUS_LINE, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    status->Add(m_pStatusLine, 0, wxEXPAND | wxALL, 4);
    // The range matches the 0 to 100 that SetProgress clamps to.
    m_pProgress = new wxGauge(this, IDC_PROGRESS, 100);
    status->Add(m_pProgress, 0, wxEXPAND | wxALL, 4);
    top->Add(status, 0, wxEXPAND | wxALL, 6);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_pDownload = new wxButton(this, IDC_DOWNLOAD, "Download");
    m_pAbout = new wxButton(this, IDC_ABOUT, "About");
    m_pExit = new wxButton(this, IDC_EXIT, "Exit");
    // GTK dialogs have no system menu: this button opens the same menu.
    auto* menu = new wxButton(this, IDC_MENU_BUTTON, wxString::FromUTF8("\xE2\x98\xB0"), wxDefaultPosition,
                              wxDefaultSize, wxBU_EXACTFIT);
    buttons->Add(menu, 0, wxALL, 4);
    buttons->AddStretchSpacer();
    buttons->Add(m_pDownload, 0, wxALL, 4);
    buttons->Add(m_pAbout, 0, wxALL, 4);
    buttons->Add(m_pExit, 0, wxALL, 4);
    top->Add(buttons, 0, wxEXPAND | wxALL, 6);

    // An idle pass of the worker enables it once a flash type and a map file are chosen.
    m_pDownload->Disable();
    SetSizerAndFit(top);
}

// The order matters: settings and texts first, then the port search, and the worker last, since it
// uses all of these. Call it once, because assigning a new thread over a joinable one ends the
// program.
void CVardokDlg::OnInitDialog()
{
    // Language files of the data folder, in name order.
    m_languages.clear();
    std::vector<std::string> found;
    std::error_code ec;
    // With the error code, a folder that can't be opened gives an empty loop instead of an
    // exception.
    for (const auto& e : std::filesystem::directory_iterator(m_paths.dataDir.str(), ec)) {
        std::string name = e.path().filename().string();
        // At least one character must stand before the ending, in either case of letters.
        // BuildDialogMenu relies on this when it cuts off the last four.
        if (e.is_regular_file(ec) && name.size() > 4 && CString(name.substr(name.size() - 4)).CompareNoCase(".lng") == 0)
            found.push_back(name);
    }
    // A directory is read in no fixed order, and a menu id is the position in this list.
    std::sort(found.begin(), found.end());
    // Said once, with the folder; the English built-in texts stand in.
    if (found.empty())
        ShowBox("Unable to open language files!\n\nNo language file (*.lng) in " + m_paths.dataDir +
                    "; the built-in English texts are used.",
                "ERROR", wxOK | wxICON_ERROR);
    for (const std::string& name : found)
        if (static_cast<int>(m_languages.size()) < kLanguageSlots)
            m_languages.push_back(CString(name));

    if (m_settings.ReadKey("erasececk"))
        m_pEraseCheck->SetValue(m_settings.m_nNumber != 0);
    if (m_settings.ReadKey("writececk"))
        m_pWriteCheck->SetValue(m_settings.m_nNumber != 0);
    // Detection is on when the key is missing, unlike the two checks above, which then stay off.
    m_pFromDetect->SetValue(m_settings.ReadKey("fromdetection") ? m_settings.m_nNumber != 0 : true);
    const CString language = m_settings.ReadKey("language") ? m_settings.m_strValue : CString("english.lng");
    // The stored port is known before any port is touched.
    const bool lptStored = m_settings.ReadKey("LPT");
    // Copied at once, because m_settings keeps only the value of its latest read.
    const CString storedLpt = m_settings.m_strValue;
    // The missing files were reported above, so the texts are loaded without an error callback;
    // LoadUiTexts would show a second box.
    if (found.empty()) {
        m_texts.Load(m_paths.dataDir, language, nullptr);
        ApplyTexts();
    } else {
        LoadUiTexts(language);
    }

    m_pBdmStatus->ChangeValue("BDM Status: OFF");
    m_pBdmPower->ChangeValue("BDM Power: OFF");

    m_pFromList->Clear();
    // The list index is the flash type's row number that Run takes. Row 0 is blank and means that
    // no type is chosen.
    for (const char* name : kFlashTypeNames)
        m_pFromList->Append(name);
    m_pFromList->SetSelection(0);

    // Bit 0 stands for LPT1 and bit 1 for LPT2, so 3 lands in the default case with both. The
    // worker doesn't exist yet, so m_link has no other user here.
    BYTE ports = m_link.DetectLptPorts();
    // The detection leaves the last port it tried chosen; the worker
    // chooses the user's port before it sends anything to a target.
    m_link.ClearPort();
    m_pLptList->Clear();
    switch (ports) {
    case 0:
        ShowBox("Unable to detect LPT port!\n\n" + m_link.detectReport + kParportRemedy, "ERROR",
                wxOK | wxICON_ERROR);
        // The blank row is selected, so no port is used until the user picks one; both remain on
        // offer although none was found.
        m_pLptList->Append(" ");
        m_pLptList->Append("LPT1");
        m_pLptList->Append("LPT2");
        m_pLptList->SetSelection(0);
        break;
    case 1:
        m_pLptList->Append("LPT1");
        m_pLptList->SetSelection(0);
        break;
    case 2:
        m_pLptList->Append("LPT2");
        m_pLptList->SetSelection(0);
        break;
    default:
        m_pLptList->Append("LPT1");
        m_pLptList->Append("LPT2");
        // Without a stored port nothing is selected, and the worker asks for a choice instead of
        // guessing between two ports.
        if (lptStored)
            m_pLptList->SetStringSelection(ToWx(storedLpt));
        break;
    }
    Fit();

    // These flags are global and may hold values from an earlier dialog, so they are set before
    // the thread can read them.
    g_nFlashState = 1;
    g_bStopWorker = false;
    g_bTypeDetected = false;
    g_bBusy = false;
    g_bAbortRequest = false;
    m_worker = std::thread([this] { FlashThreadProc(this); });
}

// Gives the answer as wxOK or wxCANCEL, not as a wxID value; closing a question without OK counts
// as cancel. It must run on the window's thread.
int CVardokDlg::ShowBox(const CString& text, const CString& caption, long style)
{
    wxMessageDialog box(this, ToWx(text), ToWx(caption), style);
    return box.ShowModal() == wxID_OK ? wxOK : wxCANCEL;
}

void CVardokDlg::SetTextIfDiffers(wxWindow* w, const CString& text)
{
    wxString t = ToWx(text);
    // A text field shows its value and other controls their label, hence the two ways. Passes
    // repeat the same texts, so an equal one is left alone.
    if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) {
        if (edit->GetValue() != t)
            edit->ChangeValue(t);
    } else if (w->GetLabel() != t) {
        w->SetLabel(t);
    }
}

void CVardokDlg::LoadUiTexts(const CString& fileName)
{
    m_texts.Load(m_paths.dataDir, fileName, [this, fileName](const CString& msg) {
        ShowBox(msg + "\n\n" + JoinPath(m_paths.dataDir, fileName) + " cannot be opened; the built-in English texts are used.",
                "ERROR", wxOK | wxICON_ERROR);
    });
    // Needed after a failed load too: m_texts then holds the built-in English, which the controls
    // must show.
    ApplyTexts();
}

// The numbers are the line numbers of the language file, counted from 1. Status line and BDM
// fields are not set here; the worker writes them again in its idle passes.
void CVardokDlg::ApplyTexts()
{
    SetTitle(ToWx(m_texts[1]));
    SetTextIfDiffers(m_pFileLabel, m_texts[4]);
    SetTextIfDiffers(m_pLptLabel, m_texts[3]);
    SetTextIfDiffers(m_pFromDetect, m_texts[8]);
    SetTextIfDiffers(m_pEraseCheck, m_texts[7]);
    SetTextIfDiffers(m_pWriteCheck, m_texts[6]);
    SetTextIfDiffers(m_pStatusGroup, m_texts[9]);
    SetTextIfDiffers(m_pUploadGroup, m_texts[5]);
    SetTextIfDiffers(m_pPortGroup, m_texts[2]);
    SetTextIfDiffers(m_pFromLabel, m_texts[32]);
    SetTextIfDiffers(m_pOpen, m_texts[13]);
    SetTextIfDiffers(m_pDownload, m_texts[11]);
    SetTextIfDiffers(m_pAbout, m_texts[10]);
    SetTextIfDiffers(m_pExit, m_texts[12]);
    // New labels can be wider or narrower, so the sizers have to place the controls again.
    Layout();
}

// Bit 0 is the connection and bit 1 the power: a status of 2 shows texts 22 and 23, off but
// powered.
void CVardokDlg::ShowBdmStatus(int status)
{
    SetTextIfDiffers(m_pBdmStatus, m_texts[(status & 1) ? 21 : 22]);
    SetTextIfDiffers(m_pBdmPower, m_texts[(status & 2) ? 23 : 24]);
}

void CVardokDlg::SetStatusText(const CString& text)
{
    // The lambda holds references to the caller's arguments, which works because OnUi returns only
    // after it has run.
    OnUi([&] { SetTextIfDiffers(m_pStatusLine, text); });
}

void CVardokDlg::SetProgress(int percent)
{
    g_nPercent = percent;
    OnUi([&] { m_pProgress->SetValue(std::clamp(percent, 0, 100)); });
}

// The worker stands still until the box is answered, so the download doesn't go on behind a
// message.
void CVardokDlg::ShowMessage(const CString& text, const CString& caption, BoxIcon icon)
{
    if (m_bClosing)
        return;
    long style = wxOK | (icon == BoxIcon::Error ? wxICON_ERROR : wxICON_EXCLAMATION);
    OnUi([&] { return ShowBox(text, caption, style); });
}

CString CVardokDlg::MapPath() const { return m_strMapPath; }

// The caller owns the menu. Each language's id is IDM_LANGUAGE_FIRST plus its index in
// m_languages, which OnDialogMenu turns back into the file name.
wxMenu* CVardokDlg::BuildDialogMenu()
{
    auto* menu = new wxMenu;
    menu->AppendSeparator();
    menu->Append(IDM_ABOUTBOX, "About Vardok");
    menu->AppendSeparator();
    for (size_t i = 0; i < m_languages.size(); ++i) {
        CString name = m_languages[i];
        menu->Append(IDM_LANGUAGE_FIRST + static_cast<int>(i), ToWx(name.Left(name.GetLength() - 4)));
    }
    return menu;
}

void CVardokDlg::OnDialogMenu(int id)
{
    if (id >= IDM_LANGUAGE_FIRST && id < IDM_LANGUAGE_FIRST + static_cast<int>(m_languages.size())) {
        const CString& name = m_languages[static_cast<size_t>(id - IDM_LANGUAGE_FIRST)];
        // Stored before loading, so the choice is kept for the next start even if the file can't
        // be read now.
        m_settings.WriteKey("language", name, 0);
        LoadUiTexts(name);
    } else if ((id & ~0xF) == IDM_ABOUTBOX) {
        CVardokAboutDlg about(this, m_texts);
        about.ShowModal();
    }
}

void CVardokDlg::OnContextMenu(wxContextMenuEvent&)
{
    // PopupMenu returns after the menu has closed, so the menu can be deleted at the end of the
    // block.
    std::unique_ptr<wxMenu> menu(BuildDialogMenu());
    PopupMenu(menu.get());
}

void CVardokDlg::OnCommand(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case IDC_OPEN:
        OnOpen();
        break;
    case IDC_DOWNLOAD:
        OnDownload();
        break;
    case IDC_ABOUT: {
        CVardokAboutDlg about(this, m_texts);
        about.ShowModal();
        break;
    }
    case IDC_EXIT:
        OnExit();
        break;
    case IDC_MENU_BUTTON: {
        std::unique_ptr<wxMenu> menu(BuildDialogMenu());
        PopupMenu(menu.get());
        break;
    }
    // Check boxes are saved at each click, not at exit. The key spelling must match the one
    // OnInitDialog reads, or the setting is lost.
    case IDC_ERASE_CHECK:
        m_settings.WriteKey("erasececk", "", m_pEraseCheck->GetValue() ? 1 : 0);
        break;
    case IDC_WRITE_CHECK:
        m_settings.WriteKey("writececk", "", m_pWriteCheck->GetValue() ? 1 : 0);
        break;
    case IDC_FROM_DETECT:
        m_settings.WriteKey("fromdetection", "", m_pFromDetect->GetValue() ? 1 : 0);
        break;
    default:
        event.Skip();
    }
}

void CVardokDlg::OnOpen()
{
    // Cleared before the file dialog opens: a cancel leaves no map chosen, and the next idle pass
    // disables Download.
    m_strMapPath.Empty();
    CString initial;
    if (m_settings.ReadKey("open")) {
        std::filesystem::path p(m_settings.m_strValue.str());
        std::error_code ec;
        // The stored value is normally the last map file, so "/maps/a.rnd" opens "/maps"; a folder
        // is taken as it is. With the error code a path that no longer exists doesn't throw.
        initial = std::filesystem::is_directory(p, ec) ? p.string() : p.parent_path().string();
    }
    wxFileDialog dlg(this, wxEmptyString, ToWx(initial), wxEmptyString, FilterOf(m_texts[44]), wxFD_OPEN);
    if (dlg.ShowModal() == wxID_OK)
        ChooseMapFile(FromWx(dlg.GetPath()));
    else
        m_pFileName->ChangeValue(wxEmptyString);
}

// The field shows only the file name; downloads use the full path in m_strMapPath.
void CVardokDlg::ChooseMapFile(const CString& path)
{
    m_strMapPath = path;
    m_settings.WriteKey("open", path, 0);
    m_pFileName->ChangeValue(ToWx(CString(std::filesystem::path(path.str()).filename().string())));
}

// One button does two jobs: in states 1 and 2 it starts a download, in state 3 it asks whether to
// abort it.
void CVardokDlg::OnDownload()
{
    int state = g_nFlashState;
    if (state == 1 || state == 2) {
        g_bAbortRequest = false;
        // Nothing of this download has touched the flash yet.
        m_flashState.erased = false;
        m_flashState.eraseWhole = false;
        m_flashState.done = 0;
        // Set after the resets above, since the worker may act on it at once. Its compare-exchange
        // calls expect 1 or 2, so they can't overwrite the 3.
        g_nFlashState = 3;
        m_pDownload->SetLabel(ToWx(m_texts[43]));
    } else if (state == 3) {
        AskStop(g_bAbortRequest);
    }
}

// Ask for this text while m_gate is open: the counters then stand still and the sentence agrees
// with the chip until the answer.
CString CVardokDlg::StopQuestion() const
{
    CString question = m_texts[37];
    question.TrimRight();
    CString state = m_flashState.erased ? FlashStateText(m_texts, m_flashState) : m_texts[36];
    state.TrimRight();
    return question + "\n\n" + state;
}

// The flag says what a yes means: g_bAbortRequest ends the download, g_bStopWorker ends the worker
// as well.
bool CVardokDlg::AskStop(std::atomic<bool>& flag)
{
    // The word under way goes in first; then the worker waits at its next
    // safe point until the answer is given, and the question stays true.
    m_gate.Open([] {
        // The worker may need this thread to finish its step, for a progress update for example.
        // Without serving its calls both would wait for each other.
        if (wxTheApp)
            wxTheApp->ProcessPendingEvents();
    });
    const bool stop = ShowBox(StopQuestion(), m_texts[38], wxOK | wxCANCEL | wxICON_EXCLAMATION) == wxOK;
    // The flag is set before the gate closes, so the released worker finds the answer at its safe
    // point and doesn't start another word.
    if (stop)
        flag = true;
    m_gate.Close();
    return stop;
}

void CVardokDlg::OnExit()
{
    if (g_bBusy && !AskStop(g_bStopWorker))
        return;
    // Only asks for the end. The window stays until the worker has left its loop and OnWorkerDone
    // runs.
    g_bStopWorker = true;
}

void CVardokDlg::OnClose(wxCloseEvent& event)
{
    // The close is refused here and done later by OnWorkerDone, because the worker still needs the
    // window.
    if (event.CanVeto())
        event.Veto();
    OnExit();
}

void CVardokDlg::OnWorkerDone()
{
    wxMilliSleep(100);
    m_bEnded = true;
    // EndModal is valid only while the dialog runs modally; a dialog shown otherwise is hidden.
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

// Undoes what RunDownload disabled and gives the button its Download text back. A pass that ends
// in a stop skips it.
void CVardokDlg::WorkerPassEnd()
{
    OnUi([this] {
        SetTextIfDiffers(m_pDownload, m_texts[11]);
        m_pOpen->Enable();
        m_pEraseCheck->Enable();
        m_pWriteCheck->Enable();
        m_pFromDetect->Enable();
        m_pFromList->Enable();
        m_pLptList->Enable();
    });
}

// Runs on the worker thread within one pass. It takes what it needs from the controls first, then
// works on its own copies.
void CVardokDlg::RunDownload()
{
    FlashDownloadParams params;
    CVardokTexts texts;
    CString port;
    g_bBusy = true;
    // Reading and disabling happen in one step on the window's thread, so the user can't change a
    // setting between the two.
    OnUi([&] {
        g_bEraseCheck = m_pEraseCheck->GetValue();
        g_bWriteCheck = m_pWriteCheck->GetValue();
        m_pOpen->Disable();
        m_pEraseCheck->Disable();
        m_pFromDetect->Disable();
        m_pWriteCheck->Disable();
        m_pFromList->Disable();
        m_pLptList->Disable();
        params.row = m_pFromList->GetSelection();
        params.mapPath = m_strMapPath;
        // A copy, so that choosing another language during the download doesn't change texts the
        // worker is reading.
        texts = m_texts;
        port = FromWx(m_pLptList->GetStringSelection());
    });
    // The port chosen when Download was clicked, not the one the pass began with.
    ChoosePort(m_link, port);
    params.eraseCheck = g_bEraseCheck;
    params.writeCheck = g_bWriteCheck;
    params.chipSelectPath = JoinPath(m_paths.settingsDir, "cipsel.ini");
    // A type detected on another port says nothing of this port's chip.
    const int typePort = m_nTypePort;
    // For example, a type found on LPT1 forces a detection when the port is now LPT2, even with
    // the box off. A type chosen by hand has port 0 and is taken as it is.
    params.detect = OnUi([this] { return m_pFromDetect->GetValue(); }) ||
        (typePort != 0 && typePort != m_link.portBase);
    // Sharing m_flashState lets StopQuestion tell what the flash holds while the download is still
    // writing it.
    CFlashDownload download(m_link, texts, *this, &m_flashState);
    FlashResult result = download.Run(params);
    // Taken over even when the download failed later, since the chip did answer with this type.
    if (const int row = download.DetectedRow(); row > 0) {
        m_nTypePort = m_link.portBase;
        OnUi([this, row] { m_pFromList->SetSelection(row); });
    }
    // Nothing is reset, as the worker is to end now and no further pass needs the flags.
    if (result == FlashResult::Stopped)
        return;
    SetProgress(0);
    g_bBusy = false;
    g_bTypeDetected = false;
    g_bAbortRequest = false;
    // Set last: from here a click starts a new download, and the resets above must not fall into
    // it.
    g_nFlashState = 1;
}

// The worker's loop. Each pass takes the port from the list, resets the target, sends the
// chip-select settings and then does the work of the current state; a state set meanwhile waits
// for the next switch.
unsigned FlashThreadProc(CVardokDlg* dlg)
{
    CBdmLink& link = dlg->m_link;
    const CString chipSelect = JoinPath(dlg->m_paths.settingsDir, "cipsel.ini");
    g_nPercent = 0;
    bool first = true;
    WORD lastPort = 0;
    while (!g_bStopWorker) {
        // The user's port first: nothing goes to a port before it is chosen.
        CString port = dlg->OnUi([dlg] { return FromWx(dlg->m_pLptList->GetStringSelection()); });
        if (!ChoosePort(link, port))
            dlg->SetStatusText("Select LPT port!");
        // Another port may hold another chip: its type is detected again.
        if (link.portBase != lastPort) {
            lastPort = link.portBase;
            g_bTypeDetected = false;
        }
        if (first) {
            for (int i = 0; i < 3; ++i)
                link.ReadMemoryWord(0, TRUE);
            first = false;
        }
        link.ResetFlash();
        link.Sleep(1000);
        // The wait above is long, so a stop is looked for again before more goes to the target.
        if (g_bStopWorker)
            break;
        CVardokTexts texts = dlg->OnUi([dlg] { return dlg->m_texts; });
        // A failure is not reported here, or each idle pass would bring a message. Run reads the
        // file again and reports it before anything is erased.
        link.ReadChipSelectFile(chipSelect);

        switch (g_nFlashState.load()) {
        case 1: {
            dlg->SetStatusText(texts[29]);
            int status = link.GetBdmStatus();
            dlg->OnUi([dlg, status] { dlg->ShowBdmStatus(status); });
            // Only from idle: a Download clicked meanwhile is not undone.
            if (status == 3 && !g_bTypeDetected) {
                int idle = 1;
                // A status of 3 means connected and powered. If a click has already set 3 as the
                // state, the exchange fails and the download stays requested.
                g_nFlashState.compare_exchange_strong(idle, 2);
            }
            dlg->OnUi([dlg] {
                // Row 0 is the blank type and an unselected list gives -1, so only a real type
                // with a map file enables the button.
                dlg->m_pDownload->Enable(dlg->m_pFromList->GetSelection() > 0 && !dlg->m_strMapPath.IsEmpty());
            });
            link.ReadMemoryWord(0, TRUE);
            break;
        }
        case 2:
            if (dlg->OnUi([dlg] { return dlg->m_pFromDetect->GetValue(); })) {
                dlg->SetStatusText(texts[27]);
                int row = link.IdentifyFlash();
                // A negative row means no answer, and the type stays undetected so that a later
                // pass tries again. Row 0, an unknown chip, counts as an answer and selects the
                // blank row.
                if (row >= 0) {
                    dlg->OnUi([dlg, row] { dlg->m_pFromList->SetSelection(row); });
                    dlg->m_nTypePort = link.portBase;
                    g_bTypeDetected = true;
                }
                link.ReadMemoryWord(0, TRUE);
                int detecting = 2;
                // Back to idle whatever the chip answered, unless Download was clicked during the
                // identification.
                g_nFlashState.compare_exchange_strong(detecting, 1);
            }
            break;
        case 3:
            dlg->RunDownload();
            break;
        default:
            break;
        }
        if (g_bStopWorker)
            break;
        dlg->WorkerPassEnd();
        link.ReadMemoryWord(0, TRUE);
        link.ReadMemoryWord(0, TRUE);
    }
    // Last act: the dialog ends on this, and its destructor waits for it.
    dlg->CallAfter([dlg] { dlg->OnWorkerDone(); });
    // Nothing after this may touch the dialog: its destructor waits for this flag, joins the
    // thread and then lets the members go.
    dlg->m_bWorkerFinished = true;
    return 1;
}

// The texts are read only while the box is being built, so a later change of language doesn't
// reach an open one.
CVardokAboutDlg::CVardokAboutDlg(wxWindow* parent, const CVardokTexts& texts)
    : wxDialog(parent, 100, wxString::FromUTF8(texts[10].c_str()))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX)), 0,
             wxALL, 8);
    row->Add(new wxStaticText(this, 1037, wxString::FromUTF8(texts[42].c_str())), 1, wxALL | wxALIGN_CENTER_VERTICAL, 8);
    top->Add(row, 1, wxEXPAND);
    top->Add(CreateButtonSizer(wxOK), 0, wxALIGN_CENTER | wxALL, 8);
    SetSizerAndFit(top);
}
