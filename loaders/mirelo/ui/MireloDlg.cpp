/*
 * Shows the loader's window, keeps its choices in the settings file and runs the ROM download in a
 * worker thread. OnInitDialog has to follow the constructor: it reads the settings, fills the
 * lists and picks the first image. OnDownload starts BootDownloadThreadProc, which copies its
 * inputs through OnUi and reports status, progress and messages back the same way. While the
 * window's thread waits for the worker it keeps serving pending events, since the worker may be
 * waiting for it in turn.
 */
#include "loaders/mirelo/ui/MireloDlg.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "platform/Paths.h"
#include "platform/SerialPorts.h"

// Both threads use these two flags, hence the atomics. g_bRunning decides whether the Download
// button starts or aborts and blocks closing the window; g_bAbort asks the transfer to stop.
std::atomic<bool> g_bRunning{false};
std::atomic<bool> g_bAbort{false};

namespace {

wxString ToWx(const CString& s) { return wxString::FromUTF8(s.c_str()); }
CString FromWx(const wxString& s) { return CString(std::string(s.utf8_str().data())); }

const char* const kBaudRates[4] = {"2400", "4800", "9600", "19200"};

CString FileNameOf(const CString& path)
{
    int slash = path.ReverseFind('/');
    return slash >= 0 ? path.Mid(slash + 1) : path;
}

CString HomeFolder()
{
    const char* home = std::getenv("HOME");
    return CString(home && *home ? home : "/");
}

// Tells a stored image from a stored folder, as LAST_UPLOAD can hold either. The extension counts
// anywhere in the path, not just at its end.
bool NamesAnImage(const CString& path)
{
    for (const char* ext : {".A20", ".A37", ".a20", ".a37"})
        if (path.Find(ext) >= 0)
            return true;
    return false;
}

// Writes a file only when its content differs; failures are ignored.
void WriteIfChanged(const std::string& path, const std::string& content)
{
    // A file that does not exist reads as empty, so it differs from the new content and gets
    // written.
    std::ifstream in(path, std::ios::binary);
    std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (old == content)
        return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

} // namespace

// Joins the arguments with spaces, so that a path with spaces passed without quotes still arrives
// whole: "My" and "Image.a20" become "My Image.a20". The program name is skipped, and without
// arguments the result is empty.
CString ImageFromCommandLine(int argc, const char* const* argv)
{
    CString line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    line.Remove('"');
    return line;
}

CMireloDlg::CMireloDlg(wxWindow* parent, const MireloPaths& paths, const CString& commandLineImage)
    : wxDialog(parent, wxID_ANY, "Mirelo Loader v.2.00 client ", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxMINIMIZE_BOX),
      m_paths(paths), m_strImagePath(commandLineImage)
{
    m_settings.SetPath(JoinPath(paths.settingsDir, "mrl50417_settings.ini"));
    // The loader knows ports by their COM names; this hands it the dialog's own translation to a
    // device path.
    m_loader.DeviceOf = [this](const CString& com) { return DeviceOfCom(com); };
    SetIcon(wxArtProvider::GetIcon(wxART_EXECUTABLE_FILE, wxART_FRAME_ICON));
    BuildControls();
    Bind(wxEVT_BUTTON, &CMireloDlg::OnCommand, this);
    Bind(wxEVT_CHOICE, &CMireloDlg::OnChoice, this);
    Bind(wxEVT_CLOSE_WINDOW, &CMireloDlg::OnClose, this);
    Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) {
        // PopupMenu does not take over the menu, so the pointer deletes it once the choice is
        // made.
        std::unique_ptr<wxMenu> menu(BuildDialogMenu());
        PopupMenu(menu.get());
    });
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) { OnDialogMenu(e.GetId()); });
}

CMireloDlg::~CMireloDlg()
{
    // The worker uses this object, and destroying a thread that is still joinable would end the
    // program.
    WaitForWorker();
}

void CMireloDlg::WaitForWorker()
{
    g_bAbort = true;
    if (m_worker.joinable()) {
        // A plain join could hang: the worker may be waiting for this thread to run one of its
        // OnUi calls, so pending events are served until it reports its end.
        while (!m_bWorkerFinished) {
            if (wxTheApp)
                wxTheApp->ProcessPendingEvents();
            wxMilliSleep(5);
        }
        m_worker.join();
    }
}

void CMireloDlg::BuildControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);

    // The captions given here stand until SetWindowTexts puts in those of the chosen language. The
    // dialog owns the controls as their parent and deletes them.
    m_pComGroup = new wxStaticBox(this, IDC_MR_COM_GROUP, "COM Settings:");
    auto* com = new wxStaticBoxSizer(m_pComGroup, wxHORIZONTAL);
    m_pComLabel = new wxStaticText(this, IDC_MR_COM_LABEL, "COM Port:");
    m_pComList = new wxChoice(this, IDC_MR_COM_LIST);
    m_pBaudLabel = new wxStaticText(this, IDC_MR_BAUD_LABEL, "Baud Rate:");
    m_pBaudList = new wxChoice(this, IDC_MR_BAUD_LIST);
    com->Add(m_pComLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    com->Add(m_pComList, 1, wxALL, 4);
    com->Add(m_pBaudLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    com->Add(m_pBaudList, 1, wxALL, 4);
    top->Add(com, 0, wxEXPAND | wxALL, 6);

    // The CPU choice exists but stays hidden: CPU_TYPE comes from the settings.
    m_pCpuGroup = new wxStaticBox(this, IDC_MR_CPU_GROUP, "CPU Selection:");
    auto* cpu = new wxStaticBoxSizer(m_pCpuGroup, wxHORIZONTAL);
    m_pCpuLabel = new wxStaticText(this, IDC_MR_CPU_LABEL, "CPU Type:");
    m_pCpuList = new wxChoice(this, IDC_MR_CPU_LIST);
    cpu->Add(m_pCpuLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    cpu->Add(m_pCpuList, 1, wxALL, 4);
    top->Add(cpu, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
    // The hidden row takes no room in the layout, yet OnInitDialog can still fill and set its
    // list.
    top->Hide(cpu, true);

    m_pStatusGroup = new wxStaticBox(this, IDC_MR_STATUS_GROUP, "Status:");
    auto* status = new wxStaticBoxSizer(m_pStatusGroup, wxVERTICAL);
    m_pImageLine = new wxTextCtrl(this, IDC_MR_IMAGE_LINE, "", wxDefaultPosition, wxSize(360, -1), wxTE_READONLY);
    m_pStatusLine = new wxTextCtrl(this, IDC_MR_STATUS_LINE, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    m_pProgress = new wxGauge(this, IDC_MR_PROGRESS, 100);
    status->Add(m_pImageLine, 0, wxEXPAND | wxALL, 4);
    status->Add(m_pStatusLine, 0, wxEXPAND | wxALL, 4);
    status->Add(m_pProgress, 0, wxEXPAND | wxALL, 4);
    top->Add(status, 0, wxEXPAND | wxALL, 6);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // GTK dialogs have no system menu: this button opens the same menu.
    buttons->Add(new wxButton(this, IDC_MR_MENU_BUTTON, wxString::FromUTF8("\xE2\x98\xB0"), wxDefaultPosition,
                              wxDefaultSize, wxBU_EXACTFIT),
                 0, wxALL, 4);
    buttons->AddStretchSpacer();
    m_pOpen = new wxButton(this, IDC_MR_OPEN, "&Open");
    m_pDownload = new wxButton(this, IDC_MR_DOWNLOAD, "&Download");
    m_pExit = new wxButton(this, IDC_MR_EXIT, "&Exit");
    buttons->Add(m_pOpen, 0, wxALL, 4);
    buttons->Add(m_pDownload, 0, wxALL, 4);
    buttons->Add(m_pExit, 0, wxALL, 4);
    top->Add(buttons, 0, wxEXPAND | wxALL, 6);
    SetSizerAndFit(top);
}

// Turns a COM name into a device path. A key of that name in the settings wins; otherwise the
// number picks from the serial devices found, so "com2" looks up COM2 and then takes the second
// device. An empty result means no such port, and CComPort::Open refuses it with its own message.
CString CMireloDlg::DeviceOfCom(const CString& comName)
{
    if (comName.GetLength() < 4 || comName.Left(3).CompareNoCase("COM") != 0)
        return CString();
    // A reader of its own leaves the value last read into m_settings untouched.
    CSettingsFile settings;
    settings.SetPath(m_settings.GetPath());
    if (settings.ReadKey(comName.Left(3).MakeUpper() + comName.Mid(3)) && !settings.m_strValue.IsEmpty())
        return settings.m_strValue;
    int n = AtoiC(comName.Mid(3));
    // FindDevices, when set, takes the place of the search for real serial devices.
    std::vector<CString> found = FindDevices ? FindDevices() : FindSerialDevices();
    return (n >= 1 && n <= static_cast<int>(found.size())) ? found[static_cast<size_t>(n - 1)] : CString();
}

void CMireloDlg::WriteAssociation()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // An XDG_DATA_HOME that is not an absolute path is ignored, in favour of .local/share under
    // the home folder, or under /tmp when HOME is unset.
    std::string base = (dataHome && *dataHome == '/') ? dataHome : std::string(home ? home : "/tmp") + "/.local/share";
    std::string exe = GetExecutablePath().str();
    // These characters would need quoting or escaping in the Exec line, where % starts a field
    // code. The bare name is used instead and is looked up in PATH.
    if (exe.empty() || exe.find_first_of(" \"'\\%") != std::string::npos)
        exe = "mirelo";
    WriteIfChanged(base + "/mime/packages/mirelo.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                   "  <mime-type type=\"application/x-mirelo-image\">\n"
                   "    <comment>Mirelo ROM image (S-records)</comment>\n"
                   "    <glob pattern=\"*.a20\"/>\n"
                   "    <glob pattern=\"*.a37\"/>\n"
                   "  </mime-type>\n"
                   "</mime-info>\n");
    // The desktop replaces %f with the path of the opened file, which then comes back through
    // ImageFromCommandLine.
    WriteIfChanged(base + "/applications/mirelo.desktop",
                   "[Desktop Entry]\n"
                   "Type=Application\n"
                   "Name=Mirelo Loader\n"
                   "Comment=Load a ROM image through the H8/H8S serial boot mode\n"
                   "Exec=" + exe + " %f\n"
                   "MimeType=application/x-mirelo-image;\n"
                   "Terminal=false\n"
                   "Categories=Development;Electronics;\n");
}

void CMireloDlg::OnInitDialog()
{
    // The language files come first, because the LANGUAGE setting below is matched against the
    // names found.
    m_texts.FindFiles(m_paths.dataDir);
    WriteAssociation();

    // Settings in their order; a missing key is written with its default.
    if (m_settings.ReadKey("COM_PORT")) {
        m_strPortName = m_settings.m_strValue;
    } else {
        m_strPortName = "COM1";
        m_settings.WriteKey("COM_PORT", m_strPortName, 0);
    }
    if (m_settings.ReadKey("COM_BAUD")) {
        m_strBaud = m_settings.m_strValue;
        m_nBaud = m_settings.m_nNumber;
    } else {
        m_strBaud = "9600";
        m_nBaud = 9600;
        m_settings.WriteKey("COM_BAUD", "", 9600);
    }
    if (m_settings.ReadKey("CPU_TYPE")) {
        // SpanIncluding gives the leading run of digits, so just a value made wholly of digits
        // equals it: "1x" gives "1" and becomes -1.
        m_nCpuType = m_settings.m_nNumber;
        // Only digits read as a number: "-1" or "x" is no CPU type at all.
        if (m_settings.m_strValue.IsEmpty() || m_settings.m_strValue.SpanIncluding("0123456789") != m_settings.m_strValue)
            m_nCpuType = -1;
    } else {
        m_nCpuType = 0;
        m_settings.WriteKey("CPU_TYPE", "", 0);
    }
    CString lastUpload;
    if (m_settings.ReadKey("LAST_UPLOAD")) {
        lastUpload = m_settings.m_strValue;
    } else {
        lastUpload = HomeFolder();
        m_settings.WriteKey("LAST_UPLOAD", lastUpload, 0);
    }
    if (m_settings.ReadKey("LANGUAGE")) {
        // A choice is stored by the language's name, so that a language file
        // added later cannot change it; a number is the older form.
        m_nLanguage = m_settings.m_nNumber;
        // A stored name is compared without regard to case. When its file is gone the number stays
        // 0 and the built-in texts remain, but the key keeps the name, so the choice works again
        // once the file is back.
        const CString stored = m_settings.m_strValue;
        if (!stored.IsEmpty() && stored.SpanIncluding("0123456789") != stored) {
            m_nLanguage = 0;
            for (int i = 1; i < kLanguageNames; ++i)
                if (!m_texts.names[i].IsEmpty() && m_texts.names[i].CompareNoCase(stored) == 0)
                    m_nLanguage = i;
        } else if (m_nLanguage >= 1 && m_nLanguage < kLanguageNames && !m_texts.names[m_nLanguage].IsEmpty()) {
            // The older number is kept from now on as the name it stands for.
            m_settings.WriteKey("LANGUAGE", m_texts.names[m_nLanguage], 0);
        }
    } else {
        // The first language file found, stored by its name; without any
        // file nothing is stored, so a file added later is still a choice.
        m_nLanguage = 1;
        if (!m_texts.names[1].IsEmpty())
            m_settings.WriteKey("LANGUAGE", m_texts.names[1], 0);
    }
    // A LANGUAGE outside the files found loads nothing.
    if (m_nLanguage >= 1 && m_nLanguage < kLanguageNames && !m_texts.names[m_nLanguage].IsEmpty())
        m_texts.Load(m_texts.names[m_nLanguage]);

    for (const char* b : kBaudRates)
        m_pBaudList->Append(b);
    // Limited before the selection, so the list shows the rate that will be used. The lowered rate
    // is not written to the settings here.
    ApplyBaudLimit();
    m_pBaudList->SetStringSelection(ToWx(m_strBaud));

    // Probe really opens the port, so one that is missing or in use is left out of the list. The
    // stored port name stays in force even when it is not listed.
    for (int n = 1; n <= 4; ++n) {
        CString name = FormatC("COM%d", n);
        if (CComPort::Probe(DeviceOfCom(name)))
            m_pComList->Append(ToWx(name));
    }
    m_pComList->SetStringSelection(ToWx(m_strPortName));

    // The list has to keep the order of kCpuTable, because the selected index is used as the CPU
    // type.
    for (const CpuInfo& c : kCpuTable)
        m_pCpuList->Append(c.name);
    if (IsValidCpuType(m_nCpuType))
        m_pCpuList->SetSelection(m_nCpuType);
    UpdateKernelPath();

    m_pDownload->Disable();
    g_bRunning = false;
    m_pStatusLine->ChangeValue(ToWx(m_texts[6]));
    SetWindowTexts();

    // An image from the command line wins over the last one used and is stored in its place. A
    // LAST_UPLOAD that is just a folder leaves Download disabled until an image is opened.
    if (!m_strImagePath.IsEmpty()) {
        m_pDownload->Enable();
        m_pImageLine->ChangeValue(ToWx(m_texts[7] + FileNameOf(m_strImagePath)));
        m_settings.WriteKey("LAST_UPLOAD", m_strImagePath, 0);
    } else if (!lastUpload.IsEmpty() && NamesAnImage(lastUpload)) {
        m_strImagePath = lastUpload;
        m_pDownload->Enable();
        m_pImageLine->ChangeValue(ToWx(m_texts[7] + FileNameOf(m_strImagePath)));
    } else {
        m_pDownload->Disable();
        m_pImageLine->ChangeValue(ToWx(m_texts[5]));
    }
    SetWindowTexts();
    // Texts of the loaded language can be wider than those the window was first sized for.
    Fit();
}

// CPU types 0 and 1 go no higher than 9600: 19200 with type 0 becomes 9600, while type 2 keeps it.
// Slower rates stay as they are. Saving the result is left to the caller.
void CMireloDlg::ApplyBaudLimit()
{
    if (m_nBaud > 9600 && (m_nCpuType == 0 || m_nCpuType == 1)) {
        m_nBaud = 9600;
        m_strBaud = "9600";
        m_pBaudList->SetStringSelection("9600");
    }
}

void CMireloDlg::UpdateKernelPath()
{
    // Without a valid CPU type the path is just the settings folder and names no kernel file.
    m_strKernelPath = IsValidCpuType(m_nCpuType) ? JoinPath(m_paths.settingsDir, kCpuTable[m_nCpuType].kernelFile)
                                                 : m_paths.settingsDir + "/";
}

void CMireloDlg::SetWindowTexts()
{
    // Kept as well as shown, because SetCaption and FinishDownload go back to it after another
    // title.
    m_strTitle = m_texts[1] + " ";
    SetTitle(ToWx(m_strTitle));
    m_pBaudLabel->SetLabel(ToWx(m_texts[2]));
    m_pComLabel->SetLabel(ToWx(m_texts[4]));
    m_pCpuLabel->SetLabel(ToWx(m_texts[3]));
    m_pComGroup->SetLabel(ToWx(m_texts[25]));
    m_pCpuGroup->SetLabel(ToWx(m_texts[26]));
    m_pStatusGroup->SetLabel(ToWx(m_texts[27]));
    m_pOpen->SetLabel(ToWx(m_texts[28]));
    m_pExit->SetLabel(ToWx(m_texts[30]));
    // Follows the running state, so a change of language during a transfer still leaves the button
    // reading as Abort.
    m_pDownload->SetLabel(ToWx(m_texts[g_bRunning ? 24 : 13]));
    Layout();
}

int CMireloDlg::ShowBox(const CString& text, const CString& caption, long style)
{
    wxMessageDialog box(this, ToWx(text), ToWx(caption), style);
    // Anything but OK counts as cancel, closing the box included.
    return box.ShowModal() == wxID_OK ? wxOK : wxCANCEL;
}

// The caller owns the menu. Languages end at the first empty name, which works because FindFiles
// fills the names without gaps, and the offset in the id is the index that OnDialogMenu gets back.
wxMenu* CMireloDlg::BuildDialogMenu()
{
    auto* menu = new wxMenu;
    menu->AppendSeparator();
    menu->Append(IDM_MR_ABOUTBOX, "About Mirelo Loader");
    menu->AppendSeparator();
    for (int i = 1; i < kLanguageNames && !m_texts.names[i].IsEmpty(); ++i)
        menu->Append(IDM_MR_LANGUAGE_BASE + i, ToWx(m_texts.names[i]));
    return menu;
}

void CMireloDlg::OnDialogMenu(int id)
{
    int i = id - IDM_MR_LANGUAGE_BASE;
    if (i >= 1 && i < kLanguageNames && !m_texts.names[i].IsEmpty()) {
        // A transfer under way goes on with the texts it copied at its start.
        m_texts.Load(m_texts.names[i]);
        SetWindowTexts();
        m_settings.WriteKey("LANGUAGE", m_texts.names[i], 0);
    } else if ((id & ~0xF) == IDM_MR_ABOUTBOX) {
        wxMessageDialog about(this, "Mirelo Loader. v.2.02 client", ToWx(m_strTitle), wxOK | wxICON_INFORMATION);
        about.ShowModal();
    }
}

void CMireloDlg::OnChoice(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case IDC_MR_COM_LIST:
        m_strPortName = FromWx(m_pComList->GetStringSelection());
        m_settings.WriteKey("COM_PORT", m_strPortName, 0);
        break;
    case IDC_MR_BAUD_LIST:
        m_strBaud = FromWx(m_pBaudList->GetStringSelection());
        m_nBaud = AtoiC(m_strBaud);
        // The limit comes before the write, so the rate stored is the one in force and not the one
        // clicked.
        ApplyBaudLimit();
        m_settings.WriteKey("COM_BAUD", m_strBaud, 0);
        break;
    case IDC_MR_CPU_LIST:
        m_nCpuType = m_pCpuList->GetSelection();
        m_settings.WriteKey("CPU_TYPE", "", m_nCpuType);
        // A new CPU type can lower the rate, so the rate is stored again and the kernel path
        // follows the type.
        ApplyBaudLimit();
        m_settings.WriteKey("COM_BAUD", m_strBaud, 0);
        UpdateKernelPath();
        break;
    default:
        event.Skip();
    }
}

void CMireloDlg::OnCommand(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case IDC_MR_OPEN:
        OnOpen();
        break;
    case IDC_MR_DOWNLOAD:
        OnDownload();
        break;
    case IDC_MR_EXIT:
    // Left to the dialog's own handling, these two could close it in the middle of a transfer.
    case wxID_OK:
    case wxID_CANCEL:
        EndIfIdle();
        break;
    case IDC_MR_MENU_BUTTON: {
        std::unique_ptr<wxMenu> menu(BuildDialogMenu());
        PopupMenu(menu.get());
        break;
    }
    default:
        event.Skip();
    }
}

void CMireloDlg::OnClose(wxCloseEvent& event)
{
    // The request is refused where that is allowed, and the dialog ends itself below if no
    // transfer is running.
    if (event.CanVeto())
        event.Veto();
    EndIfIdle();
}

void CMireloDlg::EndIfIdle()
{
    if (g_bRunning)
        return;
    m_bEnded = true;
    // EndModal is valid just for a dialog shown modally.
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

void CMireloDlg::OnOpen()
{
    CString initial;
    if (m_settings.ReadKey("LAST_UPLOAD")) {
        std::filesystem::path p(m_settings.m_strValue.str());
        std::error_code ec;
        // A stored file opens the dialog in its folder: "/roms/x.a20" starts in "/roms". A path
        // that no longer exists is treated as a file too.
        initial = std::filesystem::is_directory(p, ec) ? p.string() : p.parent_path().string();
    }
    wxString filter = ToWx(m_texts[22]) + " (*.a20;*.a37)|*.a20;*.A20;*.a37;*.A37|" + ToWx(m_texts[23]) + "(*.*)|*";
    wxFileDialog dlg(this, wxEmptyString, ToWx(initial), wxEmptyString, filter, wxFD_OPEN);
    if (dlg.ShowModal() == wxID_OK)
        ChooseImage(FromWx(dlg.GetPath()));
}

// The path is stored for the next start even when it is empty; an empty one disables Download and
// shows "none".
void CMireloDlg::ChooseImage(const CString& path)
{
    m_settings.WriteKey("LAST_UPLOAD", path, 0);
    m_strImagePath = path;
    if (!m_strImagePath.IsEmpty()) {
        m_pDownload->Enable();
        m_pImageLine->ChangeValue(ToWx(m_texts[7] + FileNameOf(m_strImagePath)));
    } else {
        m_pDownload->Disable();
        m_pImageLine->ChangeValue(ToWx(m_texts[7] + "none"));
    }
}

void CMireloDlg::OnDownload()
{
    if (g_bRunning) {
        // The transfer waits for the answer: it cannot end under the question.
        const CString told = m_gate.Open([] {
            if (wxTheApp)
                wxTheApp->ProcessPendingEvents();
        });
        // Said before the answer: what stopping now leaves in the flash, a
        // block under way included.
        const CString state = !told.IsEmpty()       ? told
                              : m_loader.eraseSent ? FlashStateText(m_texts, m_loader)
                                                   : m_texts[37];
        // The question carries the first state that applies: what the gate told, else the flash
        // state once an erase was sent, else that nothing has been erased.
        if (ShowBox(m_texts[9] + "\n\n" + state, m_texts[8], wxOK | wxCANCEL | wxICON_QUESTION) == wxOK)
            g_bAbort = true;
        // Closed after either answer, and after g_bAbort is set, so the flag is already there when
        // the transfer goes on.
        m_gate.Close();
        return;
    }
    // The last worker may still be showing its end through this thread:
    // serve it until it is done, so the join cannot wait on itself.
    while (m_worker.joinable() && !m_bWorkerFinished) {
        if (wxTheApp)
            wxTheApp->ProcessPendingEvents();
        wxMilliSleep(5);
    }
    // Assigning a new thread over one that is still joinable would end the program.
    if (m_worker.joinable())
        m_worker.join();
    UpdateKernelPath();
    // Set before the thread exists, so that a second click asks about aborting instead of starting
    // another transfer.
    g_bRunning = true;
    wxMilliSleep(10);
    // Clears a stop left over from the transfer before. Both flags have to be reset before the new
    // thread starts, or it could stop at once or be joined too early.
    g_bAbort = false;
    m_bWorkerFinished = false;
    m_pDownload->SetLabel(ToWx(m_texts[24]));
    m_worker = std::thread([this] { BootDownloadThreadProc(this); });
}

// Download is left out on purpose: during a transfer it is the abort button.
void CMireloDlg::EnableInputs(bool enable)
{
    m_pOpen->Enable(enable);
    m_pBaudList->Enable(enable);
    m_pComList->Enable(enable);
    m_pCpuList->Enable(enable);
}

void CMireloDlg::SetStatusText(const CString& text)
{
    // The lambda refers to the caller's text, so OnUi has to have run it by the time it returns.
    // The other reports below rely on the same.
    OnUi([&] {
        if (m_pStatusLine->GetValue() != ToWx(text))
            m_pStatusLine->ChangeValue(ToWx(text));
    });
}

void CMireloDlg::SetProgress(int percent)
{
    OnUi([&] { m_pProgress->SetValue(std::clamp(percent, 0, 100)); });
}

void CMireloDlg::SetCaption(const CString& text)
{
    // An empty text brings back the normal window title.
    OnUi([&] { SetTitle(ToWx(text.IsEmpty() ? m_strTitle : text)); });
}

void CMireloDlg::ShowMessage(const CString& text, const CString& caption, BootIcon icon)
{
    long style = wxOK | (icon == BootIcon::Error ? wxICON_ERROR : wxICON_INFORMATION);
    OnUi([&] { return ShowBox(text, caption, style); });
}

void CMireloDlg::FinishDownload()
{
    // The port is released before g_bRunning falls, because from then on the window may close or a
    // new transfer may start.
    m_loader.ClosePort();
    g_bRunning = false;
    OnUi([this] {
        m_pDownload->SetLabel(ToWx(m_texts[13]));
        m_pStatusLine->ChangeValue(ToWx(m_texts[6]));
        EnableInputs(true);
        m_pProgress->SetValue(0);
        SetTitle(ToWx(m_strTitle));
    });
}

// Body of the worker thread. It takes its inputs on the window's thread, runs the download,
// returns the window to idle and then announces a success; for other results no message is shown
// here.
unsigned BootDownloadThreadProc(CMireloDlg* dlg)
{
    BootParams params;
    CLanguageTable texts;
    // The choices are copied in one step on the window's thread, so later changes there do not
    // reach the running transfer.
    dlg->OnUi([&] {
        dlg->m_pProgress->SetRange(100);
        dlg->EnableInputs(false);
        params.baud = dlg->m_nBaud;
        params.portName = dlg->m_strPortName;
        params.cpuType = dlg->m_nCpuType;
        params.kernelPath = dlg->m_strKernelPath;
        params.imagePath = dlg->m_strImagePath;
        texts = dlg->m_texts;
    });
    g_bRunning = true;
    CBootDownload download(dlg->m_loader, texts, *dlg);
    BootResult result = download.Run(params);
    // A question asked during the last step is answered before the end is shown.
    dlg->WaitWhileAsked();
    dlg->FinishDownload();
    if (result == BootResult::Success)
        dlg->ShowMessage(texts[21], texts[20], BootIcon::Information);
    // Has to stay the last use of dlg: once it is set, the window's thread joins this one and may
    // destroy the dialog.
    dlg->m_bWorkerFinished = true;
    return 0;
}
